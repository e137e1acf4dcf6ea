// The grids on real windows of the headless display, driven by input scripts: moving the
// current cell and the selection with keys and clicks, scrolling, editing in place, drawing;
// and form files of them read and written back unchanged.
#include <gtest/gtest.h>

#include "classes/Streaming.h"
#include "vcl/Grids.h"
#include "vcl/StdReg.h"
#include "vcl/tests/ScriptedForm.h"

using namespace vcl;

namespace {

class Grids : public vcltest::ShownForm {
 protected:
  void SetUp() override {
    ShownForm::SetUp();
    form_->SetBounds(0, 0, 400, 300);
  }
  // A 5 x 40 string grid of 24-pixel rows at (10, 10), 345 x 129: the five columns fit beside
  // the vertical bar, four scrolling rows show under the fixed one.
  TStringGrid* AddGrid() {
    auto* grid = Add<TStringGrid>(form_.get(), 10, 10, 345, 129);
    grid->SetRowCount(40);
    for (int r = 0; r < 40; ++r)
      for (int c = 0; c < 5; ++c) grid->SetCells(c, r, rtl::IntToStr(c) + "," + rtl::IntToStr(r));
    return grid;
  }
  // A client point inside a cell of a grid placed at (10, 10).
  std::string PointIn(TCustomGrid* grid, int col, int row) {
    TRect r = grid->CellRect(col, row);
    return std::to_string(grid->Left() + r.left + 5) + " " + std::to_string(grid->Top() + r.top + 5);
  }
};

}  // namespace

TEST_F(Grids, KeysMoveTheCurrentCellAndScrollItIntoView) {
  TStringGrid* grid = AddGrid();
  Show();
  grid->SetFocus();
  win::PumpMessages();
  ASSERT_EQ(grid->VisibleRowCount(), 4);
  struct Case {
    const char* keys;
    int col, row, topRow;
  } cases[] = {
      {"key Down\nkey Right\n", 2, 2, 1},
      {"key End\n", 4, 2, 1},
      {"key Home\n", 1, 2, 1},
      {"key Left\nkey Up\nkey Up\n", 1, 1, 1},  // the fixed row and column are not entered
      {"key PageDown\n", 1, 4, 4},              // a page is the rows in view less one
      {"key PageDown\nkey Down\n", 1, 8, 7},
      {"key Down\nkey Down\nkey Down\n", 1, 11, 8},  // the row comes into view at the bottom
      {"key Ctrl+End\n", 4, 39, 36},
      {"key Ctrl+Home\n", 1, 1, 1},
  };
  for (const Case& c : cases) {
    Script(c.keys);
    EXPECT_EQ(grid->Col(), c.col) << c.keys;
    EXPECT_EQ(grid->Row(), c.row) << c.keys;
    EXPECT_EQ(grid->TopRow(), c.topRow) << c.keys;
  }
  // Shift extends the selection from where it started; a plain move collapses it.
  Script("key Shift+Down\nkey Shift+Down\nkey Shift+Right\n");
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 3}));
  Script("key Down\n");
  EXPECT_EQ(grid->Selection(), (TGridRect{2, 4, 2, 4}));
  // Without goRangeSelect, Shift moves as a plain key does.
  grid->SetOptions(grid->Options() - TGridOptions{goRangeSelect});
  Script("key Shift+Down\n");
  EXPECT_EQ(grid->Selection(), (TGridRect{2, 5, 2, 5}));
}

TEST_F(Grids, ClicksSelectAndOnSelectCellCanRefuse) {
  TStringGrid* grid = AddGrid();
  std::vector<std::string> asked;
  grid->SetOnSelectCell([&](classes::TObject*, int col, int row, bool& can) {
    asked.push_back(std::to_string(col) + "," + std::to_string(row));
    can = col != 4;
  });
  Show();
  Script("click " + PointIn(grid, 3, 2) + "\n");
  EXPECT_TRUE(grid->Focused());
  EXPECT_EQ(grid->Col(), 3);
  EXPECT_EQ(grid->Row(), 2);
  Script("click " + PointIn(grid, 4, 3) + "\n");  // refused: nothing moves
  EXPECT_EQ(grid->Col(), 3);
  EXPECT_EQ(grid->Row(), 2);
  Script("click " + PointIn(grid, 0, 3) + "\n");  // a fixed cell is not selectable
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(asked, (std::vector<std::string>{"3,2", "4,3"}));
  // Dragging with the button down selects a range.
  Script("down " + PointIn(grid, 1, 1) + "\nmove " + PointIn(grid, 2, 3) + "\nup " + PointIn(grid, 2, 3) + "\n");
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 3}));
  // goRowSelect: a click selects the whole row.
  grid->SetOptions(grid->Options() + TGridOptions{goRowSelect});
  Script("click " + PointIn(grid, 2, 2) + "\n");
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 2, 4, 2}));
}

TEST_F(Grids, ScrollBarsAppearWhenNeededAndScrollTheRows) {
  TStringGrid* grid = AddGrid();
  Show();
  // The bars the window tree shows: only the vertical one while five columns fit.
  auto shownBars = [] {
    std::string tree = win::DumpWindowTree();
    int bars = 0;
    for (std::size_t at = tree.find("TScrollBar"); at != std::string::npos; at = tree.find("TScrollBar", at + 1)) {
      std::size_t end = tree.find('\n', at);  // hidden windows are not listed
      if (tree.substr(at, end - at).find("visible") != std::string::npos) ++bars;
    }
    return bars;
  };
  EXPECT_EQ(shownBars(), 1);
  grid->SetColCount(8);
  win::PumpMessages();
  EXPECT_EQ(shownBars(), 2);
  grid->SetColCount(5);
  win::PumpMessages();
  EXPECT_EQ(shownBars(), 1);
  // The down arrow of the vertical bar scrolls by a row; the current cell stays.
  Script("click 345 129\n");
  EXPECT_EQ(grid->TopRow(), 2);
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_TRUE(gdi::IsRectEmpty(grid->CellRect(1, 1)));
  // The wheel scrolls too, never past the last page.
  for (int i = 0; i < 30; ++i)
    win::SendMessage(grid->Handle(), win::WM_MOUSEWHEEL, win::MAKEWPARAM(0, static_cast<unsigned>(-120 & 0xFFFF)), 0);
  win::PumpMessages();
  EXPECT_EQ(grid->TopRow(), 36);
  // A row that shows is painted where CellRect says.
  Keep("grid_scrolled");
  // Headings keep their face colour behind their text, every one of them.
  for (int col = 0; col < 5; ++col) {
    TRect heading = grid->CellRect(col, 0);
    EXPECT_EQ(At(10 + heading.right - 3, 10 + heading.bottom - 3), ColorToRGB(clBtnFace)) << col;
  }
  TRect last = grid->CellRect(1, 39);
  ASSERT_FALSE(gdi::IsRectEmpty(last));
  EXPECT_EQ(last.bottom, 2 + 25 + 4 * 25 - 1);
}

TEST_F(Grids, GridLinesOfTheFixedCellsSizeColumnsAndRows) {
  TStringGrid* grid = AddGrid();
  grid->SetOptions(grid->Options() + TGridOptions{goColSizing, goRowSizing});
  Show();
  // The line after column 1 in the heading row, dragged 30 pixels right.
  TRect heading = grid->CellRect(1, 0);
  int x = 10 + heading.right, y = 10 + heading.top + 5;
  Script("down " + std::to_string(x) + " " + std::to_string(y) + "\nmove " + std::to_string(x + 30) + " " +
         std::to_string(y) + "\nup " + std::to_string(x + 30) + " " + std::to_string(y) + "\n");
  EXPECT_EQ(grid->ColWidths(1), 64 + 30);
  EXPECT_EQ(grid->Row(), 1);  // sizing selects nothing
  // The line under row 2 in the fixed column, dragged up 10 pixels.
  TRect side = grid->CellRect(0, 2);
  x = 10 + side.left + 5;
  y = 10 + side.bottom;
  Script("down " + std::to_string(x) + " " + std::to_string(y) + "\nmove " + std::to_string(x) + " " +
         std::to_string(y - 10) + "\nup " + std::to_string(x) + " " + std::to_string(y - 10) + "\n");
  EXPECT_EQ(grid->RowHeights(2), 24 - 10);
  // Without the options the same drag selects cells instead.
  grid->SetOptions(grid->Options() - TGridOptions{goColSizing, goRowSizing});
  heading = grid->CellRect(1, 0);
  Script("down " + std::to_string(10 + heading.right) + " 15\nmove " + std::to_string(10 + heading.right + 30) +
         " 15\nup 100 15\n");
  EXPECT_EQ(grid->ColWidths(1), 94);
}

TEST_F(Grids, EditingInPlaceKeepsOrDropsTheText) {
  TStringGrid* grid = AddGrid();
  grid->SetOptions(grid->Options() + TGridOptions{goEditing});
  std::vector<std::string> set;
  grid->SetOnSetEditText([&](classes::TObject*, int col, int row, const AnsiString& v) {
    set.push_back(std::to_string(col) + "," + std::to_string(row) + "=" + v);
  });
  Show();
  grid->SetFocus();
  win::PumpMessages();
  struct Case {
    const char* script;
    const char* cell;  // the text of cell (1, 1) after it
    bool editing;
  } cases[] = {
      {"type ab\n", "1,1", true},      // typing starts the editor with what was typed
      {"key Escape\n", "1,1", false},  // Escape drops it
      {"type xyz\nkey Enter\n", "xyz", false},
      {"key F2\ntype !\nkey Enter\n", "xyz!", false},  // F2 edits the text as it is
      {"key Enter\ntype q\nkey Escape\n", "xyz!", false},
  };
  for (const Case& c : cases) {
    Script(c.script);
    EXPECT_EQ(grid->Cells(1, 1), c.cell) << c.script;
    EXPECT_EQ(grid->EditorMode(), c.editing) << c.script;
  }
  EXPECT_EQ(set, (std::vector<std::string>{"1,1=xyz", "1,1=xyz!"}));
  EXPECT_TRUE(grid->Focused());
  // Down keeps what was typed and moves on.
  Script("type nuevo\nkey Down\n");
  EXPECT_EQ(grid->Cells(1, 1), "nuevo");
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_FALSE(grid->EditorMode());
  // Without goEditing typing changes nothing.
  grid->SetOptions(grid->Options() - TGridOptions{goEditing});
  Script("type zz\nkey F2\n");
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 2), "1,2");
}

TEST_F(Grids, DrawsFixedCellsSelectionAndOnlyTheCellsThatShow) {
  auto* grid = Add<TDrawGrid>(form_.get(), 10, 10, 345, 129);
  grid->SetRowCount(10000);
  int drawn = 0;
  grid->SetOnDrawCell([&](classes::TObject*, int col, int row, TRect r, TGridDrawState state) {
    ++drawn;
    if (col == 2 && row == 3 && !state.Contains(gdFixed)) {
      grid->Canvas()->Brush()->SetColor(clRed);
      grid->Canvas()->FillRect(r);
    }
  });
  grid->SetSelection({2, 2, 3, 2});
  Show();
  Keep("drawgrid");
  // Five rows by five columns at most, however many rows there are. The form gave the grid
  // the focus: its current cell (3, 2) is drawn plain with a focus frame, the rest of the
  // range highlighted.
  EXPECT_GT(drawn, 0);
  EXPECT_LE(drawn, 25);
  TRect fixed = grid->CellRect(0, 0), chosen = grid->CellRect(2, 2), own = grid->CellRect(2, 3),
        plain = grid->CellRect(1, 1);
  EXPECT_EQ(At(10 + fixed.left + 10, 10 + fixed.top + 10), ColorToRGB(clBtnFace));
  EXPECT_EQ(At(10 + chosen.left + 10, 10 + chosen.top + 10), ColorToRGB(clHighlight));
  EXPECT_EQ(At(10 + own.left + 10, 10 + own.top + 10), ColorToRGB(clRed));
  EXPECT_EQ(At(10 + plain.left + 10, 10 + plain.top + 10), ColorToRGB(clWindow));
  // The lines between cells: black among the fixed ones, the face colour among the others.
  EXPECT_EQ(At(10 + fixed.right, 10 + fixed.top + 10), ColorToRGB(clWindowFrame));
  EXPECT_EQ(At(10 + plain.right, 10 + plain.top + 10), ColorToRGB(clBtnFace));
  // A page down repaints the rows in view, not the ten thousand.
  grid->SetFocus();
  win::PumpMessages();
  drawn = 0;
  Script("key PageDown\nkey PageDown\n");
  EXPECT_LE(drawn, 2 * 25);
  EXPECT_EQ(grid->TopRow(), 7);
  EXPECT_EQ(grid->Row(), 8);
}

TEST(GridStrings, RowsAndColumnsAreStringListsOfTheCells) {
  TStringGrid grid(nullptr);
  classes::TStringList lines;
  lines.Add("a");
  lines.Add("b");
  grid.Rows(2)->Assign(&lines);
  EXPECT_EQ(grid.Cells(0, 2), "a");
  EXPECT_EQ(grid.Cells(1, 2), "b");
  EXPECT_EQ(grid.Cells(2, 2), "");
  EXPECT_EQ(grid.Cols(1)->Get(2), "b");
  classes::TStrings* kept = grid.Rows(2);  // stays usable however many lists are asked for
  for (int i = 0; i < 200; ++i) grid.Cols(i % 5)->Count();
  EXPECT_EQ(kept, grid.Rows(2));
  EXPECT_EQ(kept->Get(1), "b");
  EXPECT_EQ(grid.Cols(1)->Count(), 5);
  EXPECT_THROW(grid.Rows(0)->Insert(0, "x"), EInvalidGridOperation);
  EXPECT_THROW(grid.SetCells(5, 0, "x"), EInvalidGridOperation);
  EXPECT_EQ(grid.Cells(9, 9), "");
  // Cells survive a change of size where they still fit.
  grid.SetColCount(3);
  grid.SetRowCount(8);
  EXPECT_EQ(grid.Cells(1, 2), "b");
  EXPECT_THROW(grid.SetFixedCols(3), EInvalidGridOperation);
}

TEST(GridsFormFile, PublishedPropertiesRoundTrip) {
  const std::string text =
      "object Tabla: TTabla\n"
      "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Tabla'\n  ClientHeight = 300\n  ClientWidth = 400\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Datos: TStringGrid\n    Left = 8\n    Top = 8\n    Width = 320\n    Height = 120\n"
      "    ColCount = 3\n    DefaultColWidth = 80\n    DefaultRowHeight = 18\n    DrawingStyle = gdsClassic\n"
      "    FixedColor = clInfoBk\n    RowCount = 12\n    FixedRows = 2\n"
      "    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goEditing, goTabs]\n"
      "    ScrollBars = ssVertical\n    TabOrder = 0\n    OnDrawCell = DatosDrawCell\n"
      "    ColWidths = (\n      80\n      120\n      80)\n"
      "    RowHeights = (\n      18\n      18\n      30\n      18\n      18\n      18\n      18\n      18\n"
      "      18\n      18\n      18\n      18)\n"
      "  end\n"
      "  object Dibujo: TDrawGrid\n    Left = 8\n    Top = 136\n    Width = 200\n    Height = 100\n"
      "    FixedCols = 0\n    RowCount = 2\n    GridLineWidth = 2\n    TabOrder = 1\n"
      // Sizes set once are stored even when they are the default again.
      "    RowHeights = (\n      24\n      24)\n"
      "  end\n"
      "end\n";
  RegisterStandardClasses();
  classes::TReadOptions options;
  options.Designing = true;
  options.DesignRootClass = &TForm::ClassInfo();  // its handler's name is kept without code
  auto root = classes::LoadComponent(classes::ParseDfm(text), options);
  EXPECT_EQ(classes::WriteComponent(root.get()), text);
  auto* grid = dynamic_cast<TStringGrid*>(root->FindComponent("Datos"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->ColWidths(1), 120);
  EXPECT_EQ(grid->RowHeights(2), 30);
  EXPECT_EQ(grid->FixedRows(), 2);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->TopRow(), 2);
}
