// Table producers: an HTML table of a data set's records. TDataSetTableProducer shows a data
// set from its current record; TQueryTableProducer first sets its query's parameters from the
// request's fields and reruns it.
//
// The markup, line by line (CR LF ends every line but the last):
//   <Table Width="90%" CellSpacing=2 Border=1 BgColor="Blue"><Caption  Align="Top">Text</Caption>
//   <TR BgColor="Aqua"><TH BgColor="Lime">Label</TH>…</TR>
//   <TR BgColor="Aqua"><TD>value</TD><TD BgColor="Gray">value</TD>…</TR>     one per record
//   </Table>
// Attributes appear only when set (Width above 0, the three spacings at 0 or more, texts when
// not empty). Cell contents are the fields' display texts as they are, without HTML escaping:
// a data set may hold markup meant for the page.
#pragma once

#include "db/DBTables.h"
#include "web/HTTPApp.h"

namespace web {

enum THTMLAlign { haDefault, haLeft, haRight, haCenter };
KW_ENUM_TYPE(THTMLAlign, "haDefault", "haLeft", "haRight", "haCenter")
enum THTMLVAlign { haVDefault, haTop, haMiddle, haBottom, haBaseline };
KW_ENUM_TYPE(THTMLVAlign, "haVDefault", "haTop", "haMiddle", "haBottom", "haBaseline")
enum THTMLCaptionAlignment { caDefault, caTop, caBottom };
KW_ENUM_TYPE(THTMLCaptionAlignment, "caDefault", "caTop", "caBottom")

// Attributes shared by rows, header cells and cells: alignment, background colour (an HTML
// colour name or #RRGGBB) and custom attribute text.
class THTMLElementAttributes : public classes::TPersistent {
  KW_CLASS(THTMLElementAttributes, classes::TPersistent)
  THTMLElementAttributes() = default;
  void Assign(const classes::TPersistent* source) override;

  THTMLAlign Align() const { return align_; }
  void SetAlign(THTMLAlign a) { align_ = a; }
  THTMLVAlign VAlign() const { return valign_; }
  void SetVAlign(THTMLVAlign a) { valign_ = a; }
  const AnsiString& BgColor() const { return bgColor_; }
  void SetBgColor(const AnsiString& c) { bgColor_ = c; }
  const AnsiString& Custom() const { return custom_; }
  void SetCustom(const AnsiString& c) { custom_ = c; }

  static void Publish(classes::Published<THTMLElementAttributes>& p);

 private:
  THTMLAlign align_ = haDefault;
  THTMLVAlign valign_ = haVDefault;
  AnsiString bgColor_, custom_;
};

class THTMLTableRowAttributes : public THTMLElementAttributes {
  KW_CLASS(THTMLTableRowAttributes, THTMLElementAttributes)
  THTMLTableRowAttributes() = default;
};

// A column's title cell: the element attributes and the caption (the field's display label
// when empty).
class THTMLTableHeaderAttributes : public THTMLElementAttributes {
  KW_CLASS(THTMLTableHeaderAttributes, THTMLElementAttributes)
  THTMLTableHeaderAttributes() = default;
  void Assign(const classes::TPersistent* source) override;
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& c) { caption_ = c; }
  static void Publish(classes::Published<THTMLTableHeaderAttributes>& p);

 private:
  AnsiString caption_;
};

class THTMLTableAttributes : public classes::TPersistent {
  KW_CLASS(THTMLTableAttributes, classes::TPersistent)
  THTMLTableAttributes() = default;
  void Assign(const classes::TPersistent* source) override;

  THTMLAlign Align() const { return align_; }
  void SetAlign(THTMLAlign a) { align_ = a; }
  const AnsiString& BgColor() const { return bgColor_; }
  void SetBgColor(const AnsiString& c) { bgColor_ = c; }
  // Below 0: not written.
  int32_t Border() const { return border_; }
  void SetBorder(int32_t v) { border_ = v; }
  int32_t CellSpacing() const { return cellSpacing_; }
  void SetCellSpacing(int32_t v) { cellSpacing_ = v; }
  int32_t CellPadding() const { return cellPadding_; }
  void SetCellPadding(int32_t v) { cellPadding_ = v; }
  // Per cent of the page; 0 or less: not written.
  int32_t Width() const { return width_; }
  void SetWidth(int32_t v) { width_ = v; }
  const AnsiString& Custom() const { return custom_; }
  void SetCustom(const AnsiString& c) { custom_ = c; }

  static void Publish(classes::Published<THTMLTableAttributes>& p);

 private:
  THTMLAlign align_ = haDefault;
  AnsiString bgColor_, custom_;
  int32_t border_ = -1, cellSpacing_ = -1, cellPadding_ = -1, width_ = 100;
};

class THTMLTableColumn : public classes::TCollectionItem {
  KW_CLASS(THTMLTableColumn, classes::TCollectionItem)
  explicit THTMLTableColumn(classes::TCollection* collection);
  void Assign(const classes::TPersistent* source) override;

  THTMLAlign Align() const { return align_; }
  void SetAlign(THTMLAlign a) { align_ = a; }
  THTMLVAlign VAlign() const { return valign_; }
  void SetVAlign(THTMLVAlign a) { valign_ = a; }
  const AnsiString& BgColor() const { return bgColor_; }
  void SetBgColor(const AnsiString& c) { bgColor_ = c; }
  const AnsiString& Custom() const { return custom_; }
  void SetCustom(const AnsiString& c) { custom_ = c; }
  const AnsiString& FieldName() const { return fieldName_; }
  void SetFieldName(const AnsiString& n) { fieldName_ = n; }
  THTMLTableHeaderAttributes* Title() const { return const_cast<THTMLTableHeaderAttributes*>(&title_); }
  void SetTitle(THTMLTableHeaderAttributes* t) { title_.Assign(t); }
  AnsiString DisplayName() const override { return fieldName_.empty() ? AnsiString("THTMLTableColumn") : fieldName_; }

  static void Publish(classes::Published<THTMLTableColumn>& p);

 private:
  THTMLAlign align_ = haDefault;
  THTMLVAlign valign_ = haVDefault;
  AnsiString bgColor_, custom_, fieldName_;
  THTMLTableHeaderAttributes title_;
};

class THTMLTableColumns : public classes::TCollection {
  KW_CLASS(THTMLTableColumns, classes::TCollection)
  explicit THTMLTableColumns(classes::TPersistent* owner);
  THTMLTableColumn* Items(int index) const { return static_cast<THTMLTableColumn*>(TCollection::Items(index)); }
  THTMLTableColumn* Add() { return static_cast<THTMLTableColumn*>(TCollection::Add()); }
};

// Lets a handler change one cell before it is written; row 0 is the title row.
using THTMLFormatCellEvent =
    classes::TEvent<void(TObject* Sender, int CellRow, int CellColumn, AnsiString& BgColor, THTMLAlign& Align,
                         THTMLVAlign& VAlign, AnsiString& CustomAttrs, AnsiString& CellData)>;

// What both table producers share: the table's settings and its markup.
class TDSTableProducer : public TCustomContentProducer {
  KW_CLASS(TDSTableProducer, TCustomContentProducer)
  explicit TDSTableProducer(TComponent* owner);
  ~TDSTableProducer() override;

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& c) { caption_ = c; }
  THTMLCaptionAlignment CaptionAlignment() const { return captionAlignment_; }
  void SetCaptionAlignment(THTMLCaptionAlignment a) { captionAlignment_ = a; }
  // The columns shown; when there are none, every visible field of the data set in order.
  THTMLTableColumns* Columns() const { return const_cast<THTMLTableColumns*>(&columns_); }
  void SetColumns(THTMLTableColumns* c) { columns_.Assign(c); }
  // Lines written before and after the table, each ended by CR LF.
  classes::TStrings* Header() const { return const_cast<classes::TStringList*>(&header_); }
  void SetHeader(classes::TStrings* s) { header_.Assign(s); }
  classes::TStrings* Footer() const { return const_cast<classes::TStringList*>(&footer_); }
  void SetFooter(classes::TStrings* s) { footer_.Assign(s); }
  // Records shown at most.
  int32_t MaxRows() const { return maxRows_; }
  void SetMaxRows(int32_t n) { maxRows_ = n; }
  THTMLTableRowAttributes* RowAttributes() const { return const_cast<THTMLTableRowAttributes*>(&rowAttributes_); }
  void SetRowAttributes(THTMLTableRowAttributes* a) { rowAttributes_.Assign(a); }
  THTMLTableAttributes* TableAttributes() const { return const_cast<THTMLTableAttributes*>(&tableAttributes_); }
  void SetTableAttributes(THTMLTableAttributes* a) { tableAttributes_.Assign(a); }
  const THTMLFormatCellEvent& OnFormatCell() const { return onFormatCell_; }
  void SetOnFormatCell(THTMLFormatCellEvent e) { onFormatCell_ = std::move(e); }

  static void Publish(classes::Published<TDSTableProducer>& p);

 protected:
  // Header, the table of `dataSet` from its current record (advancing it past the records
  // shown; only the caption and title rows when it is closed or null), and Footer.
  AnsiString ProduceTable(db::TDataSet* dataSet);

 private:
  AnsiString caption_;
  THTMLCaptionAlignment captionAlignment_ = caDefault;
  THTMLTableColumns columns_;
  classes::TStringList header_, footer_;
  int32_t maxRows_ = 20;
  THTMLTableRowAttributes rowAttributes_;
  THTMLTableAttributes tableAttributes_;
  THTMLFormatCellEvent onFormatCell_;
};

class TDataSetTableProducer : public TDSTableProducer {
  KW_CLASS(TDataSetTableProducer, TDSTableProducer)
  explicit TDataSetTableProducer(TComponent* owner) : TDSTableProducer(owner) {}
  db::TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(db::TDataSet* dataSet);
  AnsiString Content() override { return ProduceTable(dataSet_); }
  void Notification(TComponent* component, classes::TOperation operation) override;
  static void Publish(classes::Published<TDataSetTableProducer>& p);

 private:
  db::TDataSet* dataSet_ = nullptr;
};

// Closes the query; for a POST sets the parameter of each form field's name to its value, for
// a GET does the same with the query-string fields (a field that names no parameter raises
// EDatabaseError "Parameter '<name>' not found"), other methods leave the parameters; reopens
// the query and produces the table from its first record.
class TQueryTableProducer : public TDSTableProducer {
  KW_CLASS(TQueryTableProducer, TDSTableProducer)
  explicit TQueryTableProducer(TComponent* owner) : TDSTableProducer(owner) {}
  db::TQuery* Query() const { return query_; }
  void SetQuery(db::TQuery* query);
  AnsiString Content() override;
  void Notification(TComponent* component, classes::TOperation operation) override;
  static void Publish(classes::Published<TQueryTableProducer>& p);

 private:
  db::TQuery* query_ = nullptr;
};

}  // namespace web
