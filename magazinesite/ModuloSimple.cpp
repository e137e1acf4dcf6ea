// The magazine site's handlers.
#include "magazinesite/ModuloSimple.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "rtl/Files.h"
#include "web/PageCache.h"

namespace ModuloSimple {

using rtl::IntToStr;

KW_IMPLEMENT_CLASS(TWebModule1)

void TWebModule1::Publish(classes::Published<TWebModule1>& p) {
  p.Field("PageProducer1", &TWebModule1::PageProducer1);
  p.Field("DataSetTableProducer1", &TWebModule1::DataSetTableProducer1);
  p.Field("Table1", &TWebModule1::Table1);
  p.Field("Table1ID_REVISTA", &TWebModule1::Table1ID_REVISTA);
  p.Field("Table1Titulo", &TWebModule1::Table1Titulo);
  p.Field("Table1Numero", &TWebModule1::Table1Numero);
  p.Field("Table1Fecha", &TWebModule1::Table1Fecha);
  p.Field("Table1Comentario", &TWebModule1::Table1Comentario);
  p.Field("Table1Portada", &TWebModule1::Table1Portada);
  p.Field("Table1Editorial", &TWebModule1::Table1Editorial);
  p.Field("Query1", &TWebModule1::Query1);
  p.Field("QueryTableProducer1", &TWebModule1::QueryTableProducer1);
  p.Field("Query1ID_REVISTA", &TWebModule1::Query1ID_REVISTA);
  p.Field("Query1Articulo", &TWebModule1::Query1Articulo);
  p.Field("Query1Autor", &TWebModule1::Query1Autor);
  p.Field("Query1Descripcion", &TWebModule1::Query1Descripcion);
  p.Field("Query1Pagina", &TWebModule1::Query1Pagina);
  p.Field("Query1Grupo", &TWebModule1::Query1Grupo);
  p.Method("WebModule1Actions0Action", &TWebModule1::WebModule1Actions0Action);
  p.Method("WebModule1Actions1Action", &TWebModule1::WebModule1Actions1Action);
  p.Method("PageProducer1HTMLTag", &TWebModule1::PageProducer1HTMLTag);
  p.Method("WebModule1Actions2Action", &TWebModule1::WebModule1Actions2Action);
  p.Method("WebModule1Actions3Action", &TWebModule1::WebModule1Actions3Action);
  p.Method("WebModule1Actions4Action", &TWebModule1::WebModule1Actions4Action);
}

TWebModule1::TWebModule1(TComponent* Owner) : TWebModule(Owner) {
  LoadStoredModule(rtl::ThisModule());
}

void TWebModule1::WebModule1Actions0Action(TObject*, TWebRequest*, TWebResponse* Response, bool&) {
  Response->SetContent("Hola desde este servidor de prueba");
}

void TWebModule1::WebModule1Actions1Action(TObject*, TWebRequest*, TWebResponse* Response, bool&) {
  Response->SetContent(PageProducer1->Content());
}

namespace {

const char* const kCounterFile = "NumeroVisitas.DAT";

[[noreturn]] void CounterError(int err) {
  int code = rtl::InOutErrorFromErrno(err);
  throw rtl::EInOutError(rtl::InOutErrorText(code), code);
}

// The visit counter file, kept open between visits and shared by the module instances of this
// process. A visit takes the file's exclusive lock, reads the record, writes the next number
// in place and lets the lock go, so that visits in this process and in other servers working
// in the same directory take turns: none reads the record while another writes it, and no
// increment is lost.
//
// The name is looked up on every visit, and a file that was removed or replaced since the
// last one (another inode, or ours unlinked while we waited for its lock) is let go and the
// name opened again, so the count always lives in the file that the name names now. Opening
// never blocks and never touches anything but a regular file: a FIFO, a directory or a device
// in its place raises EInOutError at once and is left alone, as is a read-only file (owner
// write bit clear, for every user, as the run time's files have it).
class TCounterFile {
 public:
  explicit TCounterFile(const char* name) : path_(rtl::SystemFileName(name)) {}
  ~TCounterFile() { Release(); }
  TCounterFile(const TCounterFile&) = delete;
  TCounterFile& operator=(const TCounterFile&) = delete;

  // The number this visit shows: the record, or 1 when the file holds fewer than 4 bytes or
  // cannot be read; the file then holds that number plus one (wrapping from 2147483647 to
  // -2147483648). Raises EInOutError when the file cannot be opened, locked or written.
  int32_t Visit() {
    // The name is looked up before the turn is taken, which keeps the turns short.
    struct stat named;
    int lookup = ::stat(path_.c_str(), &named) == 0 ? 0 : errno;
    TTurn turn(lock_);
    for (int attempt = 0;; ++attempt) {
      if (attempt > 0) lookup = ::stat(path_.c_str(), &named) == 0 ? 0 : errno;
      OpenCurrent(named, lookup);
      while (::flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR) Fail(errno);
      struct stat st;
      if (::fstat(fd_, &st) != 0) FailLocked(errno);
      if (st.st_nlink == 0) {  // removed or replaced while we waited for the lock
        if (attempt == kMaxReopens) FailLocked(EIO);
        Release();
        continue;
      }
      if (!(st.st_mode & S_IWUSR)) FailLocked(EACCES);
      int32_t count;
      if (!Read(count)) count = 1;
      int err = Write(static_cast<int32_t>(static_cast<uint32_t>(count) + 1u), st.st_size);
      if (err != 0) FailLocked(err);
      ::flock(fd_, LOCK_UN);
      return count;
    }
  }

 private:
  static constexpr int kMaxReopens = 64;

  // Makes fd_ the file the name names now (`named`, or the error `lookup` of looking it up),
  // creating it when there is none.
  void OpenCurrent(const struct stat& named, int lookup) {
    if (lookup == 0) {
      if (!S_ISREG(named.st_mode)) Fail(EISDIR);
      if (fd_ >= 0 && (named.st_dev != dev_ || named.st_ino != ino_)) Release();
    } else if (lookup == ENOENT) {
      Release();
    } else {
      Fail(lookup);
    }
    if (fd_ >= 0) return;
    struct stat st;
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0) CounterError(errno);
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) Fail(EISDIR);
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }

  // The record, little-endian; false when the file holds fewer than 4 bytes or cannot be read.
  bool Read(int32_t& value) {
    unsigned char record[4];
    if (::pread(fd_, record, 4, 0) != 4) return false;
    value = static_cast<int32_t>(uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 |
                                 uint32_t(record[3]) << 24);
    return true;
  }
  // Writes the record in place with one write, so that a crash at any moment leaves the old or
  // the new value, never an empty or half-written file; a longer file is then cut to the
  // record. Returns 0 or the error.
  int Write(int32_t value, off_t size) {
    unsigned char record[4];
    for (int i = 0; i < 4; ++i) record[i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
    ssize_t n;
    do n = ::pwrite(fd_, record, 4, 0);
    while (n < 0 && errno == EINTR);
    if (n != 4) return n < 0 ? errno : ENOSPC;
    if (size > 4 && ::ftruncate(fd_, 4) != 0) return errno;
    return 0;
  }

  void Release() {
    if (fd_ >= 0) ::close(fd_);  // also lets go of a lock still held
    fd_ = -1;
  }
  [[noreturn]] void Fail(int err) {
    Release();
    CounterError(err);
  }
  [[noreturn]] void FailLocked(int err) {
    ::flock(fd_, LOCK_UN);
    Fail(err);
  }

  // The threads of this process take turns on a mutex that spins a little before it sleeps:
  // a turn lasts a few system calls, shorter than putting a waiter to sleep and waking it.
  class TTurn {
   public:
    explicit TTurn(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
    ~TTurn() { pthread_mutex_unlock(&m_); }
    TTurn(const TTurn&) = delete;
    TTurn& operator=(const TTurn&) = delete;

   private:
    pthread_mutex_t& m_;
  };

  const std::string path_;
  pthread_mutex_t lock_ = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
  int fd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

TCounterFile& VisitCounter() {
  static TCounterFile counter(kCounterFile);
  return counter;
}

}  // namespace

void TWebModule1::PageProducer1HTMLTag(TObject*, web::TTag, const AnsiString& TagString, TStrings*,
                                       AnsiString& ReplaceText) {
  if (TagString == "Hoy") {
    ReplaceText = rtl::DateToStr(rtl::Date());
  } else if (TagString == "NumeroVisitas") {
    // The file holds one record: the number this visit shows. A file too short to hold it
    // counts as a first visit.
    ReplaceText = IntToStr(VisitCounter().Visit());
  }
}

void TWebModule1::WebModule1Actions2Action(TObject*, TWebRequest*, TWebResponse* Response, bool&) {
  // The page changes only with the database (and the date format): the one built since the
  // last change is sent again. The version is read before the records, so a page is never
  // older than the version it is kept under.
  std::optional<db::TDBDataSet::TDataVersion> version = Table1->DataVersion();
  const rtl::TFormatSettings* settings = &rtl::FormatSettings();
  if (version && tablePageVersion_ == version && tablePageSettings_ == settings) {
    Response->SetContent(tablePage_);
    return;
  }
  Table1->First();
  AnsiString page =
      "<html><head><title>Consulta</title></head><body>" + DataSetTableProducer1->Content() + "</body></html>";
  tablePageVersion_ = version;
  tablePageSettings_ = settings;
  if (version) tablePage_ = page;
  Response->SetContent(std::move(page));
}

namespace {
constexpr std::size_t kListPiece = 64 * 1024;

// A string field's AsString, without copying a text value first.
std::string_view AsStringView(const db::TStringField* field, AnsiString& scratch) {
  const db::TValue& value = field->Value();
  if (value.kind == db::TValue::Text) return value.Str;
  scratch = field->AsString();
  return scratch;
}
}  // namespace

void TWebModule1::WebModule1Actions3Action(TObject*, TWebRequest*, TWebResponse* Response, bool&) {
  // The list changes only with the database: the one built since the last commit to the file
  // (by anyone) is sent again from the page cache, which holds it outside the process's memory.
  // The version is read before the records, so a list is never older than the version it is
  // kept under. A database server gives no version: the list is built every time then.
  std::unique_ptr<web::TPageCache::TBuilder> keeper;
  if (std::optional<db::TDBDataSet::TSharedVersion> version = Table1->SharedDataVersion()) {
    std::string slot =
        std::string(ClassName()) + "/ListaRevistas/" + Table1->DatabaseName() + "/" + Table1->TableName();
    std::string text = std::to_string(version->Device) + ":" + std::to_string(version->Inode) + ":" +
                       std::to_string(version->Clock) + ":" + std::to_string(version->Commits);
    web::TPageCache& cache = web::TPageCache::Instance();
    if (std::shared_ptr<const web::TCachedPage> page = cache.Find(slot, text)) {
      page->WriteTo(Response);
      return;
    }
    keeper = cache.Build(slot, text);
  }
  // Made in pieces of 64 KiB: the list has a line per magazine, however many there are, and a
  // long one leaves while it is being made.
  AnsiString piece;
  piece.reserve(kListPiece + 256);
  auto send = [&] {
    Response->WriteContent(piece);
    if (keeper) keeper->Write(piece);
    piece.clear();
  };
  piece +=
      "<html><body><p>Seleccione la revista a consultar</p><p><form method=post action=\"Consulta\">"
      "Identificador de la revista a consultar <br><input type=\"text\" name=\"ID_REVISTA\" size=25>"
      "<input type=\"submit\" value=\"Aceptar\"></form></p><hr>";
  Table1->First();
  AnsiString scratch;
  char number[16];
  while (!Table1->Eof()) {
    piece += "<p>";
    piece += AsStringView(Table1ID_REVISTA, scratch);
    piece += "->";
    piece += AsStringView(Table1Titulo, scratch);
    piece += ' ';
    auto [end, ec] = std::to_chars(number, number + sizeof number, Table1Numero->AsInteger());
    piece.append(number, end);
    piece += "</p>";
    if (piece.size() >= kListPiece) send();
    Table1->Next();
  }
  piece += "</body></html>";
  send();
  if (keeper) keeper->Publish();
}

void TWebModule1::WebModule1Actions4Action(TObject*, TWebRequest* Request, TWebResponse* Response, bool&) {
  Query1->ParamByName("ID_REVISTA")->SetAsString(Request->QueryFields()->Values("ID_REVISTA"));
  Response->SetContent("<html><head><title>Consulta</title></head><body>" + QueryTableProducer1->Content() +
                       "</body></html>");
}

}  // namespace ModuloSimple
