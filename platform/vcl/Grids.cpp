// The grids: geometry, current cell and selection, scrolling, keys, mouse, in-place editing
// and drawing of TCustomGrid, and the cells of TStringGrid.
#include "vcl/Grids.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "vcl/DesignIntf.h"
#include "vcl/Menus.h"
#include "win/MessageQueue.h"
#include "win/SystemControls.h"
#include "win/Window.h"

namespace vcl {

namespace {

// GetKeyState sets the high bit while a key is down, which makes its signed 16-bit result
// negative.
bool KeyHeld(int vk) {
  return win::GetKeyState(vk) < 0;
}

// True while the component is being streamed in. Until Loaded runs, counts and fixed counts may
// contradict each other, so the setters skip their cross checks and CellsResized does nothing.
bool Reading(const classes::TComponent& c) {
  return c.ComponentState().Contains(classes::csReading) || c.ComponentState().Contains(classes::csLoading);
}

// Paints straight on the device context, so the canvas's own brush stays as it was. ColorToRGB
// turns system colours such as clWindow into real ones first.
void Fill(TCanvas& c, const TRect& r, TColor color) {
  c.Handle()->FillRect(r, gdi::Brush{gdi::bsSolid, ColorToRGB(color)});
}

// Puts two opposite corners in order: (3,4) and (1,6) become left 1, top 4, right 3, bottom 6.
TGridRect Normalized(int col1, int row1, int col2, int row2) {
  return {std::min(col1, col2), std::min(row1, row2), std::max(col1, col2), std::max(row1, row2)};
}

}  // namespace

// ---- TInplaceEdit ------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TInplaceEdit)

TInplaceEdit::TInplaceEdit(TCustomGrid* grid) : TEdit(grid), grid_(grid) {
  SetBorderStyle(bsNone);
  SetTabStop(false);
  // Hidden until ShowEditor places it over a cell; one editor serves the whole grid.
  SetVisible(false);
}

void TInplaceEdit::Dispatch(TMessage& m) {
  if (m.Msg == win::WM_GETDLGCODE) {
    // Enter, Escape and the row keys are the grid's, not the dialog's.
    m.Result = win::DLGC_WANTALLKEYS | win::DLGC_WANTARROWS | win::DLGC_WANTCHARS | win::DLGC_HASSETSEL;
    // Without goTabs the Tab key is left to the dialog, which moves the focus to the next control.
    if (grid_->Options().Contains(goTabs)) m.Result |= win::DLGC_WANTTAB;
    return;
  }
  if (m.Msg == win::WM_KEYDOWN) {
    switch (m.WParam) {
      case win::VK_RETURN:
        // True stores the text in the cell, false at Escape drops it.
        grid_->HideEditor(true);
        return;
      case win::VK_ESCAPE:
        grid_->HideEditor(false);
        return;
      case win::VK_UP:
      case win::VK_DOWN:
      case win::VK_PRIOR:
      case win::VK_NEXT:
      case win::VK_TAB: {
        // Keeps the text and moves on, as the grid would.
        uint16_t key = static_cast<uint16_t>(m.WParam);
        // The editor closes first, so the text goes to the cell being left before KeyDown moves
        // the current cell. The text is kept even if OnSelectCell then refuses the move.
        grid_->HideEditor(true);
        grid_->KeyDown(key, KeyHeld(win::VK_SHIFT), KeyHeld(win::VK_CONTROL));
        return;
      }
      default:
        break;
    }
  }
  // These are the characters that follow the Enter, Escape (27) and Tab key presses. The edit
  // control must not see them, since the keys have been dealt with above.
  if (m.Msg == win::WM_CHAR && (m.WParam == '\r' || m.WParam == 27 || m.WParam == '\t')) return;
  TEdit::Dispatch(m);
}

// ---- TCustomGrid: geometry ---------------------------------------------------------------

KW_IMPLEMENT_CLASS(TCustomGrid)

TCustomGrid::TCustomGrid(classes::TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
  SetBounds(0, 0, 320, 120);
  InitColor(clWindow);
  SetTabStop(true);
  vbar_ = new TScrollBar(this);
  vbar_->SetKind(sbVertical);
  hbar_ = new TScrollBar(this);
  for (TScrollBar* bar : {vbar_, hbar_}) {
    bar->SetTabStop(false);
    bar->SetVisible(false);
    // Both bars share one handler, which tells them apart by the sender.
    bar->SetOnChange([this](classes::TObject* sender) { ScrollBarMoved(sender); });
    bar->SetParent(this);
  }
  editor_ = new TInplaceEdit(this);
  editor_->SetParent(this);
}

TCustomGrid::~TCustomGrid() = default;

// An empty colWidths_ means that each column has the default width; otherwise it holds one entry
// per column. Out of range gives 0, so sums over columns need no check of their own.
int32_t TCustomGrid::ColWidths(int col) const {
  if (col < 0 || col >= colCount_) return 0;
  return colWidths_.empty() ? defaultColWidth_ : colWidths_[static_cast<std::size_t>(col)];
}

int32_t TCustomGrid::RowHeights(int row) const {
  if (row < 0 || row >= rowCount_) return 0;
  return rowHeights_.empty() ? defaultRowHeight_ : rowHeights_[static_cast<std::size_t>(row)];
}

void TCustomGrid::SetColWidths(int col, int32_t width) {
  if (col < 0 || col >= colCount_) throw EInvalidGridOperation("Grid index out of range");
  // The first width set by hand turns the single default into a full list, so that the other
  // columns keep the width they had.
  if (colWidths_.empty()) colWidths_.assign(static_cast<std::size_t>(colCount_), defaultColWidth_);
  colWidths_[static_cast<std::size_t>(col)] = std::max(width, 0);
  CellsResized();
}

void TCustomGrid::SetRowHeights(int row, int32_t height) {
  if (row < 0 || row >= rowCount_) throw EInvalidGridOperation("Grid index out of range");
  if (rowHeights_.empty()) rowHeights_.assign(static_cast<std::size_t>(rowCount_), defaultRowHeight_);
  rowHeights_[static_cast<std::size_t>(row)] = std::max(height, 0);
  CellsResized();
}

// Space for the line is reserved in every column as soon as either the fixed or the scrolling
// cells want vertical lines. That keeps one spacing for the whole grid; where a line is switched
// off, Paint fills the gap with the grid's colour.
int TCustomGrid::LineX() const {
  return options_.Contains(goVertLine) || options_.Contains(goFixedVertLine) ? gridLineWidth_ : 0;
}

int TCustomGrid::LineY() const {
  return options_.Contains(goHorzLine) || options_.Contains(goFixedHorzLine) ? gridLineWidth_ : 0;
}

// Counts the line after each fixed column too: one fixed column of 64 with a line of 1 gives 65,
// the offset at which the scrolling columns begin.
int TCustomGrid::FixedWidth() const {
  int w = 0;
  for (int c = 0; c < fixedCols_; ++c) w += ColWidths(c) + LineX();
  return w;
}

int TCustomGrid::FixedHeight() const {
  int h = 0;
  for (int r = 0; r < fixedRows_; ++r) h += RowHeights(r) + LineY();
  return h;
}

// Works out the cell area and which bars show, afresh on each call, so nothing has to be kept in
// step when a size, count or option changes. The returned area excludes the border and the bars. A
// 320 by 120 grid with a single border and no bars has its cells in {2, 2, 318, 118}.
TCustomGrid::Area TCustomGrid::Layout() const {
  Area a;
  int border = borderStyle_ == bsSingle ? 2 : 0;
  a.inner = {border, border, std::max(border, Width() - border), std::max(border, Height() - border)};
  // Each bar shows when the cells do not fit across it; one bar can make the other needed.
  int totalW = FixedWidth(), totalH = FixedHeight();
  // Adding stops once the sum is past the available width, as the tests below only ask whether the
  // cells fit. A grid with very many columns is thus not walked to its end.
  for (int c = fixedCols_; c < colCount_ && totalW <= a.inner.right - a.inner.left + 1; ++c)
    totalW += ColWidths(c) + LineX();
  for (int r = fixedRows_; r < rowCount_ && totalH <= a.inner.bottom - a.inner.top + 1; ++r)
    totalH += RowHeights(r) + LineY();
  bool wantV = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
  bool wantH = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
  int w = a.inner.right - a.inner.left, h = a.inner.bottom - a.inner.top;
  // The first pass decides the vertical bar before the horizontal one is known, the second
  // corrects it. With 100 pixels of height, 95 of rows and columns too wide, pass one gives only
  // the horizontal bar; pass two finds 95 more than 100 less that bar, if the bar takes over 5
  // pixels, and adds the vertical one.
  for (int pass = 0; pass < 2; ++pass) {
    a.vbar = wantV && totalH > h - (a.hbar ? win::kScrollBarSize : 0);
    a.hbar = wantH && totalW > w - (a.vbar ? win::kScrollBarSize : 0);
  }
  // The max keeps the rectangle from turning inside out in a grid narrower than its own scroll
  // bar.
  if (a.vbar) a.inner.right = std::max(a.inner.left, a.inner.right - win::kScrollBarSize);
  if (a.hbar) a.inner.bottom = std::max(a.inner.top, a.inner.bottom - win::kScrollBarSize);
  return a;
}

namespace {

// Along one axis (rows or columns): how many from `first` show whole in `room` pixels, each
// `size(i)` plus a grid line of `line`.
template <class Size>
int FittingCount(int first, int count, int room, int line, Size size) {
  // The last line may fall outside the room, so a cell counts as whole when only the line after it
  // is cut off. With sizes of 24, a line of 1 and 49 pixels, room goes 24, then -1, which still
  // counts, then -26, which ends the loop: 2 fit.
  int n = 0;
  for (int i = first; i < count; ++i) {
    room -= size(i) + line;
    if (room < -line) break;
    ++n;
  }
  return n;
}

// The largest first scrolling index that still fills `room` to the last one (at least
// `fixed`, at most the last index).
template <class Size>
int LastFirst(int fixed, int count, int room, int line, Size size) {
  // Walks back from the last index as long as the cells still fit, again letting the final line be
  // cut off. With 10 rows of 24, a line of 1, one fixed row and 100 pixels, room goes 75, 50, 25,
  // 0 and the result is 6, so rows 6 to 9 fill the last view.
  int first = count;
  while (first > fixed) {
    int need = size(first - 1) + line;
    // The test on first lets the last cell through even when it alone is larger than the room;
    // otherwise the grid could not be scrolled to it.
    if (need > room + line && first < count) break;
    room -= need;
    --first;
    if (room < 0) break;
  }
  // If everything fits, this is the first scrolling index and the view cannot move. The inner max
  // keeps the bounds in the order that std::clamp requires.
  return std::clamp(first, fixed, std::max(fixed, count - 1));
}

}  // namespace

// Counts rows that show whole, starting at topRow_; a row cut off at the bottom is not included,
// and neither are the fixed rows.
int TCustomGrid::VisibleRowCount() const {
  TRect inner = Layout().inner;
  return FittingCount(topRow_, rowCount_, inner.bottom - inner.top - FixedHeight(), LineY(),
                      [this](int r) { return RowHeights(r); });
}

int TCustomGrid::VisibleColCount() const {
  TRect inner = Layout().inner;
  return FittingCount(leftCol_, colCount_, inner.right - inner.left - FixedWidth(), LineX(),
                      [this](int c) { return ColWidths(c); });
}

int TCustomGrid::MaxTopRow() const {
  TRect inner = Layout().inner;
  return LastFirst(fixedRows_, rowCount_, inner.bottom - inner.top - FixedHeight(), LineY(),
                   [this](int r) { return RowHeights(r); });
}

int TCustomGrid::MaxLeftCol() const {
  TRect inner = Layout().inner;
  return LastFirst(fixedCols_, colCount_, inner.right - inner.left - FixedWidth(), LineX(),
                   [this](int c) { return ColWidths(c); });
}

// Gives the part of a cell that shows, without its grid lines. The result is empty for a cell that
// is out of range, scrolled away, beyond the area or of zero size, and callers take an empty
// rectangle to mean that there is nothing to see.
TRect TCustomGrid::CellRect(int col, int row) const {
  if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) return {};
  if ((col >= fixedCols_ && col < leftCol_) || (row >= fixedRows_ && row < topRow_)) return {};
  TRect inner = Layout().inner;
  int x = inner.left, y = inner.top;
  for (int c = 0; c < std::min(col, fixedCols_); ++c) x += ColWidths(c) + LineX();
  // For a fixed column this loop does not run, as leftCol_ is not below fixedCols_. With a border
  // of 2, one fixed column, widths of 64, lines of 1 and leftCol_ 3, column 4 starts at 2 + 65 +
  // 65 = 132.
  for (int c = leftCol_; c < col; ++c) {
    x += ColWidths(c) + LineX();
    if (x >= inner.right) return {};
  }
  for (int r = 0; r < std::min(row, fixedRows_); ++r) y += RowHeights(r) + LineY();
  for (int r = topRow_; r < row; ++r) {
    y += RowHeights(r) + LineY();
    if (y >= inner.bottom) return {};
  }
  TRect cell{x, y, std::min(x + ColWidths(col), inner.right), std::min(y + RowHeights(row), inner.bottom)};
  if (cell.left >= cell.right || cell.top >= cell.bottom) return {};
  return cell;
}

// Finds the cell under a point, counting a grid line as part of the cell before it. Outside the
// cell area col and row are not written at all, and past the last cell they may be -1, so read
// them only after a true result.
bool TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const {
  TRect inner = Layout().inner;
  if (!gdi::PtInRect(inner, {x, y})) return false;
  // One search serves both axes: the fixed cells from the edge, then the scrolling ones from the
  // first that shows, the same order in which Paint lays them out.
  auto find = [](int at, int start, int fixed, int first, int count, auto size, int line) {
    int pos = start;
    for (int i = 0; i < fixed; ++i) {
      pos += size(i) + line;
      if (at < pos) return i;
    }
    for (int i = first; i < count; ++i) {
      pos += size(i) + line;
      if (at < pos) return i;
    }
    return -1;
  };
  col = find(
      x, inner.left, fixedCols_, leftCol_, colCount_, [this](int c) { return ColWidths(c); }, LineX());
  row = find(
      y, inner.top, fixedRows_, topRow_, rowCount_, [this](int r) { return RowHeights(r); }, LineY());
  return col >= 0 && row >= 0;
}

// ---- properties --------------------------------------------------------------------------

void TCustomGrid::SetColCount(int32_t v) {
  v = std::max(v, 1);
  if (v == colCount_) return;
  if (!Reading(*this) && v <= fixedCols_) fixedCols_ = v - 1;
  int old = colCount_;
  colCount_ = v;
  if (!colWidths_.empty()) colWidths_.resize(static_cast<std::size_t>(v), defaultColWidth_);
  // colCount_ must already be the new count here, because TStringGrid::SizeChanged reads it as the
  // target size and gets the old one as its argument. CellsResized comes last, when cells and
  // counts agree again.
  SizeChanged(old, rowCount_);
  CellsResized();
}

void TCustomGrid::SetRowCount(int32_t v) {
  v = std::max(v, 1);
  if (v == rowCount_) return;
  if (!Reading(*this) && v <= fixedRows_) fixedRows_ = v - 1;
  int old = rowCount_;
  rowCount_ = v;
  if (!rowHeights_.empty()) rowHeights_.resize(static_cast<std::size_t>(v), defaultRowHeight_);
  SizeChanged(colCount_, old);
  CellsResized();
}

void TCustomGrid::SetFixedCols(int32_t v) {
  if (v < 0) throw EInvalidGridOperation("Grid index out of range");
  // One scrolling column must remain to hold the current cell. While loading the check is put off,
  // and Loaded clamps the value instead.
  if (!Reading(*this) && v >= colCount_)
    throw EInvalidGridOperation("Fixed column count must be less than column count");
  fixedCols_ = v;
  CellsResized();
}

void TCustomGrid::SetFixedRows(int32_t v) {
  if (v < 0) throw EInvalidGridOperation("Grid index out of range");
  if (!Reading(*this) && v >= rowCount_) throw EInvalidGridOperation("Fixed row count must be less than row count");
  fixedRows_ = v;
  CellsResized();
}

void TCustomGrid::SetDefaultColWidth(int32_t v) {
  defaultColWidth_ = std::max(v, 0);
  colWidths_.clear();  // as the class library does: a new default resets every column
  CellsResized();
}

void TCustomGrid::SetDefaultRowHeight(int32_t v) {
  defaultRowHeight_ = std::max(v, 0);
  // An empty list again means that each row has the default height.
  rowHeights_.clear();
  CellsResized();
}

void TCustomGrid::SetGridLineWidth(int32_t v) {
  gridLineWidth_ = std::max(v, 0);
  CellsResized();
}

void TCustomGrid::SetOptions(TGridOptions o) {
  options_ = o;
  // Selecting by row and editing exclude each other, as CanEditShow says, so an open editor is
  // closed first and its text kept.
  if (options_.Contains(goRowSelect) && EditorMode()) HideEditor(true);
  if (!Reading(*this)) {
    if (options_.Contains(goRowSelect)) {
      // In row select mode the range runs over the scrolling columns: the anchor stands in the
      // first, the current cell in the last.
      anchorCol_ = fixedCols_;
      col_ = colCount_ - 1;
    }
    if (options_.Contains(goAlwaysShowEditor) && options_.Contains(goEditing) && Focused()) ShowEditor(true, nullptr);
  }
  CellsResized();
}

void TCustomGrid::SetScrollBars(TScrollStyle s) {
  scrollBars_ = s;
  CellsResized();
}

void TCustomGrid::SetBorderStyle(TBorderStyle b) {
  borderStyle_ = b;
  CellsResized();
}

void TCustomGrid::SetFixedColor(TColor c) {
  fixedColor_ = c;
  Invalidate();
}

void TCustomGrid::SetDefaultDrawing(bool v) {
  defaultDrawing_ = v;
  Invalidate();
}

void TCustomGrid::DefineProperties(classes::TFiler& filer) {
  TCustomControl::DefineProperties(filer);
  // Once any column (row) was given a size of its own, every one's size is stored, as a list,
  // until a new default size resets them.
  auto define = [&filer](const char* name, std::vector<int32_t>& sizes, int32_t& count, int32_t fallback) {
    filer.DefineProperty(
        name,
        [&sizes, &count, fallback](const classes::TDfmValue& v) {
          if (v.kind != classes::TDfmValue::vaList) throw rtl::EConvertError("Invalid property value");
          // The count is held by reference, so the list gets the size that the grid has when the
          // value is read. Extra items are ignored and absent ones keep the fallback: with 5
          // columns and 3 items, the last two columns take the default width.
          sizes.assign(static_cast<std::size_t>(std::max(count, 1)), fallback);
          for (std::size_t i = 0; i < v.Items.size() && i < sizes.size(); ++i) sizes[i] = v.Items[i].AsInt32();
        },
        [&sizes] {
          std::vector<classes::TDfmValue> items;
          for (int32_t s : sizes) items.push_back(classes::TDfmValue::Integer(s));
          return classes::TDfmValue::List(std::move(items));
        },
        !sizes.empty());
  };
  define("ColWidths", colWidths_, colCount_, defaultColWidth_);
  define("RowHeights", rowHeights_, rowCount_, defaultRowHeight_);
}

// Settles what the setters let pass while reading. The fixed counts are put in range first, since
// the current cell, the anchor and the scrolled position are all derived from them.
void TCustomGrid::Loaded() {
  TCustomControl::Loaded();
  fixedCols_ = std::clamp(fixedCols_, 0, colCount_ - 1);
  fixedRows_ = std::clamp(fixedRows_, 0, rowCount_ - 1);
  col_ = anchorCol_ = leftCol_ = fixedCols_;
  row_ = anchorRow_ = topRow_ = fixedRows_;
  if (options_.Contains(goRowSelect)) col_ = colCount_ - 1;
  CellsResized();
}

void TCustomGrid::BoundsChanged() {
  TCustomControl::BoundsChanged();
  CellsResized();
}

// After a change of counts or sizes: the current cell, the scrolled position and the bars
// are brought back inside the grid.
void TCustomGrid::CellsResized() {
  // During loading a fixed count may still exceed its total, which would hand std::clamp reversed
  // bounds. Loaded calls this again when the values are complete.
  if (Reading(*this)) return;
  col_ = std::clamp(col_, fixedCols_, colCount_ - 1);
  row_ = std::clamp(row_, fixedRows_, rowCount_ - 1);
  anchorCol_ = std::clamp(anchorCol_, fixedCols_, colCount_ - 1);
  anchorRow_ = std::clamp(anchorRow_, fixedRows_, rowCount_ - 1);
  // The furthest scroll position depends on the new sizes and counts, so it is computed anew. The
  // bars and the editor follow below because both are placed from topRow_ and leftCol_.
  topRow_ = std::clamp(topRow_, fixedRows_, MaxTopRow());
  leftCol_ = std::clamp(leftCol_, fixedCols_, MaxLeftCol());
  UpdateScrollBars();
  if (EditorMode()) PlaceEditor();
  Invalidate();
}

// ---- scrolling ---------------------------------------------------------------------------

void TCustomGrid::ScrollTo(int leftCol, int topRow) {
  leftCol = std::clamp(leftCol, fixedCols_, MaxLeftCol());
  topRow = std::clamp(topRow, fixedRows_, MaxTopRow());
  if (leftCol == leftCol_ && topRow == topRow_) return;
  leftCol_ = leftCol;
  topRow_ = topRow;
  UpdateScrollBars();
  if (EditorMode()) PlaceEditor();
  Invalidate();
  TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {
  if (onTopLeftChanged_) onTopLeftChanged_(this);
}

void TCustomGrid::UpdateScrollBars() {
  if (syncingBars_ || !vbar_ || !hbar_) return;  // not while the constructor makes them
  // Setting up the bars can fire their OnChange. The flag makes ScrollBarMoved ignore that, as
  // otherwise half-set values would scroll the grid, and it also stops this method from entering
  // itself.
  syncingBars_ = true;
  Area a = Layout();
  int border = borderStyle_ == bsSingle ? 2 : 0;
  auto sync = [](TScrollBar* bar, bool shown, int first, int count, int maxFirst, int at) {
    if (shown) {
      // Positions count scrolling rows; the page is what shows at the end.
      bar->SetPageSize(0);
      // With 10 rows, 1 fixed, topRow_ 4 and a furthest top row of 6, the position is 3, the range
      // 0 to 8 and the page 10 - 6 = 4. The thumb then stops at 8 - 4 + 1 = 5, which is row 6.
      bar->SetParams(at - first, 0, count - first - 1);
      bar->SetPageSize(std::max(1, count - maxFirst));
      bar->SetLargeChange(std::max(1, count - maxFirst));
    }
    bar->SetVisible(shown);
    // A child hidden when the grid's window was made has none yet.
    if (shown && bar->Parent() && bar->Parent()->HandleAllocated()) bar->HandleNeeded();
  };
  // The inner area has already given up the bars' space, so each bar starts where that area ends.
  vbar_->SetBounds(a.inner.right, border, win::kScrollBarSize, a.inner.bottom - border);
  hbar_->SetBounds(border, a.inner.bottom, a.inner.right - border, win::kScrollBarSize);
  sync(vbar_, a.vbar, fixedRows_, rowCount_, MaxTopRow(), topRow_);
  sync(hbar_, a.hbar, fixedCols_, colCount_, MaxLeftCol(), leftCol_);
  syncingBars_ = false;
}

void TCustomGrid::ScrollBarMoved(classes::TObject* sender) {
  // The bar is being set from the grid here, not moved by the user.
  if (syncingBars_) return;
  if (sender == vbar_)
    ScrollTo(leftCol_, fixedRows_ + vbar_->Position());
  else
    ScrollTo(fixedCols_ + hbar_->Position(), topRow_);
}

// Scrolls as little as needed to bring a cell into view. A row above the view becomes the top row,
// a row below it ends up last, and a fixed row or column leaves its axis alone.
void TCustomGrid::MakeVisible(int col, int row) {
  int top = topRow_, left = leftCol_;
  if (row >= fixedRows_) {
    if (row < top)
      top = row;
    else {
      // Down until the row shows whole.
      TRect inner = Layout().inner;
      int room = inner.bottom - inner.top - FixedHeight();
      int used = 0;
      // With topRow_ 1, target row 6, heights of 24, lines of 1 and 100 pixels, used starts at
      // 150. Dropping rows 1 and 2 leaves 100, of which 99 must fit, so the top becomes 3. The
      // check against row in the loop lets a row taller than the room stop at the top.
      for (int r = top; r <= row; ++r) used += RowHeights(r) + LineY();
      while (used - LineY() > room && top < row) used -= RowHeights(top++) + LineY();
    }
  }
  // In row select mode the current column is the last one, and following it would throw the view
  // to the right at each move.
  if (col >= fixedCols_ && !options_.Contains(goRowSelect)) {
    if (col < left)
      left = col;
    else {
      TRect inner = Layout().inner;
      int room = inner.right - inner.left - FixedWidth();
      int used = 0;
      for (int c = left; c <= col; ++c) used += ColWidths(c) + LineX();
      while (used - LineX() > room && left < col) used -= ColWidths(left++) + LineX();
    }
  }
  ScrollTo(left, top);
}

// ---- current cell and selection ----------------------------------------------------------

TGridRect TCustomGrid::Selection() const {
  if (options_.Contains(goRowSelect))
    return {fixedCols_, std::min(anchorRow_, row_), colCount_ - 1, std::max(anchorRow_, row_)};
  return Normalized(anchorCol_, anchorRow_, col_, row_);
}

// Left and Top become the anchor, Right and Bottom the current cell. Unlike FocusCell, this
// neither asks OnSelectCell nor scrolls nor raises a click.
void TCustomGrid::SetSelection(const TGridRect& r) {
  TGridRect before = Selection();
  anchorCol_ = std::clamp(r.Left, fixedCols_, colCount_ - 1);
  anchorRow_ = std::clamp(r.Top, fixedRows_, rowCount_ - 1);
  col_ = std::clamp(r.Right, fixedCols_, colCount_ - 1);
  row_ = std::clamp(r.Bottom, fixedRows_, rowCount_ - 1);
  InvalidateSelection(before);
}

bool TCustomGrid::SelectCell(int col, int row) {
  // Starts as true, so without a handler each move is allowed; a handler refuses by setting it to
  // false.
  bool can = true;
  if (onSelectCell_) onSelectCell_(this, col, row, can);
  return can;
}

// The common way to move the current cell by key or mouse. It clamps the target, asks for
// permission, closes the editor, moves, scrolls, repaints and then raises the click. With extend
// and goRangeSelect the anchor stays put and the range grows from it; otherwise the range shrinks
// to the new cell.
void TCustomGrid::FocusCell(int col, int row, bool extend) {
  if (Reading(*this)) {
    col_ = col;
    row_ = row;
    return;
  }
  col = std::clamp(col, fixedCols_, colCount_ - 1);
  row = std::clamp(row, fixedRows_, rowCount_ - 1);
  if (options_.Contains(goRowSelect)) col = colCount_ - 1;
  bool moves = col != col_ || row != row_;
  // Asked before anything changes, so a refusal leaves the cell, the range and the editor
  // untouched. In row select mode the handler is given the first scrolling column, not the last
  // one that is kept internally.
  if (moves && !SelectCell(options_.Contains(goRowSelect) ? fixedCols_ : col, row)) return;
  if (moves && EditorMode()) HideEditor(true);
  // Taken before the move, so that the cells that lose their highlight are repainted as well.
  TGridRect before = Selection();
  col_ = col;
  row_ = row;
  if (!(extend && options_.Contains(goRangeSelect))) {
    anchorCol_ = options_.Contains(goRowSelect) ? fixedCols_ : col;
    anchorRow_ = row;
  }
  // Scrolling comes before InvalidateSelection, which finds its rectangles from the scrolled
  // position.
  MakeVisible(col, row);
  InvalidateSelection(before);
  if (moves) Click();
  // Opened after the move, because ShowEditor takes its cell from col_ and row_.
  if (options_.Contains(goAlwaysShowEditor) && Focused()) ShowEditor(true, nullptr);
}

void TCustomGrid::InvalidateCell(int col, int row) {
  TRect r = CellRect(col, row);
  // One pixel more on each side takes in the edges around the cell. A cell that does not show
  // needs no repaint.
  if (!gdi::IsRectEmpty(r)) InvalidateRect({r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
}

void TCustomGrid::InvalidateSelection(const TGridRect& before) {
  // Only the cells that show can change: the union of both ranges' visible parts.
  TGridRect after = Selection();
  for (const TGridRect& g : {before, after}) {
    // The first row plus the number of whole ones is deliberately one further than the last whole
    // row, so that a row cut off at the bottom is repainted too.
    int top = std::max(g.Top, topRow_), bottom = std::min(g.Bottom, topRow_ + VisibleRowCount());
    int left = std::max(g.Left, leftCol_), right = std::min(g.Right, leftCol_ + VisibleColCount());
    TRect first = CellRect(left, top), last = CellRect(right, bottom);
    if (gdi::IsRectEmpty(first)) continue;
    TRect r = first;
    // The far corner has no rectangle when it lies past the last cell or outside the area; then
    // everything from the first cell to the area's edge is repainted.
    if (!gdi::IsRectEmpty(last))
      gdi::UnionRect(r, first, last);
    else
      r = {first.left, first.top, Layout().inner.right, Layout().inner.bottom};
    InvalidateRect({r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
  }
}

// ---- keys and mouse ----------------------------------------------------------------------

void TCustomGrid::KeyDown(uint16_t key, bool shift, bool ctrl) {
  bool rowSelect = options_.Contains(goRowSelect);
  // One row less than shows, so that a row of the old page stays in sight, but at least 1 so that
  // the key still moves in a very low grid.
  int page = std::max(VisibleRowCount() - 1, 1);
  int col = col_, row = row_;
  bool extend = shift;
  switch (key) {
    case win::VK_UP:
      --row;
      break;
    case win::VK_DOWN:
      ++row;
      break;
    case win::VK_LEFT:
      // With whole rows selected there is no column to move to, so the key scrolls the view
      // instead.
      if (rowSelect) {
        ScrollTo(leftCol_ - 1, topRow_);
        return;
      }
      --col;
      break;
    case win::VK_RIGHT:
      if (rowSelect) {
        ScrollTo(leftCol_ + 1, topRow_);
        return;
      }
      ++col;
      break;
    case win::VK_PRIOR:
    case win::VK_NEXT: {
      // A page moves the view and the current cell together.
      int by = key == win::VK_NEXT ? page : -page;
      row += by;
      // Scrolled by the same amount before the cell moves, which keeps the cell at its height on
      // screen as long as neither end of the grid is reached.
      ScrollTo(leftCol_, topRow_ + by);
      break;
    }
    case win::VK_HOME:
      if (ctrl || rowSelect) row = fixedRows_;
      col = fixedCols_;
      break;
    case win::VK_END:
      if (ctrl || rowSelect) row = rowCount_ - 1;
      col = colCount_ - 1;
      break;
    case win::VK_TAB:
      if (!options_.Contains(goTabs)) return;
      // With Tab, Shift gives the direction and must not extend the range.
      extend = false;
      if (shift) {
        if (--col < fixedCols_) {
          col = colCount_ - 1;
          --row;
        }
        if (row < fixedRows_) return;
      } else {
        // Past the last column it goes on in the next row: with 5 columns, 1 of them fixed, column
        // 4 of row 2 leads to column 1 of row 3. After the last cell the key does nothing.
        if (++col >= colCount_) {
          col = fixedCols_;
          ++row;
        }
        if (row >= rowCount_) return;
      }
      break;
    case win::VK_F2:
      // F2 opens the editor without selecting its text, so typing adds to it.
      if (CanEditShow()) ShowEditor(false, nullptr);
      return;
    default:
      return;
  }
  FocusCell(col, row, extend);
}

// Returns the column or row whose far edge lies under the point, or -1. The rows argument is set
// only when a line is found. Columns are sized in the fixed rows and rows in the fixed columns, so
// without fixed cells there is nothing to grip.
int TCustomGrid::SizingLineAt(int x, int y, bool& rows) const {
  TRect inner = Layout().inner;
  constexpr int kGrip = 2;  // pixels either side of a line that take it
  if (options_.Contains(goColSizing) && y >= inner.top && y < inner.top + FixedHeight()) {
    for (int c = 0; c < colCount_; ++c) {
      TRect r = CellRect(c, 0);
      if (gdi::IsRectEmpty(r)) continue;
      // With a border of 2 and a first column of 64 the edge is at 66, and x from 64 to 68 takes
      // it. Columns scrolled out of view have an empty rectangle and were skipped above.
      if (std::abs(x - r.right) <= kGrip) {
        rows = false;
        return c;
      }
      if (r.right >= inner.right) break;
    }
  }
  if (options_.Contains(goRowSizing) && x >= inner.left && x < inner.left + FixedWidth()) {
    for (int r = 0; r < rowCount_; ++r) {
      TRect cell = CellRect(0, r);
      if (gdi::IsRectEmpty(cell)) continue;
      if (std::abs(y - cell.bottom) <= kGrip) {
        rows = true;
        return r;
      }
      if (cell.bottom >= inner.bottom) break;
    }
  }
  return -1;
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && !Designing()) {
    // Focus comes first, since FocusCell opens an always-shown editor only in a focused grid.
    if (CanFocus() && !Focused()) SetFocus();
    bool rows = false;
    // Tested before the cells, because the grip reaches two pixels into the cells on either side
    // of the line.
    int line = SizingLineAt(x, y, rows);
    if (line >= 0) {
      // Dragging a grid line of the fixed cells sizes the column (row) before it.
      sizing_ = line;
      sizingRows_ = rows;
      TRect r = CellRect(rows ? 0 : line, rows ? line : 0);
      // The near edge of the column or row; MouseMove takes the distance from here as the new
      // size. From a left edge of 67, a mouse at 150 gives a width of 83.
      sizingStart_ = rows ? r.top : r.left;
      TCustomControl::MouseDown(button, shift, x, y);
      return;
    }
    int col, row;
    if (MouseToCell(x, y, col, row) && col >= fixedCols_ && row >= fixedRows_) {
      // Noted before FocusCell changes the current cell. The first click on a cell thus only
      // selects it, and a further click opens the editor.
      bool wasCurrent = col == col_ && row == row_;
      FocusCell(col, row, shift.Contains(ssShift));
      // In a grid that can be edited, dragging does not draw a range.
      selecting_ = options_.Contains(goRangeSelect) && !options_.Contains(goEditing);
      if (wasCurrent && CanEditShow() && !EditorMode() && !shift.Contains(ssShift)) ShowEditor(true, nullptr);
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y) {
  // sizing_ holds the index being sized and is -1 when no line is dragged. A size of at least 1
  // keeps the cell's rectangle from becoming empty while it is dragged.
  if (sizing_ >= 0) {
    if (sizingRows_)
      SetRowHeights(sizing_, std::max(1, y - sizingStart_));
    else
      SetColWidths(sizing_, std::max(1, x - sizingStart_));
  } else if (selecting_) {
    int col, row;
    // Without the comparison with the current cell, FocusCell would run for each pixel that the
    // mouse moves within one cell.
    if (MouseToCell(x, y, col, row) && col >= fixedCols_ && row >= fixedRows_ && (col != col_ || row != row_))
      FocusCell(col, row, true);
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    selecting_ = false;
    sizing_ = -1;
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

void TCustomGrid::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::WM_GETDLGCODE:
      // Claims the arrow keys, which a dialog would otherwise use to move between its controls.
      m.Result = win::DLGC_WANTARROWS;
      if (options_.Contains(goTabs)) m.Result |= win::DLGC_WANTTAB;
      if (options_.Contains(goEditing)) m.Result |= win::DLGC_WANTCHARS;
      return;
    case win::WM_KEYDOWN: {
      TCustomControl::Dispatch(m);  // OnKeyDown first; it may take the key
      // A handler that took the key leaves 0 in its place.
      if (m.WParam == 0) return;
      if (m.WParam == win::VK_RETURN && CanEditShow()) {
        ShowEditor(true, nullptr);
        return;
      }
      KeyDown(static_cast<uint16_t>(m.WParam), KeyHeld(win::VK_SHIFT), KeyHeld(win::VK_CONTROL));
      return;
    }
    case win::WM_CHAR: {
      unsigned char key = win::AnsiCharOf(m.WParam);
      if (!DoKeyPress(key)) return;
      // A printable character starts the editor with it in place of the cell's text.
      if (key >= 32 && key != 127 && CanEditShow()) {
        AnsiString typed(1, static_cast<char>(key));
        ShowEditor(false, &typed);
      }
      return;
    }
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      TCustomControl::Dispatch(m);
      // The selection looks different with and without the focus, so its cells are repainted after
      // either change.
      InvalidateSelection(Selection());
      return;
    case win::WM_MOUSEWHEEL: {
      // The distance is the signed high word. One notch is 120, so 120 / 40 scrolls 3 rows, and
      // turning the wheel forward moves up. A distance under 40 scrolls nothing.
      int delta = static_cast<int16_t>(win::HIWORD(m.WParam));
      ScrollTo(leftCol_, topRow_ - delta / 40);
      return;
    }
    default:
      TCustomControl::Dispatch(m);
  }
}

// ---- editing -----------------------------------------------------------------------------

bool TCustomGrid::CanEditShow() const {
  // Besides the options, there must be at least one scrolling cell, as the fixed ones cannot be
  // edited.
  return options_.Contains(goEditing) && !options_.Contains(goRowSelect) && !Designing() && colCount_ > fixedCols_ &&
         rowCount_ > fixedRows_;
}

bool TCustomGrid::EditorMode() const {
  // editCol_ alone marks whether a cell is being edited: ShowEditor sets it and HideEditor puts it
  // back to -1.
  return editCol_ >= 0;
}

void TCustomGrid::SetEditorMode(bool v) {
  if (v && CanEditShow())
    ShowEditor(true, nullptr);
  else if (!v && EditorMode())
    HideEditor(true);
}

AnsiString TCustomGrid::GetEditText(int col, int row) {
  AnsiString value;
  if (onGetEditText_) onGetEditText_(this, col, row, value);
  return value;
}

void TCustomGrid::SetEditText(int col, int row, const AnsiString& value) {
  if (onSetEditText_) onSetEditText_(this, col, row, value);
}

void TCustomGrid::PlaceEditor() {
  TRect r = CellRect(editCol_, editRow_);
  if (gdi::IsRectEmpty(r)) {
    // When its cell is scrolled away the editor shrinks to nothing but editing goes on; it comes
    // back with its text once the cell shows again.
    editor_->SetBounds(0, 0, 0, 0);
    return;
  }
  editor_->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Opens the editor on the current cell, or brings an open one back to its place and focus. A typed
// character replaces the text; otherwise the text is selected or the caret is put behind it.
void TCustomGrid::ShowEditor(bool selectAll, const AnsiString* typed) {
  if (!CanEditShow()) return;
  // Loaded only when editing starts, so that a second call does not overwrite what has been typed.
  // editOriginal_ remembers the starting text, which HideEditor compares to see whether anything
  // changed.
  if (!EditorMode()) {
    editCol_ = col_;
    editRow_ = row_;
    editOriginal_ = GetEditText(col_, row_);
    editor_->SetFont(Font());
    editor_->SetText(editOriginal_);
  }
  // Placed before it is shown, so that it does not appear at its previous cell first.
  PlaceEditor();
  editor_->SetVisible(true);
  editor_->SetFocus();
  if (typed) {
    editor_->SetText(*typed);
    // An equal start and end selects nothing and puts the caret after the typed character, ready
    // for the next one.
    editor_->Perform(win::EM_SETSEL, typed->size(), static_cast<LPARAM>(typed->size()));
  } else if (selectAll) {
    editor_->SelectAll();
  } else {
    // F2: the caret after the text.
    editor_->Perform(win::EM_SETSEL, editOriginal_.size(), static_cast<LPARAM>(editOriginal_.size()));
  }
}

void TCustomGrid::HideEditor(bool keep) {
  if (!EditorMode()) return;
  int col = editCol_, row = editRow_;
  AnsiString text = editor_->Text();
  // Editing is marked as over before the calls below. Moving the focus or storing the text can run
  // handlers that come back here, and they then return at once instead of storing the text twice.
  editCol_ = editRow_ = -1;
  // Read before hiding, because a hidden editor can no longer tell. The focus goes back to the
  // grid only if the editor had it, so it is not taken from another control.
  bool hadFocus = editor_->Focused();
  editor_->SetVisible(false);
  if (hadFocus && CanFocus()) SetFocus();
  // An unchanged text is not stored, so OnSetEditText fires only for a real change.
  if (keep && text != editOriginal_) SetEditText(col, row, text);
  InvalidateCell(col, row);
}

// ---- drawing -----------------------------------------------------------------------------

void TCustomGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  if (onDrawCell_) onDrawCell_(this, col, row, rect, state);
}

void TCustomGrid::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  Area a = Layout();
  TRect whole{0, 0, Width(), Height()};
  TRect clip = dc.ClipBox();
  Fill(c, a.inner, Color());
  // The square between the two bars belongs to neither of them, so the grid paints it.
  if (a.vbar && a.hbar)
    Fill(c, {a.inner.right, a.inner.bottom, a.inner.right + win::kScrollBarSize, a.inner.bottom + win::kScrollBarSize},
         clBtnFace);

  bool focused = Focused();
  TGridRect sel = Selection();
  bool rowSelect = options_.Contains(goRowSelect);
  // Rows and columns in their order on screen: the fixed ones, then those from TopRow/LeftCol
  // until the area ends.
  auto visible = [](int fixed, int first, int count, int start, int end, auto size, int line) {
    std::vector<std::pair<int, int>> out;  // index, position
    int pos = start;
    for (int i = 0; i < fixed && pos < end; ++i) {
      out.push_back({i, pos});
      pos += size(i) + line;
    }
    for (int i = first; i < count && pos < end; ++i) {
      out.push_back({i, pos});
      pos += size(i) + line;
    }
    return out;
  };
  auto cols = visible(
      fixedCols_, leftCol_, colCount_, a.inner.left, a.inner.right, [this](int i) { return ColWidths(i); }, LineX());
  auto rows = visible(
      fixedRows_, topRow_, rowCount_, a.inner.top, a.inner.bottom, [this](int i) { return RowHeights(i); }, LineY());

  // The clip is narrowed and put back by hand: restoring a saved context would also undo the
  // canvas's brush and font behind its back.
  const gdi::Rect paintClip = dc.DeviceClip();
  dc.IntersectClipRect(a.inner);
  // The clip that each cell's own clip is put back to after it is drawn.
  const gdi::Rect gridClip = dc.DeviceClip();
  c.Font()->Assign(Font());
  for (auto [row, y] : rows) {
    int h = RowHeights(row);
    // Cells outside the region to be repainted are skipped, so a change to one cell does not call
    // the draw handlers for the whole grid.
    if (y > clip.bottom || y + h + LineY() < clip.top) continue;
    for (auto [col, x] : cols) {
      int w = ColWidths(col);
      if (x > clip.right || x + w + LineX() < clip.left) continue;
      TRect cell{x, y, x + w, y + h};
      bool fixed = col < fixedCols_ || row < fixedRows_;
      TGridDrawState state;
      if (fixed) state.Include(gdFixed);
      bool current = !fixed && col == col_ && row == row_;
      if (current && focused) state.Include(gdFocused);
      if (!fixed && sel.Contains(col, row)) {
        // The focused cell keeps its normal background and gets just the focus rectangle, unless
        // goDrawFocusSelected or row select asks for a highlight.
        bool plainFocus = current && focused && !rowSelect && !options_.Contains(goDrawFocusSelected);
        // A single selected cell is not highlighted when the grid lacks the focus. For a range of
        // three cells, a focused grid normally highlights the two that are not current, an
        // unfocused one all three.
        if (!plainFocus && (focused || rowSelect || sel.Left != sel.Right || sel.Top != sel.Bottom))
          state.Include(gdSelected);
        if (rowSelect) state.Include(gdRowSelected);
      }
      // Grid lines: right and below each cell, the fixed ones in the frame colour.
      int lx = LineX(), ly = LineY();
      bool vline = fixed ? options_.Contains(goFixedVertLine) : options_.Contains(goVertLine);
      bool hline = fixed ? options_.Contains(goFixedHorzLine) : options_.Contains(goHorzLine);
      TColor lineColor = fixed ? clWindowFrame : clBtnFace;
      // Painted even when this kind of line is off, in the grid's own colour, because LineX
      // reserves the space if either kind is on.
      if (lx > 0) Fill(c, {cell.right, cell.top, cell.right + lx, cell.bottom + ly}, vline ? lineColor : Color());
      if (ly > 0) Fill(c, {cell.left, cell.bottom, cell.right + lx, cell.bottom + ly}, hline ? lineColor : Color());
      if (defaultDrawing_) {
        Fill(c, cell, fixed ? fixedColor_ : state.Contains(gdSelected) ? clHighlight : Color());
        if (fixed && (vline || hline)) {
          // The raised look of a heading cell.
          Fill(c, {cell.left, cell.top, cell.right, cell.top + 1}, clBtnHighlight);
          Fill(c, {cell.left, cell.top, cell.left + 1, cell.bottom}, clBtnHighlight);
        }
        // Brush and font are set for DrawCell, so that text drawn there, by the grid or by a
        // handler, starts out with the cell's colours.
        c.Brush()->SetColor(fixed ? fixedColor_ : state.Contains(gdSelected) ? clHighlight : Color());
        c.Font()->SetColor(state.Contains(gdSelected) ? clHighlightText : Font()->Color());
      }
      // Keeps whatever DrawCell paints, such as a text wider than its column, from running into
      // the next cells.
      dc.IntersectClipRect(cell);
      DrawCell(col, row, cell, state);
      dc.SetClipRect(gridClip);
      // Drawn after DrawCell so that it lies on top, and left out while the editor covers the
      // cell.
      if (defaultDrawing_ && current && focused && !rowSelect && !EditorMode()) c.DrawFocusRect(cell);
    }
  }
  if (defaultDrawing_ && rowSelect && focused) {
    // The focus outlines the current row's visible part.
    TRect first = CellRect(leftCol_, row_);
    if (!gdi::IsRectEmpty(first)) {
      // Ends at the last column that shows or at the edge of the area, whichever comes first, so
      // that it does not run on into the empty space beside the cells.
      int right =
          cols.empty() ? first.right : std::min(a.inner.right, cols.back().second + ColWidths(cols.back().first));
      c.DrawFocusRect({first.left, first.top, right, first.bottom});
    }
  }
  // The border lies outside the cell area, so the narrower clip must be gone before it is drawn.
  dc.SetClipRect(paintClip);
  // Two pixels on each side, the same amount that Layout leaves free for bsSingle; the two must
  // change together.
  if (borderStyle_ == bsSingle) {
    // A sunken client edge.
    Fill(c, {0, 0, whole.right - 1, 1}, clBtnShadow);
    Fill(c, {0, 0, 1, whole.bottom - 1}, clBtnShadow);
    Fill(c, {1, 1, whole.right - 2, 2}, cl3DDkShadow);
    Fill(c, {1, 1, 2, whole.bottom - 2}, cl3DDkShadow);
    Fill(c, {0, whole.bottom - 1, whole.right, whole.bottom}, clBtnHighlight);
    Fill(c, {whole.right - 1, 0, whole.right, whole.bottom}, clBtnHighlight);
    Fill(c, {1, whole.bottom - 2, whole.right - 1, whole.bottom - 1}, cl3DLight);
    Fill(c, {whole.right - 2, 1, whole.right - 1, whole.bottom - 1}, cl3DLight);
  }
}

// ---- TDrawGrid ---------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TDrawGrid)

TDrawGrid::TDrawGrid(classes::TComponent* owner) : TCustomGrid(owner) {}

// One list for TDrawGrid and TStringGrid, so both publish the same properties. A value equal to
// its Default is not written to the form, so each Default must match what a new grid starts with,
// or a loaded form will differ from the saved one.
template <class G>
void TCustomGrid::PublishGrid(classes::Published<G>& p) {
  PublishAlignWithMargins(p);
  p.Property("Align", &G::Align, &G::SetAlign).Default(alNone);
  PublishMargins(p);
  p.Property("Anchors", &G::Anchors, &G::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &G::BiDiMode, &G::SetBiDiMode).Default(bdLeftToRight);
  p.Property("BorderStyle", &G::BorderStyle, &G::SetBorderStyle).Default(bsSingle);
  p.Property("Color", &G::Color, &G::SetColor).Default(clWindow);
  p.Property("ColCount", &G::ColCount, &G::SetColCount).Default(5);
  p.Property("Constraints", &G::Constraints, &G::SetConstraints);
  PublishCtl3D(p);
  p.Property("DefaultColWidth", &G::DefaultColWidth, &G::SetDefaultColWidth).Default(64);
  p.Property("DefaultDrawing", &G::DefaultDrawing, &G::SetDefaultDrawing).Default(true);
  p.Property("DefaultRowHeight", &G::DefaultRowHeight, &G::SetDefaultRowHeight).Default(24);
  p.Property("DragCursor", &G::DragCursor, &G::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &G::DragMode, &G::SetDragMode).Default(dmManual);
  p.Property("DrawingStyle", &G::DrawingStyle, &G::SetDrawingStyle).Default(gdsThemed);
  p.Property("Enabled", &G::Enabled, &G::SetEnabled).Default(true);
  p.Property("FixedColor", &G::FixedColor, &G::SetFixedColor).Default(clBtnFace);
  p.Property("FixedCols", &G::FixedCols, &G::SetFixedCols).Default(1);
  p.Property("RowCount", &G::RowCount, &G::SetRowCount).Default(5);
  p.Property("FixedRows", &G::FixedRows, &G::SetFixedRows).Default(1);
  p.Property("Font", &G::Font, &G::SetFont).Stored(&G::IsFontStored);
  p.Property("GridLineWidth", &G::GridLineWidth, &G::SetGridLineWidth).Default(1);
  p.Property("Options", &G::Options, &G::SetOptions)
      .Default(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect});
  p.Property("ParentBiDiMode", &G::ParentBiDiMode, &G::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &G::ParentColor, &G::SetParentColor).Default(false);
  PublishParentCtl3D(p);
  p.Property("ParentFont", &G::ParentFont, &G::SetParentFont).Default(true);
  p.Property("ParentShowHint", &G::ParentShowHint, &G::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &G::PopupMenu, &G::SetPopupMenu);
  p.Property("ScrollBars", &G::ScrollBars, &G::SetScrollBars).Default(ssBoth);
  p.Property("ShowHint", &G::ShowHint, &G::SetShowHint).Stored(&G::IsShowHintStored);
  p.Property("TabOrder", &G::TabOrder, &G::SetTabOrder).Default(-1);
  p.Property("TabStop", &G::TabStop, &G::SetTabStop).Default(true);
  p.Property("Visible", &G::Visible, &G::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("OnClick", &G::OnClick, &G::SetOnClick);
  p.Property("OnContextPopup", &G::OnContextPopup, &G::SetOnContextPopup);
  p.Property("OnDblClick", &G::OnDblClick, &G::SetOnDblClick);
  p.Property("OnDragDrop", &G::OnDragDrop, &G::SetOnDragDrop);
  p.Property("OnDragOver", &G::OnDragOver, &G::SetOnDragOver);
  p.Property("OnDrawCell", &G::OnDrawCell, &G::SetOnDrawCell);
  p.Property("OnEnter", &G::OnEnter, &G::SetOnEnter);
  p.Property("OnExit", &G::OnExit, &G::SetOnExit);
  p.Property("OnGetEditMask", &G::OnGetEditMask, &G::SetOnGetEditMask);
  p.Property("OnGetEditText", &G::OnGetEditText, &G::SetOnGetEditText);
  p.Property("OnKeyDown", &G::OnKeyDown, &G::SetOnKeyDown);
  p.Property("OnKeyPress", &G::OnKeyPress, &G::SetOnKeyPress);
  p.Property("OnKeyUp", &G::OnKeyUp, &G::SetOnKeyUp);
  p.Property("OnMouseDown", &G::OnMouseDown, &G::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &G::OnMouseMove, &G::SetOnMouseMove);
  p.Property("OnMouseUp", &G::OnMouseUp, &G::SetOnMouseUp);
  p.Property("OnSelectCell", &G::OnSelectCell, &G::SetOnSelectCell);
  p.Property("OnSetEditText", &G::OnSetEditText, &G::SetOnSetEditText);
  p.Property("OnTopLeftChanged", &G::OnTopLeftChanged, &G::SetOnTopLeftChanged);
  PublishMouseWheel(p);
}

void TDrawGrid::Publish(classes::Published<TDrawGrid>& p) {
  PublishGrid(p);
}

// ---- TStringGrid -------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TStringGrid)

void TStringGrid::Publish(classes::Published<TStringGrid>& p) {
  PublishGrid(p);
}

TStringGrid::TStringGrid(classes::TComponent* owner) : TDrawGrid(owner) {
  // cells_ must hold exactly columns times rows from the start, since At and SizeChanged compute
  // indexes from the counts without looking at its size.
  cells_.resize(static_cast<std::size_t>(ColCount()) * static_cast<std::size_t>(RowCount()));
}

TStringGrid::~TStringGrid() = default;

// The cells lie row after row: with 5 columns, column 2 of row 3 is at 3 * 5 + 2 = 17. Out of
// range gives null, which the readers turn into an empty result and the writers into an exception.
TStringGrid::Cell* TStringGrid::At(int col, int row) {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return nullptr;
  return &cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(ColCount()) + static_cast<std::size_t>(col)];
}

const TStringGrid::Cell* TStringGrid::At(int col, int row) const {
  return const_cast<TStringGrid*>(this)->At(col, row);
}

void TStringGrid::SizeChanged(int oldColCount, int oldRowCount) {
  // A plain resize would not do, as a cell's index depends on the column count: going from 5 to 6
  // columns moves column 1 of row 1 from 6 to 7. Cells inside both sizes are moved over, those cut
  // off are lost, and new ones start out empty.
  std::vector<Cell> resized(static_cast<std::size_t>(ColCount()) * static_cast<std::size_t>(RowCount()));
  for (int r = 0; r < std::min(oldRowCount, RowCount()); ++r)
    for (int c = 0; c < std::min(oldColCount, ColCount()); ++c)
      resized[static_cast<std::size_t>(r) * static_cast<std::size_t>(ColCount()) + static_cast<std::size_t>(c)] =
          std::move(cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(oldColCount) +
                           static_cast<std::size_t>(c)]);
  cells_ = std::move(resized);
}

AnsiString TStringGrid::Cells(int col, int row) const {
  const Cell* cell = At(col, row);
  return cell ? cell->text : AnsiString();
}

void TStringGrid::SetCells(int col, int row, const AnsiString& text) {
  Cell* cell = At(col, row);
  if (!cell) throw EInvalidGridOperation("Grid index out of range");
  cell->text = text;
  InvalidateCell(col, row);
}

classes::TObject* TStringGrid::Objects(int col, int row) const {
  const Cell* cell = At(col, row);
  return cell ? cell->object : nullptr;
}

void TStringGrid::SetObjects(int col, int row, classes::TObject* object) {
  Cell* cell = At(col, row);
  if (!cell) throw EInvalidGridOperation("Grid index out of range");
  // Only the pointer is kept, and replacing it does not free the previous object. No repaint is
  // needed, because DrawCell uses just the text.
  cell->object = object;
}

classes::TStrings* TStringGrid::Cols(int col) {
  // The view is made on first use and kept by the grid, so callers must not free it. It holds no
  // text but looks up the cells at each access, and so goes on working after the grid is resized.
  auto& view = colViews_[col];
  if (!view) view = std::make_unique<TStringGridStrings>(this, true, col);
  return view.get();
}

classes::TStrings* TStringGrid::Rows(int row) {
  auto& view = rowViews_[row];
  if (!view) view = std::make_unique<TStringGridStrings>(this, false, row);
  return view.get();
}

AnsiString TStringGrid::GetEditText(int col, int row) {
  AnsiString value = Cells(col, row);
  // The handler gets the cell's text and may change what the editor shows, without changing the
  // cell.
  if (OnGetEditText()) OnGetEditText()(this, col, row, value);
  return value;
}

void TStringGrid::SetEditText(int col, int row, const AnsiString& value) {
  // Stored before the event, so that a handler reading Cells finds the new text.
  SetCells(col, row, value);
  TDrawGrid::SetEditText(col, row, value);
}

void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  if (DefaultDrawing()) {
    const Cell* cell = At(col, row);
    if (cell && !cell->text.empty()) {
      TCanvas& c = *Canvas();
      // Lets the background that Paint has filled show behind the letters.
      c.Handle()->SetBkMode(gdi::TRANSPARENT);
      c.TextRect(rect, rect.left + 2, rect.top + 2, cell->text);
    }
  }
  // The handler comes last and can draw over the text.
  TDrawGrid::DrawCell(col, row, rect, state);
}

// ---- TStringGridStrings ------------------------------------------------------------------

int TStringGridStrings::Count() const {
  // A column view has one string per row, a row view one per column, the fixed cells included.
  return column_ ? grid_->RowCount() : grid_->ColCount();
}

AnsiString TStringGridStrings::Get(int index) const {
  // index_ is the column or row that the view stands for, index the place along it.
  return column_ ? grid_->Cells(index_, index) : grid_->Cells(index, index_);
}

void TStringGridStrings::Put(int index, const AnsiString& s) {
  if (column_)
    grid_->SetCells(index_, index, s);
  else
    grid_->SetCells(index, index_, s);
}

classes::TObject* TStringGridStrings::GetObject(int index) const {
  return column_ ? grid_->Objects(index_, index) : grid_->Objects(index, index_);
}

void TStringGridStrings::PutObject(int index, classes::TObject* object) {
  if (column_)
    grid_->SetObjects(index_, index, object);
  else
    grid_->SetObjects(index, index_, object);
}

// The length is fixed by the grid, so adding fills the first empty cell: with "a", an empty cell
// and "b", the new text goes to 1. If no cell is empty nothing is stored and the result is -1.
int TStringGridStrings::Add(const AnsiString& s) {
  for (int i = 0; i < Count(); ++i)
    if (Get(i).empty()) {
      Put(i, s);
      return i;
    }
  return -1;
}

void TStringGridStrings::Insert(int, const AnsiString&) {
  throw EInvalidGridOperation("Cannot insert or delete rows from grid");
}

void TStringGridStrings::Delete(int) {
  throw EInvalidGridOperation("Cannot insert or delete rows from grid");
}

// Empties the cells and forgets their objects without freeing them; the number of strings stays
// the same.
void TStringGridStrings::Clear() {
  for (int i = 0; i < Count(); ++i) {
    Put(i, AnsiString());
    PutObject(i, nullptr);
  }
}

// ---- registration ------------------------------------------------------------------------

namespace {
void RegisterGridClasses() {
  classes::RegisterClasses({&TDrawGrid::ClassInfo(), &TStringGrid::ClassInfo()});
}
// Registers the classes while the program starts, so that they can be found by name when a form is
// loaded. The comma expression exists to run the call from an initialiser.
[[maybe_unused]] const bool kGridsRegistered = (RegisterGridClasses(), true);
}  // namespace

void RegisterGrids() {
  // Repeated calls must not put the components on the palette page twice.
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterGridClasses();
    RegisterComponents("Additional", {&TStringGrid::ClassInfo(), &TDrawGrid::ClassInfo()});
  });
}

}  // namespace vcl
