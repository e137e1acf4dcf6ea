// The Additional page's controls on real windows of the headless display, driven by input
// scripts, with their pixels read back where drawing is the point; and form files of them
// read and written back unchanged.
#include <gtest/gtest.h>

#include "classes/Streaming.h"
#include "gdi/Bitmap.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ImgList.h"
#include "vcl/StdReg.h"
#include "vcl/tests/ScriptedForm.h"

using namespace vcl;

namespace {

class Additional : public vcltest::ShownForm {};

// A 4 x 2 PNG with alpha: two opaque red columns, a half-transparent blue one, a clear one.
const char kPngHex[] =
    "89504E470D0A1A0A0000000D49484452000000040000000208060000007FA87D63000000164944415478DA63F8CFC0F01F8481A8"
    "014432A00B0000E8C60CF5599BC5240000000049454E44AE426082";

std::string FromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// A binary value as form files write it: 32 bytes a line, indented by `pad`.
std::string Hex(std::string_view bytes, const std::string& pad) {
  static const char* digits = "0123456789ABCDEF";
  std::string out = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) out += "\n" + pad;
    auto b = static_cast<unsigned char>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out + "}";
}

// Picture.Data of a graphic: its class name, then its bytes.
std::string PictureData(const std::string& className, const std::string& bytes) {
  return std::string(1, static_cast<char>(className.size())) + className + bytes;
}

// A bitmap stored as the class library stores one: its length, then the BMP file.
std::string StoredBitmap(const gdi::Surface& s) {
  std::vector<std::uint8_t> bmp = gdi::EncodeBmp(s);
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(bmp.size() >> (8 * i));
  return out + std::string(bmp.begin(), bmp.end());
}

const std::string kFormHead =
    "object Ficha: TForm\n"
    "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Ficha'\n  ClientHeight = 300\n  ClientWidth = 400\n"
    "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
    "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
    "  PixelsPerInch = 96\n  TextHeight = 13\n";

std::string RoundTrip(const std::string& text) {
  RegisterStandardClasses();
  classes::TReadOptions options;
  options.Designing = true;
  auto root = classes::LoadComponent(classes::ParseDfm(text), options);
  return classes::WriteComponent(root.get());
}

}  // namespace

// ---- TImage ------------------------------------------------------------------------------

TEST_F(Additional, ImageDrawsItsPictureAsPlacedAndBlendsAlpha) {
  const gdi::COLORREF red = gdi::RGB(255, 0, 0), face = ColorToRGB(clBtnFace);
  const std::string png = PictureData("TPngImage", FromHex(kPngHex));
  gdi::Surface checker(4, 4, 0x00FFFF00);  // yellow, with a blue bottom-left corner
  checker.SetPixelAt(0, 3, 0x000000FF);
  checker.SetPixelAt(3, 0, 0x000000FF);
  const std::string bmp = PictureData("TBitmap", StoredBitmap(checker));
  struct Case {
    const char* name;
    const std::string* data;
    int width, height;
    bool stretch, proportional, center, transparent;
    TRect dest;
  } cases[] = {
      {"plain", &png, 20, 20, false, false, false, false, {0, 0, 4, 2}},
      {"stretch", &png, 20, 20, true, false, false, false, {0, 0, 20, 20}},
      {"proportional", &png, 20, 20, true, true, false, false, {0, 0, 20, 10}},
      {"centred", &png, 20, 20, true, true, true, false, {0, 5, 20, 15}},
      {"centred small", &png, 20, 20, false, false, true, false, {8, 9, 12, 11}},
      {"shrunk", &png, 2, 20, false, true, false, false, {0, 0, 2, 1}},
      {"transparent bitmap", &bmp, 20, 20, false, false, false, true, {0, 0, 4, 4}},
  };
  std::vector<TImage*> images;
  int x = 10;
  for (const Case& c : cases) {
    auto* image = new TImage(form_.get());
    image->SetBounds(x, 10, c.width, c.height);
    image->SetParent(form_.get());
    image->Picture()->LoadFromData(*c.data);
    image->SetStretch(c.stretch);
    image->SetProportional(c.proportional);
    image->SetCenter(c.center);
    image->SetTransparent(c.transparent);
    images.push_back(image);
    x += 30;
  }
  Show();
  Keep("images");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TImage* image = images[i];
    EXPECT_EQ(image->DestRect(), c.dest) << c.name;
    if (c.data != &png || c.dest.right - c.dest.left < 4) continue;
    // Across the picture: red, then blue blended half over the face, then the face itself.
    TRect d = c.dest;
    int left = image->Left() + d.left, top = image->Top() + d.top;
    int quarter = std::max((d.right - d.left) / 4, 1);
    EXPECT_EQ(At(left, top), red) << c.name;
    gdi::COLORREF mixed = At(left + 2 * quarter, top);
    EXPECT_NEAR(gdi::GetBValue(mixed), (255 * 128 + gdi::GetBValue(face) * 127) / 255, 2) << c.name;
    EXPECT_EQ(At(left + 3 * quarter, top), face) << c.name;
  }
  // The transparent bitmap leaves its bottom-left colour out: the face shows through.
  TImage* see = images.back();
  EXPECT_EQ(At(see->Left() + 1, see->Top() + 1), gdi::RGB(255, 255, 0));
  EXPECT_EQ(At(see->Left(), see->Top() + 3), face);
  EXPECT_EQ(At(see->Left() + 3, see->Top()), face);
  see->SetTransparent(false);
  win::PumpMessages();
  EXPECT_EQ(At(see->Left(), see->Top() + 3), gdi::RGB(0, 0, 255));
}

TEST_F(Additional, ImageSizesItselfAndAnswersClicks) {
  auto* image = Add<TImage>(form_.get(), 10, 10, 105, 105);
  int clicks = 0;
  image->SetOnClick([&](classes::TObject*) { ++clicks; });
  image->SetAutoSize(true);
  image->Picture()->LoadFromData(PictureData("TPngImage", FromHex(kPngHex)));
  EXPECT_EQ(image->Width(), 4);
  EXPECT_EQ(image->Height(), 2);
  Show();
  Script("click 11 11\nclick 40 40\n");
  EXPECT_EQ(clicks, 1);
  // A graphic that is not decoded is kept and draws nothing.
  image->Picture()->LoadFromData(PictureData("TIcon", "\0\0\1\0"));
  EXPECT_EQ(image->Picture()->GraphicClassName(), "TIcon");
  EXPECT_TRUE(image->Picture()->Pixels().Empty());
  EXPECT_THROW(image->Picture()->LoadFromData(std::string("\x09TPng")), gdi::EInvalidGraphic);
}

TEST(AdditionalFormFile, ImagePicturesComeBackByteForByte) {
  // A bitmap whose file header has bytes that a new encoding would not write (the reserved
  // field), a PNG with alpha, and a graphic that is not decoded at all.
  std::string bmp = StoredBitmap(gdi::Surface(3, 3, 0x00336699));
  bmp[4 + 6] = 'k';
  bmp[4 + 7] = 'w';
  const std::string pad = "      ";
  const std::string text = kFormHead +
      "  object Logo: TImage\n    Left = 8\n    Top = 8\n    Width = 105\n    Height = 105\n"
      "    Center = True\n    Picture.Data = " + Hex(PictureData("TBitmap", bmp), pad) + "\n"
      "    Transparent = True\n  end\n"
      "  object Foto: TImage\n    Left = 120\n    Top = 8\n    Width = 40\n    Height = 20\n"
      "    Picture.Data = " + Hex(PictureData("TPngImage", FromHex(kPngHex)), pad) + "\n"
      "    Proportional = True\n    Stretch = True\n  end\n"
      "  object Icono: TImage\n    Left = 200\n    Top = 8\n    Width = 32\n    Height = 32\n"
      "    AutoSize = True\n    Picture.Data = " + Hex(PictureData("TIcon", std::string("\0\0\1\0\1\0", 6)), pad) + "\n"
      "  end\n"
      "end\n";
  EXPECT_EQ(RoundTrip(text), text);
}

// ---- TImageList --------------------------------------------------------------------------

namespace {

// A 4 x 4 picture of one colour with its mask: a clear 2 x 2 square in the top left corner.
void AddSquare(TCustomImageList& list, gdi::Pixel color) {
  TBitmap image, mask;
  image.Surface() = gdi::Surface(4, 4, color);
  mask.Surface() = gdi::Surface(4, 4, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) mask.Surface().SetPixelAt(x, y, 0x00FFFFFF);
  list.Add(&image, &mask);
}

}  // namespace

TEST_F(Additional, ImageListDrawsPicturesThroughTheirMask) {
  auto* list = new TImageList(form_.get());
  list->SetWidth(4);
  list->SetHeight(4);
  AddSquare(*list, 0x00FF0000);
  AddSquare(*list, 0x0000FF00);
  EXPECT_EQ(list->Count(), 2);
  // The stream written is one another list reads back to the same pictures.
  TImageList copy(nullptr);
  copy.ReadData(list->WriteData());
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Width(), 4);
  auto* box = Add<TPaintBox>(form_.get(), 10, 10, 40, 20);
  box->SetOnPaint([&](classes::TObject*) {
    copy.Draw(box->Canvas(), 0, 0, 0);
    copy.Draw(box->Canvas(), 10, 0, 1);
    copy.Draw(box->Canvas(), 20, 0, 1, false);
    copy.Draw(box->Canvas(), 30, 0, 7);  // nothing
  });
  Show();
  Keep("imagelist");
  const gdi::COLORREF face = ColorToRGB(clBtnFace);
  EXPECT_EQ(At(10 + 3, 10 + 3), gdi::RGB(255, 0, 0));
  EXPECT_EQ(At(10 + 0, 10 + 0), face);  // the mask leaves the corner out
  EXPECT_EQ(At(10 + 13, 10 + 3), gdi::RGB(0, 255, 0));
  // Disabled: greyed in the system's shadow colour, not its own.
  EXPECT_NE(At(10 + 23, 10 + 3), gdi::RGB(0, 255, 0));
  EXPECT_EQ(At(10 + 33, 10 + 3), face);
  list->Delete(0);
  EXPECT_EQ(list->Count(), 1);
  TBitmap first;
  list->GetBitmap(0, &first);
  EXPECT_EQ(first.Surface().PixelAt(3, 3), 0x0000FF00u);
  EXPECT_THROW(copy.ReadData("IL\1\1"), gdi::EInvalidGraphic);
}

TEST(AdditionalFormFile, ImageListStreamComesBackByteForByte) {
  // Written by another writer: its own flags and capacity, 24-bit strips.
  std::string stream = "IL";
  for (unsigned v : {0x0101u, 2u, 8u, 4u, 4u, 4u, 0xFFFFu, 0xFFFFu, 0x00FFu, 0xFFFFu, 0xFFFFu, 0xFFFFu, 0xFFFFu}) {
    stream += static_cast<char>(v & 0xFF);
    stream += static_cast<char>(v >> 8);
  }
  for (gdi::Pixel fill : {0x00123456u, 0x00000000u}) {
    std::vector<std::uint8_t> bmp = gdi::EncodeBmp(gdi::Surface(16, 8, fill));
    stream.append(bmp.begin(), bmp.end());
  }
  const std::string text = kFormHead +
      "  object Iconos: TImageList\n    Height = 4\n    Width = 4\n    Left = 16\n    Top = 16\n"
      "    Bitmap = " + Hex(stream, "      ") + "\n  end\n"
      "  object Vacia: TImageList\n    Left = 48\n    Top = 16\n  end\n"
      "end\n";
  EXPECT_EQ(RoundTrip(text), text);
}

// ---- TScrollBox --------------------------------------------------------------------------

TEST_F(Additional, ScrollBoxScrollsItsChildrenWithItsBars) {
  auto* box = Add<TScrollBox>(form_.get(), 10, 10, 120, 80);
  auto* near = Add<TButton>(box, 10, 10, 60, 25);
  auto* far = Add<TButton>(box, 10, 150, 60, 25);
  Show();
  // Only the vertical bar: the children reach down, not across.
  EXPECT_EQ(box->ClientWidth(), 120 - 4 - 16);
  EXPECT_EQ(box->ClientHeight(), 80 - 4);
  // Its down arrow scrolls by the bar's Increment; the children move up.
  Script("click " + std::to_string(10 + 120 - 2 - 8) + " " + std::to_string(10 + 80 - 2 - 8) + "\n");
  EXPECT_EQ(box->VertScrollBar()->Position(), 8);
  EXPECT_EQ(near->Top(), 2);
  EXPECT_EQ(far->Top(), 142);
  // Bringing a child into view, and a position set by the program.
  box->ScrollInView(far);
  EXPECT_EQ(far->Top() + far->Height(), 2 + 76);
  box->VertScrollBar()->SetPosition(0);
  EXPECT_EQ(near->Top(), 10);
  // Without AutoScroll the range is the bar's own.
  box->SetAutoScroll(false);
  box->VertScrollBar()->SetRange(0);
  EXPECT_EQ(box->ClientWidth(), 120 - 4);
}

TEST(AdditionalFormFile, ScrollBoxKeepsItsScrolledChildren) {
  const std::string text = kFormHead +
      "  object Caja: TScrollBox\n    Left = 8\n    Top = 8\n    Width = 185\n    Height = 100\n"
      "    HorzScrollBar.Visible = False\n    VertScrollBar.Position = 40\n    BorderStyle = bsNone\n"
      "    TabOrder = 0\n"
      "    object Abajo: TButton\n      Left = 8\n      Top = 160\n      Width = 75\n      Height = 25\n"
      "      Caption = 'Abajo'\n      TabOrder = 0\n    end\n"
      "  end\n"
      "end\n";
  EXPECT_EQ(RoundTrip(text), text);
}

// ---- TSplitter ---------------------------------------------------------------------------

TEST_F(Additional, SplitterDragResizesItsNeighbourWithinMinSize) {
  auto* left = Add<TPanel>(form_.get(), 0, 0, 100, 240);
  left->SetAlign(alLeft);
  auto* splitter = Add<TSplitter>(form_.get(), 100, 0, 3, 240);
  auto* rest = Add<TPanel>(form_.get(), 103, 0, 200, 240);
  rest->SetAlign(alClient);
  int moved = 0;
  splitter->SetOnMoved([&](classes::TObject*) { ++moved; });
  Show();
  ASSERT_EQ(splitter->FindControl(), left);
  struct Case {
    TResizeStyle style;
    int from, to, width, duringDrag;
  } cases[] = {
      {rsPattern, 101, 151, 150, 100},  // resized once released
      {rsUpdate, 151, 121, 120, 120},   // resized while dragged
      {rsPattern, 121, 20, 30, 120},    // not below MinSize
      {rsPattern, 31, 5, 0, 30},        // far below it: snapped closed
      {rsPattern, 1, 319, 320 - 3 - 30, 0},  // the rest keeps MinSize
  };
  int expectedMoves = 0;
  for (const Case& c : cases) {
    splitter->SetResizeStyle(c.style);
    Script("down " + std::to_string(c.from) + " 50\nmove " + std::to_string(c.to) + " 50\n");
    EXPECT_EQ(left->Width(), c.duringDrag) << c.from << "->" << c.to;
    Script("up " + std::to_string(c.to) + " 50\n");
    EXPECT_EQ(left->Width(), c.width) << c.from << "->" << c.to;
    EXPECT_EQ(splitter->Left(), c.width);
    EXPECT_EQ(rest->Left(), c.width + 3);
    EXPECT_EQ(moved, ++expectedMoves);
  }
}

TEST(AdditionalFormFile, SplitterRoundTrip) {
  const std::string text = kFormHead +
      "  object Arriba: TPanel\n    Left = 0\n    Top = 0\n    Width = 400\n    Height = 80\n    Align = alTop\n"
      "    TabOrder = 0\n  end\n"
      "  object Barra: TSplitter\n    Left = 0\n    Top = 80\n    Width = 400\n    Height = 4\n    Cursor = crVSplit\n"
      "    Align = alTop\n    AutoSnap = False\n    Beveled = True\n    MinSize = 50\n    ResizeStyle = rsUpdate\n"
      "  end\n"
      "end\n";
  EXPECT_EQ(RoundTrip(text), text);
}
