// Grids: TDrawGrid, a table of cells the program draws (OnDrawCell), and TStringGrid, one that
// holds a string per cell and draws it. Both have fixed rows and columns along the top and
// left that stay in place while the rest scrolls, a current cell (Col, Row) moved by clicks and
// the arrow, page, Home and End keys, a selected range (Shift with goRangeSelect), scroll bars
// that appear when the cells outgrow the control, and with goEditing an in-place editor (F2 or
// typing starts it, Enter keeps the text, Escape drops it).
//
// Painting walks only the rows and columns that show, so the cost of a repaint does not grow
// with RowCount.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "vcl/StdCtrls.h"

namespace vcl {

enum TGridOption : uint8_t {
  goFixedVertLine,
  goFixedHorzLine,
  goVertLine,
  goHorzLine,
  goRangeSelect,
  goDrawFocusSelected,
  goRowSizing,
  goColSizing,
  goRowMoving,
  goColMoving,
  goEditing,
  goTabs,
  goRowSelect,
  goAlwaysShowEditor,
  goThumbTracking,
  goFixedColClick,
  goFixedRowClick,
  goFixedHotTrack
};
KW_ENUM_TYPE(TGridOption, "goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect",
             "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving", "goEditing", "goTabs",
             "goRowSelect", "goAlwaysShowEditor", "goThumbTracking", "goFixedColClick", "goFixedRowClick",
             "goFixedHotTrack")
using TGridOptions = classes::TSet<TGridOption, uint32_t>;
KW_SET_TYPE(TGridOptions, TGridOption)

enum TGridDrawStateFlag : uint8_t { gdSelected, gdFocused, gdFixed, gdRowSelected, gdHotTrack, gdPressed };
KW_ENUM_TYPE(TGridDrawStateFlag, "gdSelected", "gdFocused", "gdFixed", "gdRowSelected", "gdHotTrack", "gdPressed")
using TGridDrawState = classes::TSet<TGridDrawStateFlag, uint8_t>;
KW_SET_TYPE(TGridDrawState, TGridDrawStateFlag)

enum TGridDrawingStyle : uint8_t { gdsClassic, gdsThemed, gdsGradient };
KW_ENUM_TYPE(TGridDrawingStyle, "gdsClassic", "gdsThemed", "gdsGradient")

// A range of cells, corners included.
struct TGridRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TGridRect&) const = default;
  bool Contains(int col, int row) const { return col >= Left && col <= Right && row >= Top && row <= Bottom; }
};

using TDrawCellEvent =
    classes::TEvent<void(classes::TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State)>;
using TSelectCellEvent = classes::TEvent<void(classes::TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TGetEditEvent = classes::TEvent<void(classes::TObject* Sender, int ACol, int ARow, AnsiString& Value)>;
using TSetEditEvent = classes::TEvent<void(classes::TObject* Sender, int ACol, int ARow, const AnsiString& Value)>;

KW_DECLARE_EXCEPTION(EInvalidGridOperation, rtl::Exception);

class TCustomGrid;

// The edit field that sits over the current cell while it is edited.
class TInplaceEdit : public TEdit {
  KW_CLASS(TInplaceEdit, TEdit)
  explicit TInplaceEdit(TCustomGrid* grid);
  void Dispatch(TMessage& message) override;

 private:
  TCustomGrid* grid_;
};

// What TDrawGrid and TStringGrid share: the geometry of rows and columns, the current cell
// and selection, scrolling, keys, mouse, editing and drawing.
class TCustomGrid : public TCustomControl {
  KW_CLASS(TCustomGrid, TCustomControl)
  explicit TCustomGrid(classes::TComponent* owner);
  ~TCustomGrid() override;

  int32_t ColCount() const { return colCount_; }
  void SetColCount(int32_t v);
  int32_t RowCount() const { return rowCount_; }
  void SetRowCount(int32_t v);
  // Fixed columns and rows must leave one scrolling column or row: raises
  // EInvalidGridOperation "Fixed column count must be less than column count" (or row).
  int32_t FixedCols() const { return fixedCols_; }
  void SetFixedCols(int32_t v);
  int32_t FixedRows() const { return fixedRows_; }
  void SetFixedRows(int32_t v);
  int32_t DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int32_t v);
  int32_t DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int32_t v);
  int32_t ColWidths(int col) const;
  void SetColWidths(int col, int32_t width);
  int32_t RowHeights(int row) const;
  void SetRowHeights(int row, int32_t height);
  int32_t GridLineWidth() const { return gridLineWidth_; }
  void SetGridLineWidth(int32_t v);
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions o);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle s);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle b);
  TColor FixedColor() const { return fixedColor_; }
  void SetFixedColor(TColor c);
  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool v);
  // Read and written back; drawing is always the classic one.
  TGridDrawingStyle DrawingStyle() const { return drawingStyle_; }
  void SetDrawingStyle(TGridDrawingStyle s) { drawingStyle_ = s; }

  // The current cell; setting it selects it alone (after OnSelectCell agrees) and scrolls it
  // into view.
  int32_t Col() const { return col_; }
  void SetCol(int32_t v) { FocusCell(v, row_, false); }
  int32_t Row() const { return row_; }
  void SetRow(int32_t v) { FocusCell(col_, v, false); }
  TGridRect Selection() const;
  void SetSelection(const TGridRect& r);
  // The first scrolling row and column shown.
  int32_t TopRow() const { return topRow_; }
  void SetTopRow(int32_t v) { ScrollTo(leftCol_, v); }
  int32_t LeftCol() const { return leftCol_; }
  void SetLeftCol(int32_t v) { ScrollTo(v, topRow_); }
  // Scrolling rows and columns that show whole.
  int VisibleRowCount() const;
  int VisibleColCount() const;
  // The area of a cell in client coordinates (empty when it does not show).
  TRect CellRect(int col, int row) const;
  // The cell at a client point; false when there is none.
  bool MouseToCell(int x, int y, int& col, int& row) const;

  // The in-place editor: shown over the current cell (goEditing), hidden keeping or dropping
  // what was typed.
  bool EditorMode() const;
  void SetEditorMode(bool v);
  TInplaceEdit* InplaceEditor() const { return editor_; }

  const TDrawCellEvent& OnDrawCell() const { return onDrawCell_; }
  void SetOnDrawCell(TDrawCellEvent e) { onDrawCell_ = std::move(e); }
  const TSelectCellEvent& OnSelectCell() const { return onSelectCell_; }
  void SetOnSelectCell(TSelectCellEvent e) { onSelectCell_ = std::move(e); }
  const TGetEditEvent& OnGetEditText() const { return onGetEditText_; }
  void SetOnGetEditText(TGetEditEvent e) { onGetEditText_ = std::move(e); }
  // The edit mask of a cell being edited, and a released key: kept and saved (the cell editor
  // takes any text and nothing reports key releases yet).
  const TGetEditEvent& OnGetEditMask() const { return onGetEditMask_; }
  void SetOnGetEditMask(TGetEditEvent e) { onGetEditMask_ = std::move(e); }
  const TKeyEvent& OnKeyUp() const { return onKeyUp_; }
  void SetOnKeyUp(TKeyEvent e) { onKeyUp_ = std::move(e); }
  const TSetEditEvent& OnSetEditText() const { return onSetEditText_; }
  void SetOnSetEditText(TSetEditEvent e) { onSetEditText_ = std::move(e); }
  const classes::TNotifyEvent& OnTopLeftChanged() const { return onTopLeftChanged_; }
  void SetOnTopLeftChanged(classes::TNotifyEvent e) { onTopLeftChanged_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  void DefineProperties(classes::TFiler& filer) override;
  void Loaded() override;

 protected:
  void Paint() override;
  void PaintBackground(gdi::DC&) override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void BoundsChanged() override;
  // Draws one cell: the default drawing (when DefaultDrawing), then OnDrawCell.
  virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);
  // The text a cell shows and edits (TStringGrid: Cells).
  virtual AnsiString GetEditText(int col, int row);
  virtual void SetEditText(int col, int row, const AnsiString& value);
  virtual bool CanEditShow() const;
  // After ColCount or RowCount changed, with the counts before.
  virtual void SizeChanged(int /*oldColCount*/, int /*oldRowCount*/) {}
  // Runs OnSelectCell; false when the cell may not become current.
  virtual bool SelectCell(int col, int row);
  virtual void TopLeftChanged();
  void InvalidateCell(int col, int row);
  // The published properties both grids share, in the order designers write them.
  template <class G>
  static void PublishGrid(classes::Published<G>& p);

 private:
  friend class TInplaceEdit;
  struct Area {
    TRect inner;  // inside the border, without the scroll bars
    bool vbar = false, hbar = false;
  };
  Area Layout() const;
  int LineX() const;  // the width of a vertical grid line (0 without lines)
  int LineY() const;
  int FixedWidth() const;
  int FixedHeight() const;
  int MaxTopRow() const;
  int MaxLeftCol() const;
  void ScrollTo(int leftCol, int topRow);
  void UpdateScrollBars();
  void ScrollBarMoved(classes::TObject* sender);
  // Moves the current cell (the user's or the program's move); with `extend` and
  // goRangeSelect the selection grows from its anchor instead.
  void FocusCell(int col, int row, bool extend);
  void MakeVisible(int col, int row);
  void KeyDown(uint16_t key, bool shift, bool ctrl);
  void ShowEditor(bool selectAll, const AnsiString* typed);
  void HideEditor(bool keep);
  void PlaceEditor();
  void InvalidateSelection(const TGridRect& before);
  void CellsResized();

  int32_t colCount_ = 5, rowCount_ = 5, fixedCols_ = 1, fixedRows_ = 1;
  int32_t defaultColWidth_ = 64, defaultRowHeight_ = 24, gridLineWidth_ = 1;
  std::vector<int32_t> colWidths_, rowHeights_;  // empty: every one the default
  TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  TScrollStyle scrollBars_ = ssBoth;
  TBorderStyle borderStyle_ = bsSingle;
  TColor fixedColor_ = clBtnFace;
  bool defaultDrawing_ = true;
  TGridDrawingStyle drawingStyle_ = gdsThemed;
  int32_t col_ = 1, row_ = 1, anchorCol_ = 1, anchorRow_ = 1, topRow_ = 1, leftCol_ = 1;
  bool selecting_ = false, syncingBars_ = false;
  // A column (or row) whose grid line is being dragged (goColSizing, goRowSizing), or -1.
  int sizing_ = -1;
  bool sizingRows_ = false;
  int sizingStart_ = 0;  // where the column (row) begins
  // The column (row) whose far grid line is at a point of the fixed area, or -1.
  int SizingLineAt(int x, int y, bool& rows) const;
  TScrollBar* vbar_ = nullptr;
  TScrollBar* hbar_ = nullptr;
  TInplaceEdit* editor_ = nullptr;
  int editCol_ = -1, editRow_ = -1;
  AnsiString editOriginal_;
  TDrawCellEvent onDrawCell_;
  TSelectCellEvent onSelectCell_;
  TGetEditEvent onGetEditText_, onGetEditMask_;
  TKeyEvent onKeyUp_;
  TSetEditEvent onSetEditText_;
  classes::TNotifyEvent onTopLeftChanged_;
};

// A grid whose cells the program draws in OnDrawCell.
class TDrawGrid : public TCustomGrid {
  KW_CLASS(TDrawGrid, TCustomGrid)
  explicit TDrawGrid(classes::TComponent* owner);
  static void Publish(classes::Published<TDrawGrid>& p);
};

class TStringGrid;

// A row or column of a string grid seen as a string list: Count is the cells across, Get and
// Put read and write them, Add fills the first empty cell, Insert and Delete are refused.
class TStringGridStrings : public classes::TStrings {
 public:
  TStringGridStrings(TStringGrid* grid, bool column, int index) : grid_(grid), column_(column), index_(index) {}
  int Count() const override;
  AnsiString Get(int index) const override;
  void Put(int index, const AnsiString& s) override;
  classes::TObject* GetObject(int index) const override;
  void PutObject(int index, classes::TObject* object) override;
  int Add(const AnsiString& s) override;
  void Insert(int index, const AnsiString& s) override;
  void Delete(int index) override;
  void Clear() override;

 private:
  TStringGrid* grid_;
  bool column_;
  int index_;
};

// A grid that keeps a string (and an object) per cell and draws it.
class TStringGrid : public TDrawGrid {
  KW_CLASS(TStringGrid, TDrawGrid)
  explicit TStringGrid(classes::TComponent* owner);
  ~TStringGrid() override;

  // Cells outside the grid read empty; writing one raises EInvalidGridOperation
  // "Grid index out of range".
  AnsiString Cells(int col, int row) const;
  void SetCells(int col, int row, const AnsiString& text);
  classes::TObject* Objects(int col, int row) const;
  void SetObjects(int col, int row, classes::TObject* object);
  classes::TStrings* Cols(int col);
  classes::TStrings* Rows(int row);
  void SetCols(int col, classes::TStrings* s) { Cols(col)->Assign(s); }
  void SetRows(int row, classes::TStrings* s) { Rows(row)->Assign(s); }

  static void Publish(classes::Published<TStringGrid>& p);

 protected:
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  AnsiString GetEditText(int col, int row) override;
  void SetEditText(int col, int row, const AnsiString& value) override;
  void SizeChanged(int oldColCount, int oldRowCount) override;

 private:
  struct Cell {
    AnsiString text;
    classes::TObject* object = nullptr;
  };
  Cell* At(int col, int row);
  const Cell* At(int col, int row) const;
  std::vector<Cell> cells_;  // row by row, ColCount() across
  // The row and column lists handed out, one per index, alive as long as the grid.
  std::map<int, std::unique_ptr<TStringGridStrings>> rowViews_, colViews_;
};

// The unit's design-time registration: TStringGrid and TDrawGrid on the palette page
// "Additional". Form files can name the classes as soon as the library is loaded.
void RegisterGrids();

}  // namespace vcl
