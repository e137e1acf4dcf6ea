// The magazine site's handlers.
#include "magazinesite/ModuloSimple.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "rtl/Files.h"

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

TWebModule1::TWebModule1(TComponent* Owner) : TWebModule(Owner) { LoadStoredModule(rtl::ThisModule()); }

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

// The visit counter file, open for reading and writing under an exclusive lock for as long as
// this lives. Visits in this process and in other servers working in the same directory take
// turns, so that none reads the record while another writes it and no increment is lost.
// Opening never blocks and never touches anything but a regular file: a FIFO, a directory or a
// device in its place raises EInOutError at once and is left alone, as is a read-only file
// (owner write bit clear, for every user, as the run time's files have it).
class TCounterFile {
 public:
  explicit TCounterFile(const char* name) {
    std::string path = rtl::SystemFileName(name);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) CounterError(EISDIR);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0) CounterError(errno);
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) Fail(EISDIR);
    if (!(st.st_mode & S_IWUSR)) Fail(EACCES);
    while (::flock(fd_, LOCK_EX) != 0)
      if (errno != EINTR) Fail(errno);
  }
  ~TCounterFile() { ::close(fd_); }  // also releases the lock
  TCounterFile(const TCounterFile&) = delete;
  TCounterFile& operator=(const TCounterFile&) = delete;

  // The record, little-endian; false when the file holds fewer than 4 bytes or cannot be read.
  bool Read(int32_t& value) {
    unsigned char record[4];
    if (::pread(fd_, record, 4, 0) != 4) return false;
    value = static_cast<int32_t>(uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 |
                                 uint32_t(record[3]) << 24);
    return true;
  }
  // Writes the record in place with one write, so that a crash at any moment leaves the old or
  // the new value, never an empty or half-written file; a longer file is then cut to the record.
  void Write(int32_t value) {
    unsigned char record[4];
    for (int i = 0; i < 4; ++i) record[i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
    ssize_t n;
    do n = ::pwrite(fd_, record, 4, 0);
    while (n < 0 && errno == EINTR);
    if (n != 4) CounterError(n < 0 ? errno : ENOSPC);
    struct stat st;
    if (::fstat(fd_, &st) == 0 && st.st_size > 4 && ::ftruncate(fd_, 4) != 0) CounterError(errno);
  }

 private:
  [[noreturn]] void Fail(int err) {
    ::close(fd_);
    CounterError(err);
  }
  int fd_ = -1;
};

}  // namespace

void TWebModule1::PageProducer1HTMLTag(TObject*, web::TTag, const AnsiString& TagString, TStrings*,
                                       AnsiString& ReplaceText) {
  if (TagString == "Hoy") {
    ReplaceText = rtl::DateToStr(rtl::Date());
  } else if (TagString == "NumeroVisitas") {
    // The file holds one record: the number this visit shows. A file too short to hold it
    // counts as a first visit.
    TCounterFile counter(kCounterFile);
    int32_t count;
    if (!counter.Read(count)) count = 1;
    ReplaceText = IntToStr(count);
    counter.Write(static_cast<int32_t>(static_cast<uint32_t>(count) + 1u));  // wraps to -2147483648
  }
}

void TWebModule1::WebModule1Actions2Action(TObject*, TWebRequest*, TWebResponse* Response, bool&) {
  Table1->First();
  Response->SetContent("<html><head><title>Consulta</title></head><body>" + DataSetTableProducer1->Content() +
                       "</body></html>");
}

void TWebModule1::WebModule1Actions3Action(TObject*, TWebRequest*, TWebResponse* Response, bool&) {
  AnsiString page =
      "<html><body><p>Seleccione la revista a consultar</p><p><form method=post action=\"Consulta\">"
      "Identificador de la revista a consultar <br><input type=\"text\" name=\"ID_REVISTA\" size=25>"
      "<input type=\"submit\" value=\"Aceptar\"></form></p><hr>";
  Table1->First();
  while (!Table1->Eof()) {
    page += "<p>" + Table1ID_REVISTA->AsString() + "->" + Table1Titulo->AsString() + " " +
            IntToStr(Table1Numero->AsInteger()) + "</p>";
    Table1->Next();
  }
  page += "</body></html>";
  Response->SetContent(std::move(page));
}

void TWebModule1::WebModule1Actions4Action(TObject*, TWebRequest* Request, TWebResponse* Response, bool&) {
  Query1->ParamByName("ID_REVISTA")->SetAsString(Request->QueryFields()->Values("ID_REVISTA"));
  Response->SetContent("<html><head><title>Consulta</title></head><body>" + QueryTableProducer1->Content() +
                       "</body></html>");
}

}  // namespace ModuloSimple
