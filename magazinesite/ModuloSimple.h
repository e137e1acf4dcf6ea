// The magazine site's web module: a greeting, a personal page with today's date and a visit
// counter, and pages over the magazine database (alias MIBASE). Everything but the five action
// handlers and the tag handler is the stored module's settings (res/RCDATA/TWEBMODULE1.dfm).
#pragma once

#include <optional>

#include "db/DBTables.h"
#include "web/DBWeb.h"
#include "web/HTTPProd.h"

namespace ModuloSimple {

using classes::TComponent;
using classes::TObject;
using classes::TStrings;
using rtl::AnsiString;
using web::TWebRequest;
using web::TWebResponse;

class TWebModule1 : public web::TWebModule {
  KW_CLASS(TWebModule1, web::TWebModule)
  // Reads the stored module; its table and query open then, so a missing alias, table or
  // declared field makes the constructor raise EDatabaseError.
  explicit TWebModule1(TComponent* Owner);

  web::TPageProducer* PageProducer1 = nullptr;
  web::TDataSetTableProducer* DataSetTableProducer1 = nullptr;
  db::TTable* Table1 = nullptr;
  db::TStringField* Table1ID_REVISTA = nullptr;
  db::TStringField* Table1Titulo = nullptr;
  db::TSmallintField* Table1Numero = nullptr;
  db::TDateField* Table1Fecha = nullptr;
  db::TMemoField* Table1Comentario = nullptr;
  db::TGraphicField* Table1Portada = nullptr;
  db::TSmallintField* Table1Editorial = nullptr;
  db::TQuery* Query1 = nullptr;
  web::TQueryTableProducer* QueryTableProducer1 = nullptr;
  db::TStringField* Query1ID_REVISTA = nullptr;
  db::TStringField* Query1Articulo = nullptr;
  db::TStringField* Query1Autor = nullptr;
  db::TMemoField* Query1Descripcion = nullptr;
  db::TSmallintField* Query1Pagina = nullptr;
  db::TStringField* Query1Grupo = nullptr;

  // Every path no other action claims: the greeting.
  void WebModule1Actions0Action(TObject* Sender, TWebRequest* Request, TWebResponse* Response, bool& Handled);
  // "/PaginaPersonal": the personal page from PageProducer1's template.
  void WebModule1Actions1Action(TObject* Sender, TWebRequest* Request, TWebResponse* Response, bool& Handled);
  // The template's tags: Hoy is today's date, NumeroVisitas the visit counter, which this
  // visit then advances. Raises EInOutError when the counter file cannot be rewritten.
  void PageProducer1HTMLTag(TObject* Sender, web::TTag Tag, const AnsiString& TagString, TStrings* TagParams,
                            AnsiString& ReplaceText);
  // "/TablaRevistas": the first 20 magazines as a table.
  void WebModule1Actions2Action(TObject* Sender, TWebRequest* Request, TWebResponse* Response, bool& Handled);
  // "/ListaRevistas": every magazine under a form that asks for an identifier.
  void WebModule1Actions3Action(TObject* Sender, TWebRequest* Request, TWebResponse* Response, bool& Handled);
  // "/Consulta": the articles of one magazine.
  void WebModule1Actions4Action(TObject* Sender, TWebRequest* Request, TWebResponse* Response, bool& Handled);

  static void Publish(classes::Published<TWebModule1>& p);

 private:
  // The last magazine table, with the database version and regional settings it was built
  // under (a database server gives no version: nothing is kept then).
  AnsiString tablePage_;
  std::optional<db::TDBDataSet::TDataVersion> tablePageVersion_;
  const rtl::TFormatSettings* tablePageSettings_ = nullptr;
};

}  // namespace ModuloSimple
