// Table producers and their attribute objects.
#include "web/DBWeb.h"

namespace web {

// ---- attribute objects -----------------------------------------------------------------

KW_IMPLEMENT_CLASS(THTMLElementAttributes)

void THTMLElementAttributes::Publish(classes::Published<THTMLElementAttributes>& p) {
  // The defaults here and on VAlign are the values for which AppendAlign and AppendVAlign write
  // nothing, so an element left at them adds no alignment to its tag.
  p.Property("Align", &THTMLElementAttributes::Align, &THTMLElementAttributes::SetAlign).Default(haDefault);
  p.Property("BgColor", &THTMLElementAttributes::BgColor, &THTMLElementAttributes::SetBgColor);
  p.Property("Custom", &THTMLElementAttributes::Custom, &THTMLElementAttributes::SetCustom);
  p.Property("VAlign", &THTMLElementAttributes::VAlign, &THTMLElementAttributes::SetVAlign).Default(haVDefault);
}

// Copies the four fields when the source is of this class or one derived from it. Any other
// source, null included, fails the cast and goes to the base class, which decides what happens.
void THTMLElementAttributes::Assign(const classes::TPersistent* source) {
  if (auto* a = dynamic_cast<const THTMLElementAttributes*>(source)) {
    align_ = a->align_;
    valign_ = a->valign_;
    bgColor_ = a->bgColor_;
    custom_ = a->custom_;
    return;
  }
  TPersistent::Assign(source);
}

KW_IMPLEMENT_CLASS(THTMLTableRowAttributes)
KW_IMPLEMENT_CLASS(THTMLTableHeaderAttributes)

void THTMLTableHeaderAttributes::Publish(classes::Published<THTMLTableHeaderAttributes>& p) {
  p.Property("Caption", &THTMLTableHeaderAttributes::Caption, &THTMLTableHeaderAttributes::SetCaption);
}

// The inherited call copies the shared attributes, or passes a foreign source on to TPersistent.
// The caption is copied only from another header object, so assigning from a plain element object
// leaves the present caption as it was.
void THTMLTableHeaderAttributes::Assign(const classes::TPersistent* source) {
  THTMLElementAttributes::Assign(source);
  if (auto* a = dynamic_cast<const THTMLTableHeaderAttributes*>(source)) caption_ = a->caption_;
}

KW_IMPLEMENT_CLASS(THTMLTableAttributes)

void THTMLTableAttributes::Publish(classes::Published<THTMLTableAttributes>& p) {
  p.Property("Align", &THTMLTableAttributes::Align, &THTMLTableAttributes::SetAlign).Default(haDefault);
  p.Property("BgColor", &THTMLTableAttributes::BgColor, &THTMLTableAttributes::SetBgColor);
  // For Border, CellSpacing and CellPadding, -1 means "not set", because AppendNumber skips
  // negative values. Zero is a real setting: a Border of 0 is written as Border=0.
  p.Property("Border", &THTMLTableAttributes::Border, &THTMLTableAttributes::SetBorder).Default(-1);
  p.Property("CellSpacing", &THTMLTableAttributes::CellSpacing, &THTMLTableAttributes::SetCellSpacing).Default(-1);
  p.Property("CellPadding", &THTMLTableAttributes::CellPadding, &THTMLTableAttributes::SetCellPadding).Default(-1);
  p.Property("Custom", &THTMLTableAttributes::Custom, &THTMLTableAttributes::SetCustom);
  // The width is a percentage: ProduceTable adds the percent sign and leaves the attribute out
  // when the value is 0 or less.
  p.Property("Width", &THTMLTableAttributes::Width, &THTMLTableAttributes::SetWidth).Default(100);
}

// A new field in this class has to be added to this list as well, or it will be lost on assignment
// without any error.
void THTMLTableAttributes::Assign(const classes::TPersistent* source) {
  if (auto* a = dynamic_cast<const THTMLTableAttributes*>(source)) {
    align_ = a->align_;
    bgColor_ = a->bgColor_;
    custom_ = a->custom_;
    border_ = a->border_;
    cellSpacing_ = a->cellSpacing_;
    cellPadding_ = a->cellPadding_;
    width_ = a->width_;
    return;
  }
  TPersistent::Assign(source);
}

KW_IMPLEMENT_CLASS(THTMLTableColumn)

void THTMLTableColumn::Publish(classes::Published<THTMLTableColumn>& p) {
  p.Property("Align", &THTMLTableColumn::Align, &THTMLTableColumn::SetAlign).Default(haDefault);
  p.Property("BgColor", &THTMLTableColumn::BgColor, &THTMLTableColumn::SetBgColor);
  p.Property("Custom", &THTMLTableColumn::Custom, &THTMLTableColumn::SetCustom);
  p.Property("FieldName", &THTMLTableColumn::FieldName, &THTMLTableColumn::SetFieldName);
  p.Property("Title", &THTMLTableColumn::Title, &THTMLTableColumn::SetTitle);
  p.Property("VAlign", &THTMLTableColumn::VAlign, &THTMLTableColumn::SetVAlign).Default(haVDefault);
}

THTMLTableColumn::THTMLTableColumn(classes::TCollection* collection) : TCollectionItem(collection) {}

void THTMLTableColumn::Assign(const classes::TPersistent* source) {
  if (auto* c = dynamic_cast<const THTMLTableColumn*>(source)) {
    align_ = c->align_;
    valign_ = c->valign_;
    bgColor_ = c->bgColor_;
    custom_ = c->custom_;
    fieldName_ = c->fieldName_;
    // The title is an object held by the column, so its values are copied into this column's own
    // title and the two columns share nothing afterwards.
    title_.Assign(&c->title_);
    return;
  }
  TCollectionItem::Assign(source);
}

KW_IMPLEMENT_CLASS(THTMLTableColumns)

THTMLTableColumns::THTMLTableColumns(classes::TPersistent* owner) : TCollection(THTMLTableColumn::ClassInfo(), owner) {}

// ---- markup ----------------------------------------------------------------------------

namespace {
void AppendAlign(AnsiString& out, THTMLAlign a) {
  // The enum value is the index, so the order of the names must follow the order of THTMLAlign.
  // The empty entry belongs to haDefault and is never written.
  static const char* const names[] = {"", "Left", "Right", "Center"};
  if (a != haDefault) out.append(" Align=\"").append(names[a]).append("\"");
}
void AppendVAlign(AnsiString& out, THTMLVAlign a) {
  // Indexed by THTMLVAlign in the same way, so a value added to the enum needs its name at the
  // same position here.
  static const char* const names[] = {"", "Top", "Middle", "Bottom", "Baseline"};
  if (a != haVDefault) out.append(" VAlign=\"").append(names[a]).append("\"");
}
void AppendColor(AnsiString& out, const AnsiString& color) {
  if (!color.empty()) out.append(" BgColor=\"").append(color).append("\"");
}
// The text goes in as it stands after one space, so it can hold several attributes at once, each
// already in its final form.
void AppendCustom(AnsiString& out, const AnsiString& custom) {
  if (!custom.empty()) out.append(" ").append(custom);
}
// "<TD Align=… VAlign=… BgColor=… custom>", each attribute only when set.
void AppendCellStart(AnsiString& out, const char* tag, THTMLAlign align, THTMLVAlign valign, const AnsiString& color,
                     const AnsiString& custom) {
  out.append("<").append(tag);
  AppendAlign(out, align);
  AppendVAlign(out, valign);
  AppendColor(out, color);
  AppendCustom(out, custom);
  out.append(">");
}
// Only values from 0 upward are written. CellPadding at 2 gives a space and CellPadding=2, while
// -1 gives nothing.
void AppendNumber(AnsiString& out, const char* name, int32_t value) {
  if (value >= 0) out.append(" ").append(name).append("=").append(rtl::IntToStr(value));
}
}  // namespace

KW_IMPLEMENT_CLASS(TDSTableProducer)

void TDSTableProducer::Publish(classes::Published<TDSTableProducer>& p) {
  p.Property("Caption", &TDSTableProducer::Caption, &TDSTableProducer::SetCaption);
  p.Property("CaptionAlignment", &TDSTableProducer::CaptionAlignment, &TDSTableProducer::SetCaptionAlignment)
      .Default(caDefault);
  p.Property("Columns", &TDSTableProducer::Columns, &TDSTableProducer::SetColumns);
  p.Property("Footer", &TDSTableProducer::Footer, &TDSTableProducer::SetFooter);
  p.Property("Header", &TDSTableProducer::Header, &TDSTableProducer::SetHeader);
  p.Property("MaxRows", &TDSTableProducer::MaxRows, &TDSTableProducer::SetMaxRows).Default(20);
  p.Property("RowAttributes", &TDSTableProducer::RowAttributes, &TDSTableProducer::SetRowAttributes);
  p.Property("TableAttributes", &TDSTableProducer::TableAttributes, &TDSTableProducer::SetTableAttributes);
  p.Property("OnFormatCell", &TDSTableProducer::OnFormatCell, &TDSTableProducer::SetOnFormatCell);
}

// The column collection gets this producer as its owner.
TDSTableProducer::TDSTableProducer(TComponent* owner) : TCustomContentProducer(owner), columns_(this) {}
TDSTableProducer::~TDSTableProducer() = default;

// Builds the whole table as one string: header text, table tag, caption, a row of titles, up to
// maxRows_ data rows, footer text. With a null or inactive data set the title row is still
// produced, but no data rows follow.
AnsiString TDSTableProducer::ProduceTable(db::TDataSet* dataSet) {
  // The columns and their fields, resolved once per table.
  struct Column {
    const THTMLTableColumn* Settings;  // null for a column made from a field
    db::TField* Field;
    AnsiString Label;
  };
  std::vector<Column> columns;
  // Configured columns win outright: as soon as there is one, fields without a column of their own
  // are not shown. Only an empty collection falls back to the visible fields, in field order.
  if (columns_.Count() > 0) {
    for (int i = 0; i < columns_.Count(); ++i) {
      const THTMLTableColumn* c = columns_.Items(i);
      // A name that matches no field leaves Field null. The column keeps its place and title, and
      // its cells start out empty.
      db::TField* f = dataSet ? dataSet->FindField(c->FieldName()) : nullptr;
      // The label is the first available of title caption, field display label and field name.
      // With no caption, a column for CustNo shows the field's display label, or CustNo itself if
      // the field was not found.
      AnsiString label = !c->Title()->Caption().empty() ? c->Title()->Caption()
                         : f                            ? f->DisplayLabel()
                                                        : c->FieldName();
      columns.push_back({c, f, label});
    }
  } else if (dataSet) {
    for (int i = 0; i < dataSet->FieldCount(); ++i)
      if (db::TField* f = dataSet->Fields(i); f->Visible()) columns.push_back({nullptr, f, f->DisplayLabel()});
  }

  AnsiString out = header_.Text();
  // An estimate to save reallocations, not a limit: 3 columns and 20 rows reserve 256 + 64 * 3 *
  // 20 = 4096 bytes beyond the header text. A maxRows_ of 0 or less counts as 1, since a negative
  // number cast to size_t would become huge.
  out.reserve(out.size() + 256 + 64 * columns.size() * static_cast<std::size_t>(maxRows_ > 0 ? maxRows_ : 1));
  const THTMLTableAttributes& t = tableAttributes_;
  out += "<Table";
  if (t.Width() > 0) out.append(" Width=\"").append(rtl::IntToStr(t.Width())).append("%\"");
  AppendAlign(out, t.Align());
  AppendNumber(out, "CellSpacing", t.CellSpacing());
  AppendNumber(out, "CellPadding", t.CellPadding());
  AppendNumber(out, "Border", t.Border());
  AppendColor(out, t.BgColor());
  AppendCustom(out, t.Custom());
  out += ">";
  if (!caption_.empty()) {
    // Indexed by captionAlignment_, so the order must match that enum. Each entry also closes the
    // opening tag, which is why the default entry is not empty.
    static const char* const align[] = {">", " Align=\"Top\">", " Align=\"Bottom\">"};
    out.append("<Caption ").append(align[captionAlignment_]).append(caption_).append("</Caption>");
  }
  out += "\r\n";

  // Built once and reused for the title row and each data row, as the row attributes do not vary
  // within a table.
  AnsiString rowStart = "<TR";
  AppendAlign(rowStart, rowAttributes_.Align());
  AppendVAlign(rowStart, rowAttributes_.VAlign());
  AppendColor(rowStart, rowAttributes_.BgColor());
  AppendCustom(rowStart, rowAttributes_.Custom());
  rowStart += ">";

  // One cell; OnFormatCell may change everything about it.
  auto cell = [&](const char* tag, int row, int col, const THTMLElementAttributes* a, const THTMLTableColumn* c,
                  AnsiString data) {
    // The two sources are not merged. When a is given, all four values come from it, even those
    // left at their defaults, and c is not consulted. With neither, as for a column made from a
    // field, the cell has no attributes.
    THTMLAlign align = a ? a->Align() : c ? c->Align() : haDefault;
    THTMLVAlign valign = a ? a->VAlign() : c ? c->VAlign() : haVDefault;
    AnsiString color = a ? a->BgColor() : c ? c->BgColor() : AnsiString();
    AnsiString custom = a ? a->Custom() : c ? c->Custom() : AnsiString();
    // The handler works on locals of this call, so whatever it changes affects this cell alone. It
    // has to run before the start tag is written.
    if (onFormatCell_) onFormatCell_(this, row, col, color, align, valign, custom, data);
    AppendCellStart(out, tag, align, valign, color, custom);
    out.append(data).append("</").append(tag).append(">");
  };

  out += rowStart;
  // Title cells are reported to the handler as row 0 and data rows count from 1, so a handler can
  // tell them apart by row. Column numbers start at 0.
  for (std::size_t i = 0; i < columns.size(); ++i)
    cell("TH", 0, static_cast<int>(i), columns[i].Settings ? columns[i].Settings->Title() : nullptr, nullptr,
         columns[i].Label);
  out += "</TR>\r\n";

  if (dataSet && dataSet->Active()) {
    // Both branches must give the same markup for cells no handler touches, so a change to the
    // cell or row format belongs in both.
    if (onFormatCell_) {
      // Reading starts at the current record and moves the data set's cursor. With 50 records, a
      // start at the first and maxRows_ at 20, the cursor ends on the 21st.
      for (int row = 1; row <= maxRows_ && !dataSet->Eof(); ++row) {
        out += rowStart;
        for (std::size_t i = 0; i < columns.size(); ++i)
          cell("TD", row, static_cast<int>(i), nullptr, columns[i].Settings,
               columns[i].Field ? columns[i].Field->DisplayText() : AnsiString());
        out += "</TR>\r\n";
        dataSet->Next();
      }
    } else {
      // Nobody changes the cells: each column's start tag is the same on every row.
      std::vector<AnsiString> cellStart(columns.size());
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const THTMLTableColumn* c = columns[i].Settings;
        AppendCellStart(cellStart[i], "TD", c ? c->Align() : haDefault, c ? c->VAlign() : haVDefault,
                        c ? c->BgColor() : AnsiString(), c ? c->Custom() : AnsiString());
      }
      for (int row = 1; row <= maxRows_ && !dataSet->Eof(); ++row) {
        out += rowStart;
        for (std::size_t i = 0; i < columns.size(); ++i) {
          out += cellStart[i];
          if (columns[i].Field) out += columns[i].Field->DisplayText();
          // The explicit lengths here and at the row end must be changed together with their
          // literals: 5 characters for the cell end, 7 for the row end with its line break.
          out.append("</TD>", 5);
        }
        out.append("</TR>\r\n", 7);
        dataSet->Next();
      }
    }
  }
  out += "</Table>";
  out += footer_.Text();
  return out;
}

// ---- the two producers -----------------------------------------------------------------

KW_IMPLEMENT_CLASS(TDataSetTableProducer)

void TDataSetTableProducer::Publish(classes::Published<TDataSetTableProducer>& p) {
  p.Property("DataSet", &TDataSetTableProducer::DataSet, &TDataSetTableProducer::SetDataSet);
}

// The notification on the old data set is withdrawn before the pointer changes, and then requested
// from the new one. Null is accepted and simply detaches.
void TDataSetTableProducer::SetDataSet(db::TDataSet* dataSet) {
  if (dataSet_) dataSet_->RemoveFreeNotification(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->FreeNotification(this);
}

void TDataSetTableProducer::Notification(TComponent* component, classes::TOperation operation) {
  TDSTableProducer::Notification(component, operation);
  // Drops the pointer when the data set is being removed, so that it is not left pointing at a
  // destroyed component.
  if (operation == classes::opRemove && component == dataSet_) dataSet_ = nullptr;
}

KW_IMPLEMENT_CLASS(TQueryTableProducer)

void TQueryTableProducer::Publish(classes::Published<TQueryTableProducer>& p) {
  p.Property("Query", &TQueryTableProducer::Query, &TQueryTableProducer::SetQuery);
}

// Keeps the same pairing of withdrawn and requested notifications as SetDataSet, on which the
// reset in Notification depends.
void TQueryTableProducer::SetQuery(db::TQuery* query) {
  if (query_) query_->RemoveFreeNotification(this);
  query_ = query;
  if (query_) query_->FreeNotification(this);
}

void TQueryTableProducer::Notification(TComponent* component, classes::TOperation operation) {
  TDSTableProducer::Notification(component, operation);
  if (operation == classes::opRemove && component == query_) query_ = nullptr;
}

// Runs the query with parameters taken from the current request and renders the result. Without a
// query the answer is an empty string, with not even the header or footer text.
AnsiString TQueryTableProducer::Content() {
  if (!query_) return AnsiString();
  // The query is closed before its parameters change, so that Open below executes it anew with the
  // new values. It stays open after the table is produced.
  query_->Close();
  TWebModule* dispatcher = Dispatcher();
  TWebRequest* request = dispatcher ? dispatcher->Request() : nullptr;
  classes::TStrings* fields = nullptr;
  // A POST supplies its content fields and a GET its query fields. For other methods, or without a
  // dispatcher or request, the parameters keep the values they already have.
  if (request && request->MethodType() == mtPost)
    fields = request->ContentFields();
  else if (request && request->MethodType() == mtGet)
    fields = request->QueryFields();
  if (fields)
    for (int i = 0; i < fields->Count(); ++i) {
      AnsiString line = fields->Get(i);
      // Splits at the first equals sign only: "a=b=c" sets parameter a to "b=c". A line without
      // one, such as "a", is taken whole as the name and sets an empty string.
      std::size_t eq = line.find('=');
      query_->ParamByName(line.substr(0, eq))->SetAsString(eq == AnsiString::npos ? AnsiString() : line.substr(eq + 1));
    }
  query_->Open();
  return ProduceTable(query_);
}

}  // namespace web
