// kwdesign and the form files users bring: tab orders as written, data modules, binary files,
// classes and properties that no loaded package knows, and the structure of any file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gdi/Gdi.h"
#include "kwdesign_run.h"

namespace fs = std::filesystem;

namespace {
using kwdesign_run::kBin;

using kwdesign_run::Kwdesign;
using kwdesign_run::Result;

// The header of a dialog as the writer gives it, so that whole files compare byte for byte.
const std::string kHeader =
    "object Prueba: TPrueba\n  Left = 100\n  Top = 100\n  BorderStyle = bsDialog\n  Caption = 'Prueba'\n"
    "  ClientHeight = 160\n  ClientWidth = 300\n  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n"
    "  Font.Color = clWindowText\n  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n"
    "  OldCreateOrder = False\n  PixelsPerInch = 96\n  TextHeight = 13\n";

std::string Button(const std::string& name, int tabOrder) {
  return "  object " + name + ": TButton\n    Left = 8\n    Top = 8\n    Width = 75\n    Height = 25\n" +
         "    Caption = '" + name + "'\n    TabOrder = " + std::to_string(tabOrder) + "\n  end\n";
}

class FormFilesTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kwdesign_ff_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The pixels `kwdesign render` draws of a form file with `text`.
  std::vector<gdi::COLORREF> Rendered(const std::string& text) {
    std::string png = (dir_ / "rendered.png").string();
    Result r = Kwdesign("render " + Write("rendered.dfm", text) + " " + png);
    EXPECT_EQ(r.status, 0) << r.err;
    gdi::Surface s = gdi::LoadPngFile(png);
    std::vector<gdi::COLORREF> pixels;
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) pixels.push_back(s.ColorAt(x, y));
    return pixels;
  }
  fs::path dir_;
};
}  // namespace

TEST_F(FormFilesTool, TabOrdersReadAsTheFileSaysThem) {
  for (const std::vector<int>& orders : {std::vector<int>{2, 1, 0}, {2, 3, 1, 0}, {0, 1, 2}, {1, 0, 3, 2}}) {
    std::string form = kHeader;
    for (std::size_t i = 0; i < orders.size(); ++i) form += Button("B" + std::to_string(i), orders[i]);
    form += "end\n";
    Result cat = Kwdesign("cat " + Write("tabs.dfm", form));
    ASSERT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.out, form);
    Result again = Kwdesign("cat " + Write("again.dfm", cat.out));
    EXPECT_EQ(again.out, cat.out);
  }
}

TEST_F(FormFilesTool, ADataModuleReadsBackAsADataModule) {
  const std::string module =
      "object Datos: TDatos\n  OldCreateOrder = False\n  Left = 200\n  Top = 120\n  Height = 150\n"
      "  Width = 215\n  object Reloj: TTimer\n    Left = 24\n    Top = 16\n  end\nend\n";
  Result first = Kwdesign("cat " + Write("datos.dfm", module));
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, module);
  Result second = Kwdesign("cat " + Write("datos2.dfm", first.out));
  EXPECT_EQ(second.out, module);
  // A newer designer's resolution is kept, and still no form properties appear.
  std::string withPpi = module;
  withPpi.replace(withPpi.find("  object Reloj"), 0, "  PixelsPerInch = 120\n");
  Result ppi = Kwdesign("cat " + Write("ppi.dfm", withPpi));
  EXPECT_EQ(ppi.out, withPpi);
}

namespace {
// A form with what no package registers: a vendor grid (a control: it has a size) holding a
// known label and a non-visual level, a non-visual vendor component with binary data and a
// collection, an unknown property and a reference to another module's component.
const std::string kVendorForm =
    kHeader +
    "  object Grid: TVendorGrid\n    Left = 20\n    Top = 30\n    Width = 100\n"
    "    Height = 50\n    Options.Sorting = True\n    OnDraw = GridDraw\n"
    "    object Titulo: TLabel [0]\n      Left = 4\n      Top = 4\n      Width = 40\n"
    "      Height = 13\n      Caption = #1048#1084#1103\n    end\n"
    "    object Level: TVendorLevel\n      View = Grid\n    end\n  end\n"
    "  object Ok: TButton\n    Left = 8\n    Top = 120\n    Width = 75\n    Height = 25\n"
    "    Caption = 'Ok'\n    TabOrder = 1\n    Glyph.Style = gsFlat\n    Action = Other.Accion\n"
    "  end\n"
    "  object Pics: TVendorImages\n    Left = 200\n    Top = 8\n    Bitmap = {0102030405}\n"
    "    Items = <\n      item\n        Kind = ikBig\n      end>\n  end\n"
    "end\n";
}  // namespace

TEST_F(FormFilesTool, UnknownClassesAndPropertiesAreKeptAsWritten) {
  std::string form = Write("vendor.dfm", kVendorForm);
  Result cat = Kwdesign("cat " + form);
  ASSERT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, kVendorForm);
  // One line per unknown class, with its place.
  for (const char* line : {"vendor.dfm:17:3: class TVendorGrid is not registered; kept as written\n",
                           "vendor.dfm:31:5: class TVendorLevel is not registered; kept as written\n",
                           "vendor.dfm:45:3: class TVendorImages is not registered; kept as written\n"})
    EXPECT_NE(cat.err.find(line), std::string::npos) << cat.err;
  EXPECT_EQ(std::count(cat.err.begin(), cat.err.end(), '\n'), 3) << cat.err;

  Result strict = Kwdesign("cat --strict " + form);
  EXPECT_EQ(strict.status, 1);
  EXPECT_TRUE(strict.out.empty());
  EXPECT_NE(strict.err.find("vendor.dfm:17:3: Class TVendorGrid not found"), std::string::npos) << strict.err;
  Result run = Kwdesign("run " + form, "KW_DISPLAY=headless KW_INPUT=/dev/null");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Class TVendorGrid not found"), std::string::npos) << run.err;

  // An inherited component of an unknown class lists only what differs from its ancestor's;
  // it keeps its place among the controls.
  const std::string diffs = kHeader + Button("Uno", 0) +
                            "  inherited Raro: TBotonRaro\n    Left = 95\n    TabOrder = 1\n  end\n" +
                            Button("Dos", 2) + "end\n";
  EXPECT_EQ(Kwdesign("cat " + Write("diffs.dfm", diffs)).out, diffs);

  // The structure, without any package.
  Result tree = Kwdesign("tree " + form);
  ASSERT_EQ(tree.status, 0) << tree.err;
  EXPECT_EQ(tree.out,
            "Prueba: TPrueba\n  Grid: TVendorGrid\n    Titulo: TLabel [0]\n    Level: TVendorLevel\n"
            "  Ok: TButton\n  Pics: TVendorImages\n");
  Result inherited = Kwdesign("tree " + Write("inh.dfm",
                                              "inherited F: TF\n  inline Fr: TFr [1]\n"
                                              "    inherited B: TButton\n    end\n  end\nend\n"));
  EXPECT_EQ(inherited.out, "F: TF inherited\n  Fr: TFr [1] inline\n    B: TButton inherited\n");
}

// What real form files carry comes back from `cat` as it was, and a second pass is the same.
TEST_F(FormFilesTool, WhatRealFormsCarryComesBackUnchanged) {
  const std::string cases[] = {
      // An empty collection; a button aligned to the bottom, with its alignment where
      // designers write it and the client panel sized around it; named colours; a value that
      // another version of a class has, kept as written.
      kHeader +
          "  object Estado: TStatusBar\n    Left = 0\n    Top = 141\n    Width = 300\n    Height = 19\n"
          "    Panels = <>\n  end\n"
          "  object Abajo: TButton\n    Left = 0\n    Top = 116\n    Width = 300\n    Height = 25\n    Align = "
          "alBottom\n"
          "    Caption = 'Abajo'\n    TabOrder = 1\n  end\n"
          "  object Resto: TPanel\n    Left = 0\n    Top = 0\n    Width = 300\n    Height = 116\n    Align = alClient\n"
          "    Color = clMoneyGreen\n    TabOrder = 2\n  end\n"
          "  object Notas: TMemo\n    Left = 8\n    Top = 8\n    Width = 100\n    Height = 50\n    TabOrder = 0\n"
          "    ScrollBars = ssAutoVertical\n  end\n"
          "end\n",
      // An inherited form read without its ancestor: a known control inside an unknown
      // inherited one stays there, and an aligned control keeps its bounds and tab order
      // (the container's size is the ancestor's, which is not at hand).
      "inherited Hija: THija\n  Caption = 'Hija'\n  inherited Fondo: TPanel\n"
      "    inherited Titulo: TVendorPanel\n      Caption = 'T'#237'tulo'\n    end\n"
      "    inherited Botones: TVendorPanel\n      inherited Divisor: TPanel\n        Visible = False\n      end\n    "
      "end\n"
      "    object Arbol: TTreeView\n      Left = 5\n      Top = 51\n      Width = 195\n      Height = 354\n"
      "      Align = alLeft\n      TabOrder = 2\n    end\n  end\nend\n",
      // A form's icon and a font it says it takes from its parent.
      "object Icono: TIcono\n  Left = 0\n  Top = 0\n  Caption = 'Icono'\n  ClientHeight = 50\n  ClientWidth = 80\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n  Font.Height = -12\n"
      "  Font.Name = 'Segoe UI'\n  Font.Style = []\n  ParentFont = True\n"
      "  Icon.Data = {0000010001001010100000000000280100001600}\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 15\nend\n",
      // What older and newer designers store on the standard controls: the 3-D look, margins,
      // padding, bevels, styles, list groups, an action on a tool button, zoom, and the events
      // of the mouse wheel, of entering and leaving, of custom drawing and of editing.
      "object Viejo: TViejo\n  Left = 0\n  Top = 0\n  Margins.Left = 5\n  Margins.Top = 5\n"
      "  Caption = 'Viejo'\n  ClientHeight = 400\n  ClientWidth = 500\n  Color = clBtnFace\n"
      "  Ctl3D = False\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n"
      "  OldCreateOrder = False\n  OnCanResize = FormCanResize\n  OnMouseEnter = FormMouseEnter\n"
      "  OnMouseWheel = FormMouseWheel\n  OnMouseWheelDown = FormMouseWheelDown\n"
      "  OnMouseWheelUp = FormMouseWheelUp\n  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Titulo: TLabel\n    AlignWithMargins = True\n    Left = 3\n    Top = 3\n"
      "    Width = 30\n    Height = 13\n    Margins.Left = 0\n    Caption = 'Titulo'\n"
      "    StyleElements = [seFont]\n    OnMouseEnter = TituloMouseEnter\n"
      "    OnMouseLeave = TituloMouseLeave\n  end\n  object Numero: TEdit\n    Left = 8\n    Top = 20\n"
      "    Width = 41\n    Height = 21\n    BevelKind = bkFlat\n    Ctl3D = False\n"
      "    NumbersOnly = True\n    ParentCtl3D = False\n    TabOrder = 0\n    Text = '0'\n  end\n"
      "  object Ctl3DLeido: TMemo\n    Left = 8\n    Top = 44\n    Width = 100\n    Height = 40\n"
      "    Ctl3D = True\n    TabOrder = 1\n  end\n  object Aceptar: TButton\n    Left = 60\n"
      "    Top = 20\n    Width = 75\n    Height = 25\n    Margins.Right = 8\n    Caption = 'Aceptar'\n"
      "    DoubleBuffered = True\n    TabOrder = 2\n    OnContextPopup = AceptarContextPopup\n  end\n"
      "  object Fondo: TPanel\n    Left = 140\n    Top = 20\n    Width = 100\n    Height = 60\n"
      "    Padding.Left = 4\n    ParentBackground = False\n    TabOrder = 3\n"
      "    StyleElements = [seClient, seBorder]\n    OnCanResize = FondoCanResize\n  end\n"
      "  object Lista: TListView\n    Left = 8\n    Top = 90\n    Width = 250\n    Height = 100\n"
      "    Columns = <>\n    Groups = <\n      item\n        Header = 'File'\n        GroupID = 0\n"
      "        State = [lgsNormal, lgsSelected]\n        HeaderAlign = taLeftJustify\n"
      "        FooterAlign = taLeftJustify\n        TitleImage = -1\n      end\n      item\n"
      "        Header = 'Database'\n        GroupID = 1\n        State = [lgsNormal]\n"
      "        HeaderAlign = taCenter\n        FooterAlign = taLeftJustify\n        TitleImage = 2\n"
      "      end>\n    HotTrack = True\n    OwnerData = True\n    GroupView = True\n    TabOrder = 4\n"
      "    ViewStyle = vsReport\n    OnCustomDrawItem = ListaCustomDrawItem\n    OnData = ListaData\n"
      "    OnKeyPress = ListaKeyPress\n  end\n  object Arbol: TTreeView\n    Left = 260\n    Top = 90\n"
      "    Width = 120\n    Height = 100\n    BevelInner = bvNone\n    MultiSelect = True\n"
      "    MultiSelectStyle = [msControlSelect, msShiftSelect]\n    TabOrder = 5\n"
      "    OnAdvancedCustomDrawItem = ArbolAdvancedCustomDrawItem\n    OnEdited = ArbolEdited\n"
      "    OnEditing = ArbolEditing\n    OnGetImageIndex = ArbolGetImageIndex\n"
      "    OnGetSelectedIndex = ArbolGetSelectedIndex\n  end\n  object Hojas: TPageControl\n"
      "    Left = 8\n    Top = 200\n    Width = 200\n    Height = 80\n    OwnerDraw = True\n"
      "    TabOrder = 6\n    OnDrawTab = HojasDrawTab\n  end\n  object Caja: TScrollBox\n"
      "    Left = 220\n    Top = 200\n    Width = 100\n    Height = 80\n    BevelInner = bvNone\n"
      "    TabOrder = 7\n    OnMouseWheelDown = CajaMouseWheelDown\n"
      "    OnMouseWheelUp = CajaMouseWheelUp\n  end\n  object Rejilla: TStringGrid\n    Left = 330\n"
      "    Top = 200\n    Width = 150\n    Height = 80\n    TabOrder = 8\n"
      "    OnContextPopup = RejillaContextPopup\n    OnGetEditMask = RejillaGetEditMask\n"
      "    OnKeyUp = RejillaKeyUp\n  end\n  object Texto: TRichEdit\n    Left = 8\n    Top = 290\n"
      "    Width = 200\n    Height = 60\n    TabOrder = 9\n    Zoom = 150\n  end\n"
      "  object Barra: TToolBar\n    Left = 0\n    Top = 0\n    Width = 500\n    Height = 29\n"
      "    Caption = 'Barra'\n    TabOrder = 10\n    OnMouseActivate = BarraMouseActivate\n"
      "    object Boton: TToolButton\n      Left = 0\n      Top = 0\n      Action = Abrir\n    end\n"
      "  end\n  object Acciones: TActionList\n    Left = 400\n    Top = 8\n    object Abrir: TAction\n"
      "      Caption = 'Abrir'\n    end\n  end\nend\n",
  };
  int n = 0;
  for (const std::string& text : cases) {
    std::string path = Write("real" + std::to_string(n++) + ".dfm", text);
    Result cat = Kwdesign("cat " + path);
    ASSERT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.out, text);
  }
  // These use only known classes and properties.
  for (int known : {2, 3}) {
    Result strict = Kwdesign("cat --strict " + (dir_ / ("real" + std::to_string(known) + ".dfm")).string());
    EXPECT_EQ(strict.status, 0) << strict.err;
    EXPECT_EQ(strict.out, cases[known]);
  }
}

// A caption outside Windows-1252 is drawn as its own characters, not as the '?' of its
// Windows-1252 image.
TEST_F(FormFilesTool, ACaptionIsDrawnAsItsFileWroteIt) {
  auto render = [&](const std::string& caption) {
    return Rendered("object Etiqueta: TLabel\n  Left = 0\n  Top = 0\n  Width = 80\n  Height = 16\n  Caption = " +
                    caption + "\nend\n");
  };
  EXPECT_NE(render("#1048#1084#1103' '#8594' '#9207"), render("'??? ? ?'"));
  EXPECT_EQ(render("'Ma'#241'ana'"), render("'Ma'#241'ana'"));
}

// The same for the captions of a form's buttons, boxes and tabs, and its title.
TEST_F(FormFilesTool, ControlsShowTheirCaptionsAsTheFileWroteThem) {
  auto render = [&](const std::string& caption) {
    std::string form = "object Ventana: TForm\n  Caption = " + caption +
                       "\n  ClientWidth = 240\n  ClientHeight = 120\n"
                       "  object Boton: TButton\n    Left = 4\n    Top = 4\n    Width = 100\n    Height = 25\n"
                       "    Caption = " +
                       caption +
                       "\n  end\n"
                       "  object Grupo: TGroupBox\n    Left = 4\n    Top = 36\n    Width = 110\n    Height = 60\n"
                       "    Caption = " +
                       caption +
                       "\n"
                       "    object Casilla: TCheckBox\n      Left = 4\n      Top = 20\n      Width = 100\n"
                       "      Height = 17\n      Caption = " +
                       caption +
                       "\n    end\n  end\n"
                       "  object Paginas: TPageControl\n    Left = 120\n    Top = 4\n    Width = 110\n    Height = 90\n"
                       "    ActivePage = Hoja\n    object Hoja: TTabSheet\n      Caption = " +
                       caption + "\n    end\n  end\nend\n";
    return Rendered(form);
  };
  std::vector<gdi::COLORREF> wide = render("#1048#1084#1103#8594"), image = render("#63#63#63#63");
  ASSERT_EQ(wide.size(), image.size());
  EXPECT_TRUE(wide != image);
}

TEST_F(FormFilesTool, AnUnknownControlRendersAsABoxOfItsStoredSize) {
  std::string with = (dir_ / "with.png").string(), without = (dir_ / "without.png").string();
  ASSERT_EQ(Kwdesign("render " + Write("v.dfm", kVendorForm) + " " + with).status, 0);
  std::string bare = kVendorForm;
  std::size_t from = bare.find("  object Grid:"), to = bare.find("  object Ok:");
  bare.erase(from, to - from);
  ASSERT_EQ(Kwdesign("render " + Write("b.dfm", bare) + " " + without).status, 0);
  gdi::Surface a = gdi::LoadPngFile(with), b = gdi::LoadPngFile(without);
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  // What the stand-in adds is exactly its stored bounds, framed.
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.PixelAt(x, y) != b.PixelAt(x, y)) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
      }
  EXPECT_EQ(right - left + 1, 100);
  EXPECT_EQ(bottom - top + 1, 50);
  EXPECT_EQ(a.ColorAt(left + 50, top), gdi::RGB(128, 128, 128));
  EXPECT_EQ(a.ColorAt(left + 50, bottom), gdi::RGB(128, 128, 128));
}

TEST_F(FormFilesTool, BinaryFilesConvertBothWaysAndReadAsText) {
  std::string text = Write("v.dfm", kVendorForm);
  std::string binary = (dir_ / "v.bin").string(), back = (dir_ / "back.dfm").string();
  ASSERT_EQ(Kwdesign("convert " + text + " " + binary).status, 0);
  EXPECT_EQ(Read(binary).substr(0, 4), "TPF0");
  ASSERT_EQ(Kwdesign("convert " + binary + " " + back).status, 0);
  EXPECT_EQ(Read(back), kVendorForm);
  std::string again = (dir_ / "again.bin").string();
  ASSERT_EQ(Kwdesign("convert " + back + " " + again + " --binary").status, 0);
  EXPECT_EQ(Read(again), Read(binary));
  // cat and tree take either format.
  Result cat = Kwdesign("cat " + binary);
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, kVendorForm);
  EXPECT_EQ(Kwdesign("tree " + binary).out, Kwdesign("tree " + text).out);
  // A damaged binary file names itself and the offset.
  std::string bytes = Read(binary);
  Result broken = Kwdesign("cat " + Write("broken.bin", bytes.substr(0, bytes.size() / 2)));
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("broken.bin:0:"), std::string::npos) << broken.err;
  EXPECT_EQ(Kwdesign("convert " + text).status, 2);
}

namespace {
// A dialog as the class library's designers save it: the form properties of newer designers,
// a frame embedded inline, margins, padding, touch and style settings, and the bounds and
// client sizes the designer noted.
const std::string kDesignerForm =
    "object Principal: TPrincipal\n"
    "  Left = 192\n"
    "  Top = 114\n"
    "  AlphaBlend = True\n"
    "  AlphaBlendValue = 230\n"
    "  BorderStyle = bsDialog\n"
    "  Caption = 'Principal'\n"
    "  ClientHeight = 300\n"
    "  ClientWidth = 400\n"
    "  Color = clBtnFace\n"
    "  DefaultMonitor = dmMainForm\n"
    "  DoubleBuffered = True\n"
    "  Font.Charset = DEFAULT_CHARSET\n"
    "  Font.Color = clWindowText\n"
    "  Font.Height = -11\n"
    "  Font.Name = 'Tahoma'\n"
    "  Font.Style = []\n"
    "  FormStyle = fsStayOnTop\n"
    "  HelpType = htKeyword\n"
    "  HelpKeyword = 'principal'\n"
    "  HelpContext = 120\n"
    "  HorzScrollBar.Visible = False\n"
    "  KeyPreview = True\n"
    "  Padding.Left = 4\n"
    "  Menu = Menu1\n"
    "  OldCreateOrder = False\n"
    "  PopupMode = pmAuto\n"
    "  Position = poScreenCenter\n"
    "  ScreenSnap = True\n"
    "  SnapBuffer = 6\n"
    "  Touch.InteractiveGestures = [igPan]\n"
    "  VertScrollBar.Range = 500\n"
    "  VertScrollBar.Tracking = True\n"
    "  WindowState = wsMaximized\n"
    "  StyleElements = [seFont, seClient]\n"
    "  OnActivate = FormActivate\n"
    "  OnAfterMonitorDpiChanged = FormAfterMonitorDpiChanged\n"
    "  OnBeforeMonitorDpiChanged = FormBeforeMonitorDpiChanged\n"
    "  OnCloseQuery = FormCloseQuery\n"
    "  OnDeactivate = FormDeactivate\n"
    "  OnKeyUp = FormKeyUp\n"
    "  OnResize = FormResize\n"
    "  ExplicitWidth = 416\n"
    "  ExplicitHeight = 339\n"
    "  PixelsPerInch = 96\n"
    "  TextHeight = 13\n"
    "  object Barra: TPanel\n"
    "    Left = 0\n"
    "    Top = 0\n"
    "    Width = 400\n"
    "    Height = 41\n"
    "    Align = alTop\n"
    "    TabOrder = 0\n"
    "    ExplicitWidth = 392\n"
    "    DesignSize = (\n"
    "      400\n"
    "      41)\n"
    "    object Aceptar: TButton\n"
    "      Left = 310\n"
    "      Top = 8\n"
    "      Width = 75\n"
    "      Height = 25\n"
    "      Anchors = [akTop, akRight]\n"
    "      Caption = 'Aceptar'\n"
    "      TabOrder = 0\n"
    "      ExplicitLeft = 302\n"
    "    end\n"
    "  end\n"
    "  inline Marco: TFrame\n"
    "    AlignWithMargins = True\n"
    "    Left = 3\n"
    "    Top = 44\n"
    "    Width = 394\n"
    "    Height = 253\n"
    "    Align = alClient\n"
    "    DoubleBuffered = True\n"
    "    Padding.Top = 2\n"
    "    ParentBackground = False\n"
    "    ParentDoubleBuffered = False\n"
    "    TabOrder = 1\n"
    "    Touch.ParentTabletOptions = False\n"
    "    Touch.TabletOptions = [toPressAndHold, toFlicks]\n"
    "    StyleElements = [seClient]\n"
    "    ExplicitHeight = 180\n"
    "  end\n"
    "  object Menu1: TPopupMenu\n"
    "    Left = 16\n"
    "    Top = 260\n"
    "  end\n"
    "end\n";

}  // namespace

TEST_F(FormFilesTool, FormsAndFramesKeepWhatTheirDesignersStore) {
  Result cat = Kwdesign("cat --strict " + Write("principal.dfm", kDesignerForm));
  ASSERT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, kDesignerForm);
  // A sizeable form keeps the size its file gives: the client size of newer designers, the
  // outer size of older ones.
  const std::string font =
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n  Font.Height = -11\n"
      "  Font.Name = 'Tahoma'\n  Font.Style = []\n  OldCreateOrder = False\n  PixelsPerInch = 96\n  TextHeight = "
      "13\nend\n";
  for (const char* size : {"  ClientHeight = 247\n  ClientWidth = 480\n", "  Width = 488\n  Height = 274\n"}) {
    std::string sizeable = "object F: TF\n  Left = 0\n  Top = 0\n" + std::string(size[2] == 'W' ? size : "") +
                           "  Caption = 'F'\n" + std::string(size[2] == 'C' ? size : "") + font;
    EXPECT_EQ(Kwdesign("cat --strict " + Write("sizeable.dfm", sizeable)).out, sizeable);
  }
  // A frame's own file reads as a frame, and an embedded frame of a class no package has keeps
  // what its file says of it and of the components it inherits.
  const std::string frame =
      "object MarcoDatos: TMarcoDatos\n  Left = 0\n  Top = 0\n  Width = 320\n  Height = 240\n  TabOrder = 0\n"
      "  object Nombre: TEdit\n    Left = 8\n    Top = 8\n    Width = 121\n    Height = 21\n    TabOrder = 0\n"
      "  end\nend\n";
  Result own = Kwdesign("cat --strict " + Write("marco.dfm", frame));
  EXPECT_EQ(own.out, frame) << own.err;
  std::string host = kHeader +
                     "  inline Datos: TMarcoDatos\n    Left = 8\n    Top = 8\n    TabOrder = 0\n    ExplicitLeft = 4\n"
                     "    inherited Nombre: TEdit\n      Width = 200\n      ExplicitWidth = 121\n    end\n  end\nend\n";
  Result embedded = Kwdesign("cat " + Write("host.dfm", host));
  EXPECT_EQ(embedded.out, host) << embedded.err;
  EXPECT_NE(embedded.err.find("class TMarcoDatos is not registered"), std::string::npos) << embedded.err;
}

TEST_F(FormFilesTool, AnInheritedFormMergesWithItsAncestorWhenItIsAtHand) {
  const std::string base = kHeader +
                           "  object Ok: TButton\n    Left = 8\n    Top = 8\n    Width = 75\n    Height = 25\n"
                           "    Caption = 'Ok'\n    TabOrder = 0\n  end\n  object Nota: TLabel\n    Left = 8\n"
                           "    Top = 40\n    Width = 30\n    Height = 13\n    Caption = 'Nota'\n  end\nend\n";
  const std::string child =
      "inherited Hija: THija\n  Caption = 'Hija'\n  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  inherited Ok: TButton\n    Left = 100\n  end\n"
      "  object Extra: TLabel [1]\n    Left = 8\n    Top = 60\n    Width = 30\n    Height = 13\n"
      "    Caption = 'Extra'\n  end\nend\n";
  fs::create_directories(dir_ / "beside");
  fs::create_directories(dir_ / "alone");
  std::ofstream(dir_ / "beside" / "base.dfm") << base;
  std::ofstream(dir_ / "beside" / "hija.dfm") << child;
  std::ofstream(dir_ / "alone" / "hija.dfm") << child;
  std::ofstream(dir_ / "alone" / "copia.dfm") << child;  // the same class: not an ancestor
  std::ofstream(dir_ / "base_elsewhere.dfm") << base;
  std::string beside = (dir_ / "beside" / "hija.dfm").string(), alone = (dir_ / "alone" / "hija.dfm").string();
  // Written back as it was, whether merged or read on its own.
  for (const std::string& args :
       {beside, alone, "--ancestor " + (dir_ / "base_elsewhere.dfm").string() + " " + alone}) {
    Result cat = Kwdesign("cat " + args);
    EXPECT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.out, child) << args;
  }
  // Merged, the inherited button has its ancestor's caption and the ancestor's label is there.
  auto props = [&](const std::string& args) { return Kwdesign("props " + args).out; };
  EXPECT_NE(props(beside + " Ok").find("Caption\tOk\n"), std::string::npos);
  EXPECT_NE(props(beside + " Ok").find("Left\t100\n"), std::string::npos);
  EXPECT_NE(props(beside + " Nota").find("Caption\tNota\n"), std::string::npos);
  EXPECT_NE(props("--ancestor " + (dir_ / "base_elsewhere.dfm").string() + " " + alone + " Nota").find("Nota"),
            std::string::npos);
  // Alone, the button is read on its own and the label is not there.
  EXPECT_NE(props(alone + " Ok").find("Left\t100\n"), std::string::npos);
  EXPECT_EQ(Kwdesign("props " + alone + " Nota").status, 1);
}
