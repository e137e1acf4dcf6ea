// The magazine site's handlers.
#include "magazinesite/ModuloSimple.h"

#include <fcntl.h>
#include <sys/file.h>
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

// An exclusive lock on the counter file for as long as it lives. Visits in this process and in
// other servers working in the same directory take turns, so that none reads the file while
// another rewrites it and no increment is lost. The lock is taken on a descriptor of its own
// (creating an empty file, which reads like a missing one); when even that cannot be opened the
// visit goes ahead unlocked and meets the same error the rewrite will report.
class TCounterLock {
 public:
  explicit TCounterLock(const char* name) {
    std::string path = rtl::SystemFileName(name);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~TCounterLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  TCounterLock(const TCounterLock&) = delete;
  TCounterLock& operator=(const TCounterLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

void TWebModule1::PageProducer1HTMLTag(TObject*, web::TTag, const AnsiString& TagString, TStrings*,
                                       AnsiString& ReplaceText) {
  if (TagString == "Hoy") {
    ReplaceText = rtl::DateToStr(rtl::Date());
  } else if (TagString == "NumeroVisitas") {
    TCounterLock lock(kCounterFile);
    // The file holds one record: the number this visit shows, little-endian.
    unsigned char record[4];
    int32_t count;
    rtl::UntypedFile f;
    try {
      rtl::AssignFile(f, kCounterFile);
      rtl::Reset(f, 4);
      rtl::BlockRead(f, record, 1);
      rtl::CloseFile(f);
      count = static_cast<int32_t>(uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 |
                                   uint32_t(record[3]) << 24);
    } catch (const rtl::EInOutError&) {
      count = 1;
    }
    ReplaceText = IntToStr(count);
    uint32_t next = static_cast<uint32_t>(count) + 1u;  // wraps from 2147483647 to -2147483648
    for (int i = 0; i < 4; ++i) record[i] = static_cast<unsigned char>(next >> (8 * i));
    rtl::AssignFile(f, kCounterFile);
    rtl::Rewrite(f, 4);
    rtl::BlockWrite(f, record, 1);
    rtl::CloseFile(f);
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
