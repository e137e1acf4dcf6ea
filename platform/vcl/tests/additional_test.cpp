// The Additional page's controls on real windows of the headless display, driven by input
// scripts, with their pixels read back where drawing is the point; and form files of them
// read and written back unchanged.
#include <gtest/gtest.h>

#include <set>

#include "classes/Streaming.h"
#include "gdi/Bitmap.h"
#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ImgList.h"
#include "vcl/Mask.h"
#include "vcl/StdReg.h"
#include "vcl/tests/ScriptedForm.h"

using namespace vcl;

namespace {

// Exercises controls in two ways. Tests on the Additional fixture put controls on form_, call
// Show(), send mouse and key scripts through Script(), then compare properties and the pixels that
// At() reads in form coordinates. Where a control changes after Show(), win::PumpMessages() runs
// before its pixels are read, so that the repaint has happened. The AdditionalFormFile tests build
// a form text, mostly on kFormHead, and RoundTrip parses, loads and writes it again; the result
// must equal the input character for character. The helpers between them build the binary values,
// pictures and image lists that both kinds use.
class Additional : public vcltest::ShownForm {};

// A 4 x 2 PNG with alpha: two opaque red columns, a half-transparent blue one, a clear one.
const char kPngHex[] =
    "89504E470D0A1A0A0000000D49484452000000040000000208060000007FA87D63000000164944415478DA63F8CFC0F01F8481A8"
    "014432A00B0000E8C60CF5599BC5240000000049454E44AE426082";

// Each pair of digits becomes one byte, so "89" gives the byte 0x89. An odd last digit is dropped,
// empty input gives an empty string, and std::stoi throws if a pair does not start with a hex
// digit.
std::string FromHex(std::string_view hex) {
  std::string out;
  // Testing i + 1 against the size, rather than i against size() - 1, keeps an empty string from
  // wrapping the unsigned arithmetic round to a huge bound.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// A binary value as form files write it: 32 bytes a line, indented by `pad`.
std::string Hex(std::string_view bytes, const std::string& pad) {
  // Upper case matters, because the result is compared as text with what the form writer produces.
  static const char* digits = "0123456789ABCDEF";
  std::string out = "{";
  bool multiLine = bytes.size() >= 32;  // shorter data stays on the property's line
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The break comes before bytes 0, 32, 64 and so on. A value of 40 bytes therefore leaves "{"
    // alone on the property's line, then has a line of 64 digits and one of 16, with "}" straight
    // after the last digit.
    if (multiLine && i % 32 == 0) out += "\n" + pad;
    // Where char is signed, a byte such as 0x89 would be negative and b >> 4 would index before
    // the table. As unsigned it splits into 8 and 9.
    auto b = static_cast<unsigned char>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out + "}";
}

// Picture.Data of a graphic: its class name, then its bytes.
std::string PictureData(const std::string& className, const std::string& bytes) {
  // The length is a single byte, so a class name can have at most 255 characters. "TBitmap" gives
  // 7 and "TPngImage" gives 9 in front of the name.
  return std::string(1, static_cast<char>(className.size())) + className + bytes;
}

// A bitmap stored as the class library stores one: its length, then the BMP file.
std::string StoredBitmap(const gdi::Surface& s) {
  std::vector<std::uint8_t> bmp = gdi::EncodeBmp(s);
  std::string out(4, '\0');
  // The length goes out low byte first, whatever the machine's own byte order: 310, which is
  // 0x136, becomes 36 01 00 00. It counts the BMP file only, not these four bytes.
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(bmp.size() >> (8 * i));
  return out + std::string(bmp.begin(), bmp.end());
}

// The form object is left open here, so a text built on this must end with its own "end\n" after
// any child objects. The properties stand in the order the writer gives them, since a different
// order would fail the comparison.
const std::string kFormHead =
    "object Ficha: TForm\n"
    "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Ficha'\n  ClientHeight = 300\n  ClientWidth = 400\n"
    "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
    "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
    "  PixelsPerInch = 96\n  TextHeight = 13\n";

// The classes are registered first, because the loader has to turn names such as TImage into
// objects. No window is shown on this path. The component tree lives only until the return, and
// the caller gets just the text.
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
  // clBtnFace is a system colour, not an RGB value, so it is resolved here before it can be
  // compared with pixels read back.
  const gdi::COLORREF red = gdi::RGB(255, 0, 0), face = ColorToRGB(clBtnFace);
  const std::string png = PictureData("TPngImage", FromHex(kPngHex));
  // Surface pixels are 0x00RRGGBB, while the colours At() returns are COLORREFs with red in the
  // low byte. That is why pixels are written as hex constants and expectations as gdi::RGB(); the
  // two cannot be swapped.
  gdi::Surface checker(4, 4, 0x00FFFF00);  // yellow, with a blue bottom-left corner
  checker.SetPixelAt(0, 3, 0x000000FF);
  // A second blue pixel, away from the corner, shows that transparency drops every pixel of the
  // corner's colour and not just the corner itself.
  checker.SetPixelAt(3, 0, 0x000000FF);
  const std::string bmp = PictureData("TBitmap", StoredBitmap(checker));
  // dest is relative to the image control. The 4 x 2 picture in a 20 x 20 control grows five times
  // to 20 x 10 when proportional, and centring moves it down (20 - 10) / 2 = 5. Unstretched and
  // centred it starts at (20 - 4) / 2 = 8 and (20 - 2) / 2 = 9. In a control 2 wide, proportional
  // alone halves it to 2 x 1.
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
    // The form is the owner, so nothing here deletes the images. The vector only keeps them in the
    // order of the cases.
    auto* image = new TImage(form_.get());
    image->SetBounds(x, 10, c.width, c.height);
    image->SetParent(form_.get());
    image->Picture()->LoadFromData(*c.data);
    image->SetStretch(c.stretch);
    image->SetProportional(c.proportional);
    image->SetCenter(c.center);
    image->SetTransparent(c.transparent);
    images.push_back(image);
    // Controls are at most 20 wide, so a step of 30 leaves 10 pixels of bare form between them and
    // no picture covers its neighbour.
    x += 30;
  }
  Show();
  Keep("images");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TImage* image = images[i];
    EXPECT_EQ(image->DestRect(), c.dest) << c.name;
    // The colour checks need all four source columns on screen. The shrunk PNG is only 2 wide, and
    // the bitmap has other colours and is checked after the loop.
    if (c.data != &png || c.dest.right - c.dest.left < 4) continue;
    // Across the picture: red, then blue blended half over the face, then the face itself.
    TRect d = c.dest;
    int left = image->Left() + d.left, top = image->Top() + d.top;
    // This is the width one source column takes on screen: 20 / 4 = 5 when stretched, 1 at natural
    // size. Columns 0 and 1 are red, 2 is the half-transparent blue and 3 is clear, hence the
    // offsets of 2 and 3 quarters below.
    int quarter = std::max((d.right - d.left) / 4, 1);
    EXPECT_EQ(At(left, top), red) << c.name;
    gdi::COLORREF mixed = At(left + 2 * quarter, top);
    // The blue pixel has alpha 128, so 128 parts of 255 come from the picture and 127 from the
    // face. If the face's blue were 240 this would be (32640 + 30480) / 255 = 247. The tolerance
    // of 2 allows for other ways of rounding.
    const int blended = (255 * 128 + gdi::GetBValue(face) * 127) / 255;
    EXPECT_NEAR(gdi::GetBValue(mixed), blended, 2) << c.name;
    EXPECT_EQ(At(left + 3 * quarter, top), face) << c.name;
  }
  // The transparent bitmap leaves its bottom-left colour out: the face shows through.
  TImage* see = images.back();
  // images.back() is the bitmap only because that case is last in the table, so a new case has to
  // go before it.
  EXPECT_EQ(At(see->Left() + 1, see->Top() + 1), gdi::RGB(255, 255, 0));
  EXPECT_EQ(At(see->Left(), see->Top() + 3), face);
  EXPECT_EQ(At(see->Left() + 3, see->Top()), face);
  see->SetTransparent(false);
  // Setting the property does not by itself put new pixels in the window. The repaint happens
  // while messages are handled.
  win::PumpMessages();
  EXPECT_EQ(At(see->Left(), see->Top() + 3), gdi::RGB(0, 0, 255));
}

TEST_F(Additional, ImageSizesItselfAndAnswersClicks) {
  auto* image = Add<TImage>(form_.get(), 10, 10, 105, 105);
  int clicks = 0;
  image->SetOnClick([&](classes::TObject*) { ++clicks; });
  // AutoSize is on before the picture is loaded, so loading has to shrink the control from 105 x
  // 105 to 4 x 2.
  image->SetAutoSize(true);
  image->Picture()->LoadFromData(PictureData("TPngImage", FromHex(kPngHex)));
  EXPECT_EQ(image->Width(), 4);
  EXPECT_EQ(image->Height(), 2);
  Show();
  // At 4 x 2 the control covers x 10 to 13 and y 10 to 11. The point 11, 11 hits it, while 40, 40
  // lies inside the old bounds but outside the new ones, so just one click is counted.
  Script("click 11 11\nclick 40 40\n");
  EXPECT_EQ(clicks, 1);
  // A graphic that is not decoded is kept and draws nothing.
  image->Picture()->LoadFromData(PictureData("TIcon", std::string("\0\0\1\0", 4)));
  EXPECT_EQ(image->Picture()->GraphicClassName(), "TIcon");
  EXPECT_TRUE(image->Picture()->Pixels().Empty());
  // The first byte promises a class name of 9 characters but only 4 follow, so the data must be
  // refused rather than read past its end.
  EXPECT_THROW(image->Picture()->LoadFromData(std::string("\x09TPng")), gdi::EInvalidGraphic);
  // Drawn on as a bitmap, the picture shows what was drawn and is stored as a bitmap.
  TBitmap* bitmap = image->Picture()->Bitmap();
  // The picture held a TIcon until Bitmap() was called, so from here on it has to be a bitmap. Its
  // size is set before FillRect, since there is nothing to paint on until then, and 4 x 2 keeps
  // the point 11, 11 inside the control.
  bitmap->SetWidth(4);
  bitmap->SetHeight(2);
  bitmap->Canvas()->Brush()->SetColor(clLime);
  bitmap->Canvas()->FillRect({0, 0, 4, 2});
  image->Invalidate();
  win::PumpMessages();
  EXPECT_EQ(At(11, 11), gdi::RGB(0, 255, 0));
  // Eight characters are the length byte and the seven of "TBitmap". The \x07 escape ends at the
  // T, which is not a hex digit.
  EXPECT_EQ(image->Picture()->Data().substr(0, 8), std::string("\x07TBitmap"));
}

TEST(AdditionalFormFile, ImagePicturesComeBackByteForByte) {
  // A bitmap whose file header has bytes that a new encoding would not write (the reserved
  // field), a PNG with alpha, and a graphic that is not decoded at all.
  std::string bmp = StoredBitmap(gdi::Surface(3, 3, 0x00336699));
  // The first 4 skips the length that StoredBitmap puts in front. The 6 skips the BMP header's two
  // signature bytes and four size bytes.
  bmp[4 + 6] = 'k';
  bmp[4 + 7] = 'w';
  // Six spaces is one level deeper than the four that indent a property of an object directly on
  // the form. Hex data has to line up exactly for the text to match.
  const std::string pad = "      ";
  // Both layouts of binary data occur. The icon's value is 1 + 5 + 6 = 12 bytes and stays on its
  // property's line, while the bitmap and the PNG are longer than 32 bytes and are broken into
  // lines.
  const std::string text = kFormHead +
                           "  object Logo: TImage\n    Left = 8\n    Top = 8\n    Width = 105\n    Height = 105\n"
                           "    Center = True\n    Picture.Data = " +
                           Hex(PictureData("TBitmap", bmp), pad) +
                           "\n"
                           "    Transparent = True\n  end\n"
                           "  object Foto: TImage\n    Left = 120\n    Top = 8\n    Width = 40\n    Height = 20\n"
                           "    Picture.Data = " +
                           Hex(PictureData("TPngImage", FromHex(kPngHex)), pad) +
                           "\n"
                           "    Proportional = True\n    Stretch = True\n  end\n"
                           "  object Icono: TImage\n    Left = 200\n    Top = 8\n    Width = 32\n    Height = 32\n"
                           "    AutoSize = True\n    Picture.Data = " +
                           Hex(PictureData("TIcon", std::string("\0\0\1\0\1\0", 6)), pad) +
                           "\n"
                           "  end\n"
                           "end\n";
  EXPECT_EQ(RoundTrip(text), text);
}

// ---- TImageList --------------------------------------------------------------------------

namespace {

// A 4 x 4 picture of one colour with its mask: a clear 2 x 2 square in the top left corner.
void AddSquare(TCustomImageList& list, gdi::Pixel color) {
  // Both bitmaps have the size of one picture, so the list passed in must already have Width and
  // Height 4. A bitmap that is several pictures wide adds several, as the 32 x 16 strips in later
  // tests show.
  TBitmap image, mask;
  image.Surface() = gdi::Surface(4, 4, color);
  // Black in the mask means the picture is drawn and white means what lies behind shows through.
  // The mask starts out wholly opaque, and then its corner is cleared.
  mask.Surface() = gdi::Surface(4, 4, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) mask.Surface().SetPixelAt(x, y, 0x00FFFFFF);
  list.Add(&image, &mask);
}

}  // namespace

TEST_F(Additional, ImageListDrawsPicturesThroughTheirMask) {
  auto* list = new TImageList(form_.get());
  // The size is set while the list is still empty, so that each 4 x 4 bitmap counts as one
  // picture.
  list->SetWidth(4);
  list->SetHeight(4);
  AddSquare(*list, 0x00FF0000);
  AddSquare(*list, 0x0000FF00);
  EXPECT_EQ(list->Count(), 2);
  // The stream written is one another list reads back to the same pictures.
  TImageList copy(nullptr);
  // Drawing is done from the copy, so the pixel checks below test the written stream as well as
  // the drawing. Colours and masks both have to survive the trip.
  copy.ReadData(list->WriteData());
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Width(), 4);
  auto* box = Add<TPaintBox>(form_.get(), 10, 10, 40, 20);
  // Each Draw starts 10 pixels after the last, which leaves gaps of 6. Index 7 is beyond the two
  // pictures and must draw nothing rather than fail.
  box->SetOnPaint([&](classes::TObject*) {
    copy.Draw(box->Canvas(), 0, 0, 0);
    copy.Draw(box->Canvas(), 10, 0, 1);
    copy.Draw(box->Canvas(), 20, 0, 1, false);
    copy.Draw(box->Canvas(), 30, 0, 7);  // nothing
  });
  Show();
  Keep("imagelist");
  const gdi::COLORREF face = ColorToRGB(clBtnFace);
  // The offsets 3, 13, 23 and 33 are the last column of each 4-wide place, and row 3 is the last
  // row. These points lie outside the masked 2 x 2 corner, so they show the picture's own colour.
  EXPECT_EQ(At(10 + 3, 10 + 3), gdi::RGB(255, 0, 0));
  EXPECT_EQ(At(10 + 0, 10 + 0), face);  // the mask leaves the corner out
  EXPECT_EQ(At(10 + 13, 10 + 3), gdi::RGB(0, 255, 0));
  // Disabled: greyed in the system's shadow colour, not its own.
  EXPECT_NE(At(10 + 23, 10 + 3), gdi::RGB(0, 255, 0));
  EXPECT_EQ(At(10 + 33, 10 + 3), face);
  // The deletion moves the second picture down to index 0, so the bitmap fetched from there must
  // be green. The copy is a separate list and is not touched.
  list->Delete(0);
  EXPECT_EQ(list->Count(), 1);
  TBitmap first;
  list->GetBitmap(0, &first);
  EXPECT_EQ(first.Surface().PixelAt(3, 3), 0x0000FF00u);
  // The data breaks off two bytes after its "IL" signature, so reading must throw instead of
  // giving an empty list.
  EXPECT_THROW(copy.ReadData("IL\1\1"), gdi::EInvalidGraphic);
}

TEST(AdditionalFormFile, ImageListStreamComesBackByteForByte) {
  // Written by another writer: its own flags and capacity, 24-bit strips.
  std::string stream = "IL";
  // The 13 values are written as 16-bit words, low byte first, so 0x00FF becomes FF 00. With the
  // two letters in front that makes 28 bytes before the first bitmap.
  for (unsigned v : {0x0101u, 2u, 8u, 4u, 4u, 4u, 0xFFFFu, 0xFFFFu, 0x00FFu, 0xFFFFu, 0xFFFFu, 0xFFFFu, 0xFFFFu}) {
    stream += static_cast<char>(v & 0xFF);
    stream += static_cast<char>(v >> 8);
  }
  // The picture strip comes first and the mask strip second. Each is 16 x 8, which has room for
  // eight 4 x 4 pictures although the list holds just two. The black mask leaves nothing out.
  for (gdi::Pixel fill : {0x00123456u, 0x00000000u}) {
    std::vector<std::uint8_t> bmp = gdi::EncodeBmp(gdi::Surface(16, 8, fill));
    stream.append(bmp.begin(), bmp.end());
  }
  // The second list is empty and has its default size, so the writer must add no Bitmap, Height or
  // Width to it.
  const std::string text = kFormHead +
                           "  object Iconos: TImageList\n    Height = 4\n    Width = 4\n    Left = 16\n    Top = 16\n"
                           "    Bitmap = " +
                           Hex(stream, "      ") +
                           "\n  end\n"
                           "  object Vacia: TImageList\n    Left = 48\n    Top = 16\n  end\n"
                           "end\n";
  EXPECT_EQ(RoundTrip(text), text);
}

// ---- TScrollBox --------------------------------------------------------------------------

TEST_F(Additional, ScrollBoxScrollsItsChildrenWithItsBars) {
  // The second button ends at 150 + 25 = 175, well below the box's 80, while both buttons end at x
  // = 70. That calls for a vertical bar and no horizontal one.
  auto* box = Add<TScrollBox>(form_.get(), 10, 10, 120, 80);
  auto* near = Add<TButton>(box, 10, 10, 60, 25);
  auto* far = Add<TButton>(box, 10, 150, 60, 25);
  Show();
  // Only the vertical bar: the children reach down, not across.
  EXPECT_EQ(box->ClientWidth(), 120 - 4 - 16);
  // The border takes 2 pixels on each side, and the bar takes 16 more from the width only. That
  // leaves 100 x 76 for the children.
  EXPECT_EQ(box->ClientHeight(), 80 - 4);
  // Its down arrow scrolls by the bar's Increment; the children move up.
  Script("click " + std::to_string(10 + 120 - 2 - 8) + " " + std::to_string(10 + 80 - 2 - 8) + "\n");
  // The click fell at 120, 80, the centre of the 16-pixel arrow just inside the border. A child's
  // Top counts from the visible area, so after scrolling by 8 the buttons stand at 10 - 8 = 2 and
  // 150 - 8 = 142.
  EXPECT_EQ(box->VertScrollBar()->Position(), 8);
  EXPECT_EQ(near->Top(), 2);
  EXPECT_EQ(far->Top(), 142);
  // Bringing a child into view, and a position set by the program.
  box->ScrollInView(far);
  EXPECT_EQ(far->Top() + far->Height(), 2 + 76);
  box->VertScrollBar()->SetPosition(0);
  // Back at position 0 the child has its designed Top again, so the scrolling steps left no drift.
  EXPECT_EQ(near->Top(), 10);
  // Without AutoScroll the range is the bar's own.
  box->SetAutoScroll(false);
  // With the range no longer worked out from the children, 0 means there is nothing to scroll. The
  // bar goes and its 16 pixels return to the client width.
  box->VertScrollBar()->SetRange(0);
  EXPECT_EQ(box->ClientWidth(), 120 - 4);
}

TEST(AdditionalFormFile, ScrollBoxKeepsItsScrolledChildren) {
  // The box is stored scrolled by 40 with a child at Top = 160. If loading shifted the child
  // again, or writing undid the shift, the file would come back with 120 or 200.
  const std::string text =
      kFormHead +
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
  // The splitter touches the left panel's edge at x = 100. Its neighbour is found by position, so
  // a gap here could leave it with nothing to resize.
  auto* splitter = Add<TSplitter>(form_.get(), 100, 0, 3, 240);
  auto* rest = Add<TPanel>(form_.get(), 103, 0, 200, 240);
  rest->SetAlign(alClient);
  int moved = 0;
  splitter->SetOnMoved([&](classes::TObject*) { ++moved; });
  Show();
  // Every drag below depends on this neighbour, so a wrong one ends the test instead of producing
  // a row of misleading failures.
  ASSERT_EQ(splitter->FindControl(), left);
  // The cases form a chain: each from is one pixel into the splitter where the previous drag left
  // it, so they cannot be reordered. Moving 101 to 151 turns 100 into 150. Then 121 to 20 would
  // give 19 and stops at 30, but 31 to 5 would give 4 and closes the panel. The last would reach
  // 318 and stops at 320 - 3 - 30 = 287.
  struct Case {
    TResizeStyle style;
    int from, to, width, duringDrag;
  } cases[] = {
      {rsPattern, 101, 151, 150, 100},       // resized once released
      {rsUpdate, 151, 121, 120, 120},        // resized while dragged
      {rsPattern, 121, 20, 30, 120},         // not below MinSize
      {rsPattern, 31, 5, 0, 30},             // far below it: snapped closed
      {rsPattern, 1, 319, 320 - 3 - 30, 0},  // the rest keeps MinSize
  };
  int expectedMoves = 0;
  for (const Case& c : cases) {
    splitter->SetResizeStyle(c.style);
    // The button stays down at the end of this script, so the state in the middle of the drag can
    // be checked before the up is sent.
    Script("down " + std::to_string(c.from) + " 50\nmove " + std::to_string(c.to) + " 50\n");
    EXPECT_EQ(left->Width(), c.duringDrag) << c.from << "->" << c.to;
    // Only rsPattern draws a bar, since rsUpdate moves the panel itself. The case that ends at
    // width 0 is left out.
    if (c.style == rsPattern && c.width > 0) {
      // The bar shows inverted where the splitter will go, over the rest of the form.
      gdi::COLORREF face = ColorToRGB(clBtnFace);
      // The point is the middle column of the 3-pixel bar. XOR with white inverts each colour
      // channel, which is how the bar stands out from the face behind it.
      EXPECT_EQ(At(c.width + 1, 120), face ^ 0x00FFFFFF) << c.from << "->" << c.to;
    }
    Script("up " + std::to_string(c.to) + " 50\n");
    EXPECT_EQ(left->Width(), c.width) << c.from << "->" << c.to;
    EXPECT_NE(At(c.width + 3 + 20, 120), ColorToRGB(clBtnFace) ^ 0x00FFFFFF);  // the bar is gone
    EXPECT_EQ(splitter->Left(), c.width);
    EXPECT_EQ(rest->Left(), c.width + 3);
    // One drag gives one OnMoved, also with rsUpdate, where the width already changed while the
    // button was down.
    EXPECT_EQ(moved, ++expectedMoves);
  }
}

TEST(AdditionalFormFile, SplitterRoundTrip) {
  // Two controls share alTop, so their order counts: Barra's Top of 80 is just Arriba's height.
  // Stacked the other way round, Barra would be written with Top = 0.
  const std::string text =
      kFormHead +
      "  object Arriba: TPanel\n    Left = 0\n    Top = 0\n    Width = 400\n    Height = 80\n    Align = alTop\n"
      "    TabOrder = 0\n  end\n"
      "  object Barra: TSplitter\n    Left = 0\n    Top = 80\n    Width = 400\n    Height = 4\n    Cursor = crVSplit\n"
      "    Align = alTop\n    AutoSnap = False\n    Beveled = True\n    MinSize = 50\n    ResizeStyle = rsUpdate\n"
      "  end\n"
      "end\n";
  EXPECT_EQ(RoundTrip(text), text);
}

// What newer designers write, and what files written by hand or by older tools hold, reads
// and writes back unchanged.
TEST(AdditionalFormFile, FilesOfNewerDesignersComeBackUnchanged) {
  // The text is changed in a copy, so kFormHead stays as it is for the other cases. 18 is the
  // length of "PixelsPerInch = 96". If that wording ever left the head, find would return npos and
  // replace would throw.
  auto withResolution = [](const std::string& dpi) {
    std::string head = kFormHead;
    head.replace(head.find("PixelsPerInch = 96"), 18, "PixelsPerInch = " + dpi);
    return head;
  };
  // The numbers in the splitter case fix the stacking: Pie takes the bottom 21 of 300 and starts
  // at 279, Abajo takes 3 more and starts at 276, and Resto begins at 120 + 3 = 123. Any other
  // order would move them. The empty Text lines and the floats' trailing zeros must also be
  // written back, though a plain writer might drop them.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty edit texts",
       kFormHead +
           "  object Nombre: TLabeledEdit\n    Left = 80\n    Top = 24\n    Width = 137\n    Height = 21\n"
           "    EditLabel.Width = 48\n    EditLabel.Height = 13\n    EditLabel.Caption = 'Nombre'\n    TabOrder = 0\n"
           "    Text = ''\n  end\n"
           "  object Clave: TEdit\n    Left = 80\n    Top = 56\n    Width = 121\n    Height = 21\n    TabOrder = 1\n"
           "    Text = ''\n  end\n"
           "end\n"},
      // Aligned controls stack by where they stand, not by the order the file lists them in.
      {"splitters listed before their neighbours",
       kFormHead +
           "  object Barra: TSplitter\n    Left = 120\n    Top = 0\n    Height = 276\n    Cursor = crHSplit\n  end\n"
           "  object Abajo: TSplitter\n    Left = 0\n    Top = 276\n    Width = 400\n    Height = 3\n    Cursor = "
           "crVSplit\n"
           "    Align = alBottom\n  end\n"
           "  object Arbol: TTreeView\n    Left = 0\n    Top = 0\n    Width = 120\n    Height = 276\n    Align = "
           "alLeft\n"
           "    Indent = 19\n    TabOrder = 0\n  end\n"
           "  object Pie: TPanel\n    Left = 0\n    Top = 279\n    Width = 400\n    Height = 21\n    Align = alBottom\n"
           "    TabOrder = 2\n  end\n"
           "  object Resto: TPanel\n    Left = 123\n    Top = 0\n    Width = 277\n    Height = 276\n    Align = "
           "alClient\n"
           "    TabOrder = 1\n  end\n"
           "end\n"},
      {"floats spelled out in full",
       kFormHead + "  object Dia: TDateTimePicker\n    Left = 8\n    Top = 8\n    Width = 186\n    Height = 21\n"
                   "    Date = 44967.000000000000000000\n    Time = 0.482455219906114500\n    TabOrder = 0\n  end\n"
                   "end\n"},
      {"a form designed at 144 pixels per inch", withResolution("144") + "end\n"},
      // The newest designers write neither.
      {"no OldCreateOrder, no PixelsPerInch",
       "object Ficha: TForm\n  Left = 0\n  Top = 0\n  Caption = 'Ficha'\n  ClientHeight = 300\n  ClientWidth = 400\n"
       "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n  Font.Height = -12\n"
       "  Font.Name = 'Segoe UI'\n  Font.Style = []\n  TextHeight = 15\nend\n"},
  };
  // The name of the case is printed with a failure, and the other texts are still tried.
  for (const Case& c : cases) EXPECT_EQ(RoundTrip(c.text), c.text) << c.what;
}

// ---- TMaskEdit ---------------------------------------------------------------------------

TEST_F(Additional, MaskEditTakesOnlyWhatItsMaskAllows) {
  auto* date = Add<TMaskEdit>(form_.get(), 10, 10, 120, 21);
  // Three parts are separated by semicolons: the mask, whether Text keeps the literal characters,
  // and the character shown for a blank. A 9 is an optional digit and a 0 a required one. With 1
  // in the middle the slashes stay in Text, where blanks become spaces.
  date->SetEditMask("!99/99/0000;1;_");
  auto* code = Add<TMaskEdit>(form_.get(), 10, 40, 120, 21);
  // The > makes letters upper case, L is a required letter, and the 0 in the middle part leaves
  // the dash out of Text. So the edit shows AB-123 while Text is AB123.
  code->SetEditMask(">LL-000;0;*");
  Show();
  EXPECT_EQ(date->EditText(), "__/__/____");
  EXPECT_EQ(date->Text(), "  /  /    ");
  date->SetFocus();
  win::PumpMessages();
  // Each script goes on from the text, caret and focus the previous one left, so the order is
  // fixed. After "12" the caret passes the slash by itself, so "312026" fills the day and the
  // year. Backspace and Delete blank a place without pulling later characters along. The Tab in
  // the last script moves the focus to the second edit.
  struct Case {
    TMaskEdit* edit;
    const char* script;
    const char* editText;
    const char* text;
  } cases[] = {
      {date, "type 12\n", "12/__/____", "12/  /    "},
      {date, "type x\n", "12/__/____", "12/  /    "},  // not a digit: refused
      {date, "type 312026\n", "12/31/2026", "12/31/2026"},
      {date, "key Backspace\n", "12/31/202_", "12/31/202 "},
      {date, "key Home\nkey Delete\n", "_2/31/202_", " 2/31/202 "},
      {code, "key Tab\ntype ab12c3\n", "AB-123", "AB123"},  // upper case; the letter refused among digits
  };
  for (const Case& c : cases) {
    Script(c.script);
    EXPECT_EQ(c.edit->EditText(), c.editText) << c.script;
    EXPECT_EQ(c.edit->Text(), c.text) << c.script;
  }
  EXPECT_NO_THROW(code->ValidateEdit());
  // The date now reads _2/31/202_. The blank in front stands under a 9 and is allowed; the one at
  // the end stands under a 0 and makes the check throw.
  EXPECT_THROW(date->ValidateEdit(), EDBEditError);  // the year's last digit must be there
  // Text set by the program is laid out by the mask.
  date->SetText("01/02/2003");
  EXPECT_EQ(date->EditText(), "01/02/2003");
  code->SetText("xy987");
  // The value came without its dash and in lower case. The mask adds the one and corrects the
  // other, just as it does for typing.
  EXPECT_EQ(code->EditText(), "XY-987");
}

// ---- TLabeledEdit / TButtonedEdit --------------------------------------------------------

TEST_F(Additional, LabeledEditPlacesItsLabelAndItsAcceleratorFocusesIt) {
  // This edit only takes the focus away, so that Alt+N has something to change.
  auto* other = Add<TEdit>(form_.get(), 10, 100, 100, 21);
  auto* edit = Add<TLabeledEdit>(form_.get(), 80, 40, 120, 21);
  edit->EditLabel()->SetCaption("&Nombre");
  Show();
  other->SetFocus();
  win::PumpMessages();
  TBoundLabel* label = edit->EditLabel();
  // The edit is 120 x 21 at 80, 40. Above and below, the label shares its left edge and keeps the
  // spacing vertically. At the sides it is centred on the edit's height, and on the right it
  // starts at 80 + 120 + 2 = 202. The label's own size depends on the font, so it is read rather
  // than written out.
  struct Case {
    TLabelPosition position;
    int spacing, left, top;
  } cases[] = {
      {lpAbove, 3, 80, 40 - label->Height() - 3},
      {lpBelow, 3, 80, 40 + 21 + 3},
      {lpLeft, 5, 80 - label->Width() - 5, 40 + (21 - label->Height()) / 2},
      {lpRight, 2, 80 + 120 + 2, 40 + (21 - label->Height()) / 2},
  };
  for (const Case& c : cases) {
    edit->SetLabelSpacing(c.spacing);
    edit->SetLabelPosition(c.position);
    EXPECT_EQ(label->Left(), c.left) << int(c.position);
    EXPECT_EQ(label->Top(), c.top) << int(c.position);
  }
  edit->SetTop(60);  // the label moves with the edit
  // The loop ended with lpRight, so the centring rule for the sides still applies, now from a top
  // of 60.
  EXPECT_EQ(label->Top(), 60 + (21 - label->Height()) / 2);
  Script("key Alt+N\n");
  EXPECT_TRUE(edit->Focused());
  edit->SetVisible(false);
  EXPECT_FALSE(label->Visible());
}

TEST_F(Additional, ButtonedEditDrawsItsButtonsAndTellsTheirClicks) {
  auto* images = new TImageList(form_.get());
  TBitmap red;
  red.Surface() = gdi::Surface(16, 16, 0x00FF0000);
  // No mask is given, so the whole square is drawn.
  images->Add(&red, nullptr);
  auto* edit = Add<TButtonedEdit>(form_.get(), 10, 10, 150, 24);
  edit->SetImages(images);
  edit->RightButton()->SetImageIndex(0);
  // A picture alone does not bring up a button. The left one is never made visible, so its
  // rectangle must be empty.
  edit->RightButton()->SetVisible(true);
  std::vector<std::string> clicks;
  edit->SetOnRightButtonClick([&](classes::TObject*) { clicks.push_back("right"); });
  edit->SetOnLeftButtonClick([&](classes::TObject*) { clicks.push_back("left"); });
  Show();
  Keep("buttonededit");
  TRect right = edit->ButtonRect(true);
  EXPECT_TRUE(gdi::IsRectEmpty(edit->ButtonRect(false)));
  // ButtonRect counts from the edit's corner, so the edit's own 10, 10 is added to get form
  // coordinates.
  int cx = 10 + (right.left + right.right) / 2, cy = 10 + (right.top + right.bottom) / 2;
  EXPECT_EQ(At(cx, cy), gdi::RGB(255, 0, 0));
  // The second click lands in the text part of the edit and must not be reported for either
  // button.
  Script("click " + std::to_string(cx) + " " + std::to_string(cy) + "\nclick 30 20\n");
  EXPECT_EQ(clicks, std::vector<std::string>{"right"});
  // The image list going away leaves the buttons without pictures.
  delete images;
  // The form owns the list but the test deletes it early. The edit has to forget its pointer, or
  // the next repaint would use a freed object.
  EXPECT_EQ(edit->Images(), nullptr);
  win::PumpMessages();
  EXPECT_NE(At(cx, cy), gdi::RGB(255, 0, 0));
}

// ---- TLinkLabel --------------------------------------------------------------------------

TEST_F(Additional, LinkLabelDrawsLinksAndTellsWhichWasClicked) {
  auto* label = Add<TLinkLabel>(form_.get(), 10, 10, 10, 10);
  // One link has an href and the other an id. The handler gets that attribute's value, not the
  // visible words, and the type says which of the two it was.
  label->SetCaption("Visite <a href=\"http://example.org/\">la web</a> o <a id=\"ayuda\">la ayuda</a>.");
  std::vector<std::string> links;
  label->SetOnLinkClick([&](classes::TObject*, const AnsiString& link, TSysLinkType type) {
    links.push_back(link + (type == sltID ? " (id)" : " (url)"));
  });
  Show();
  Keep("linklabel");
  EXPECT_EQ(label->ShownText(), "Visite la web o la ayuda.");
  // The code below asks for link 1, so the test stops here if there are fewer than two.
  ASSERT_EQ(label->LinkCount(), 2);
  EXPECT_GE(label->Width(), label->LinkRect(1).right);  // AutoSize fits the text
  // Link text is drawn in the link colour (its underline at least), plain text never.
  auto inks = [&](TRect r) {
    // Three extra rows below the rectangle take in the underline. It is drawn in the pure link
    // colour, whereas smoothed letters might not have a single pixel of exactly that colour.
    for (int y = r.top; y < r.bottom + 3; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (At(10 + x, 10 + y) == ColorToRGB(TColor(0x00CC6600))) return true;
    return false;
  };
  EXPECT_TRUE(inks(label->LinkRect(0)));
  EXPECT_FALSE(inks({0, 0, label->LinkRect(0).left, label->LinkRect(0).bottom}));
  TRect second = label->LinkRect(1), first = label->LinkRect(0);
  // The middle click, at x = 12, hits the plain word in front of the first link and must add
  // nothing to the list. The other two go in reverse order, so a handler that always named the
  // first link would be caught.
  Script("click " + std::to_string(10 + second.left + 3) + " 15\nclick 12 15\nclick " +
         std::to_string(10 + first.left + 3) + " 15\n");
  EXPECT_EQ(links, (std::vector<std::string>{"ayuda (id)", "http://example.org/ (url)"}));
  // A caption without links, and a stray '<', are plain text.
  label->SetCaption("a < b");
  EXPECT_EQ(label->LinkCount(), 0);
  EXPECT_EQ(label->ShownText(), "a < b");
}

// ---- TColorBox ---------------------------------------------------------------------------

TEST_F(Additional, ColorBoxListsColoursAndSelectsThem) {
  auto* box = Add<TColorBox>(form_.get(), 10, 10, 145, 22);
  std::vector<TColor> chosen;
  box->SetOnSelect([&](classes::TObject*) { chosen.push_back(box->Selected()); });
  Show();
  // The default style lists 16 standard colours, 4 extended ones and 25 system colours.
  EXPECT_EQ(box->Items()->Count(), 16 + 4 + 25);
  EXPECT_EQ(box->Selected(), clBlack);
  EXPECT_EQ(box->ItemIndex(), 0);
  box->SetSelected(clRed);
  EXPECT_EQ(box->ColorNames(box->ItemIndex()), "clRed");
  box->SetFocus();
  Script("key Down\n");
  EXPECT_EQ(box->Selected(), clLime);
  // Only the Down key is recorded. SetSelected(clRed) ran with the handler already attached, so
  // choosing from the program raises no event.
  EXPECT_EQ(chosen, std::vector<TColor>{clLime});
  // Pretty names and the custom entry, which takes a colour the lists do not have.
  box->SetStyle({cbStandardColors, cbExtendedColors, cbCustomColor, cbPrettyNames});
  // The custom entry takes index 0 and pushes the others down by one: the 16 standard colours are
  // at 1 to 16 and the first extended one is at 17.
  EXPECT_EQ(box->ColorNames(0), "Custom...");
  EXPECT_EQ(box->ColorNames(1), "Black");
  EXPECT_EQ(box->ColorNames(17), "Money Green");
  // The selection follows the colour and not the index, which changed when the list was rebuilt.
  EXPECT_EQ(box->Selected(), clLime);
  box->SetSelected(TColor(0x123456));
  EXPECT_EQ(box->ItemIndex(), 0);
  EXPECT_EQ(box->Selected(), TColor(0x123456));
  // Without the custom entry such a colour selects nothing.
  box->SetStyle({cbStandardColors});
  box->SetSelected(TColor(0x654321));
  // The selection must be empty here, not left on the entry chosen before.
  EXPECT_EQ(box->ItemIndex(), -1);
}

TEST(AdditionalFormFile, EditsLinkLabelAndColorBoxRoundTrip) {
  // The buttoned edit names Iconos, which is declared last, so the reference can only be settled
  // once the whole form has been read. The link label has AutoSize off, since fitting its text
  // would change the stored Width of 100.
  const std::string text =
      kFormHead +
      "  object Usuario: TLabeledEdit\n    Left = 80\n    Top = 24\n    Width = 137\n    Height = 21\n"
      "    EditLabel.Width = 48\n    EditLabel.Height = 13\n    EditLabel.Caption = 'Usuario'\n"
      "    LabelPosition = lpLeft\n    LabelSpacing = 5\n    TabOrder = 0\n  end\n"
      "  object Fecha: TMaskEdit\n    Left = 80\n    Top = 56\n    Width = 120\n    Height = 21\n"
      "    EditMask = '!99/99/0000;1;_'\n    MaxLength = 10\n    TabOrder = 1\n    Text = '21/12/2026'\n  end\n"
      "  object Buscar: TButtonedEdit\n    Left = 80\n    Top = 88\n    Width = 150\n    Height = 21\n"
      "    Images = Iconos\n    RightButton.ImageIndex = 0\n    RightButton.Visible = True\n    TabOrder = 2\n"
      "  end\n"
      "  object Enlace: TLinkLabel\n    Left = 8\n    Top = 120\n    Width = 100\n    Height = 17\n"
      "    AutoSize = False\n    Caption = 'Ver <a href=\"http://example.org/\">la web</a>'\n    TabOrder = 3\n  end\n"
      "  object Tinta: TColorBox\n    Left = 8\n    Top = 144\n    Width = 145\n    Height = 22\n"
      "    Selected = clRed\n    Style = [cbStandardColors, cbCustomColor, cbPrettyNames]\n    TabOrder = 4\n  end\n"
      "  object Iconos: TImageList\n    Left = 240\n    Top = 8\n  end\n"
      "end\n";
  EXPECT_EQ(RoundTrip(text), text);
}

// ---- image lists in the common controls --------------------------------------------------

TEST_F(Additional, ToolButtonsDrawTheirToolBarsImages) {
  auto* images = new TImageList(form_.get());
  TBitmap strip;
  // The strip is 32 x 16, and with the list's default size of 16 x 16 it is cut into two pictures.
  strip.Surface() = gdi::Surface(32, 16, 0x00FF0000);
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 32; ++x) strip.Surface().SetPixelAt(x, y, 0x000000FF);
  images->Add(&strip, nullptr);  // two pictures: red, blue
  ASSERT_EQ(images->Count(), 2);
  auto* bar = Add<TToolBar>(form_.get(), 0, 0, 320, 29);
  bar->SetImages(images);
  // The indexes run against the order of creation, so a button that used its own position as
  // picture number would not be using the index it was given.
  for (int i : {1, 0}) {
    auto* button = new TToolButton(form_.get());
    button->SetImageIndex(i);
    button->SetParent(bar);
  }
  Show();
  Keep("toolbar_images");
  ASSERT_EQ(bar->ButtonCount(), 2);
  auto centre = [&](int i) {
    TToolButton* b = bar->Buttons(i);
    return At(bar->Left() + b->Left() + b->Width() / 2, bar->Top() + b->Top() + b->Height() / 2);
  };
  // A set is compared, so the test does not depend on which of the two buttons ends up first on
  // the bar.
  std::set<gdi::COLORREF> seen{centre(0), centre(1)};
  EXPECT_EQ(seen, (std::set<gdi::COLORREF>{gdi::RGB(255, 0, 0), gdi::RGB(0, 0, 255)}));
  // Without the list the buttons show no picture.
  delete images;
  EXPECT_EQ(bar->Images(), nullptr);
  win::PumpMessages();
  EXPECT_EQ(centre(0), ColorToRGB(clBtnFace));
}

TEST_F(Additional, TreeViewDrawsItsNodesPictures) {
  auto* images = new TImageList(form_.get());
  TBitmap red;
  red.Surface() = gdi::Surface(16, 16, 0x00FF0000);
  images->Add(&red, nullptr);
  auto* tree = Add<TTreeView>(form_.get(), 10, 10, 200, 100);
  TTreeNode* node = tree->Items()->Add(nullptr, "Uno");
  node->SetImageIndex(0);
  Show();
  TRect row = tree->RowRect(node);
  // Walks along the middle line of the row and returns the first red x, or -1 if there is none.
  // This avoids fixing how far the tree indents its pictures.
  auto redAt = [&] {
    for (int x = row.left; x < row.right; ++x)
      if (At(10 + x, 10 + (row.top + row.bottom) / 2) == gdi::RGB(255, 0, 0)) return x;
    return -1;
  };
  // The node has an image index already, but an index without a list must draw nothing.
  EXPECT_EQ(redAt(), -1);  // no list, no picture
  tree->SetImages(images);
  win::PumpMessages();
  Keep("treeview_images");
  EXPECT_GE(redAt(), 0);
}

TEST_F(Additional, ListViewDrawsSmallAndLargePictures) {
  auto* small = new TImageList(form_.get());
  auto* large = new TImageList(form_.get());
  // The large list gets its size before the bitmap is added, because at the default 16 x 16 the 32
  // x 32 bitmap would not count as one picture.
  large->SetWidth(32);
  large->SetHeight(32);
  TBitmap red, blue;
  red.Surface() = gdi::Surface(16, 16, 0x00FF0000);
  blue.Surface() = gdi::Surface(32, 32, 0x000000FF);
  small->Add(&red, nullptr);
  large->Add(&blue, nullptr);
  auto* report = Add<TListView>(form_.get(), 10, 10, 140, 100);
  report->SetViewStyle(vsReport);
  static_cast<TListColumn*>(report->Columns()->Add())->SetCaption("Nombre");
  // This view keeps its default style, which draws large pictures, while the report view next to
  // it draws small ones. Each gets only the list it should use.
  auto* icons = Add<TListView>(form_.get(), 160, 10, 140, 100);
  for (TListView* view : {report, icons}) {
    TListItem* item = view->Items()->Add();
    item->SetCaption("Uno");
    item->SetImageIndex(0);
  }
  report->SetSmallImages(small);
  icons->SetLargeImages(large);
  Show();
  Keep("listview_images");
  TRect row = report->ItemRect(0), cell = icons->ItemRect(0);
  EXPECT_EQ(At(10 + row.left + 8, 10 + (row.top + row.bottom) / 2), gdi::RGB(255, 0, 0));
  // The large picture is centred across the cell and starts 2 pixels below its top, so 2 + 16 is
  // the middle of its 32 rows. In the report row, 8 is the middle of the small picture's 16
  // columns.
  EXPECT_EQ(At(160 + (cell.left + cell.right) / 2, 10 + cell.top + 2 + 16), gdi::RGB(0, 0, 255));
}

// Two pictures, 16 by 16: red, blue.
TImageList* RedAndBlue(classes::TComponent* owner) {
  // The owner frees the list along with itself, but a test may also delete it earlier to see how
  // the controls take its loss.
  auto* images = new TImageList(owner);
  TBitmap strip;
  strip.Surface() = gdi::Surface(32, 16, 0x00FF0000);
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 32; ++x) strip.Surface().SetPixelAt(x, y, 0x000000FF);
  images->Add(&strip, nullptr);
  return images;
}

TEST_F(Additional, ButtonsDrawThePictureOfTheirImageList) {
  TImageList* images = RedAndBlue(form_.get());
  auto* bit = Add<TBitBtn>(form_.get(), 10, 10, 75, 25);
  auto* speed = Add<TSpeedButton>(form_.get(), 100, 10, 75, 25);
  // Without captions the picture sits in the middle of each button, so one pixel at the centre
  // tells which picture was drawn.
  bit->SetCaption("");
  speed->SetCaption("");
  // The glyph counts only while the image list has no picture to give.
  TBitmap green;
  green.Surface() = gdi::Surface(16, 16, 0x0000FF00);
  // A glyph's bottom-left pixel gives its transparent colour. If that pixel were green like the
  // rest, the whole glyph would vanish and its colour could not be found at the centre.
  green.Surface().SetPixelAt(0, 15, 0x00808080);
  bit->SetGlyph(&green);
  speed->SetGlyph(&green);
  Show();
  const gdi::COLORREF blue = gdi::RGB(0, 0, 255), red = gdi::RGB(255, 0, 0), lime = gdi::RGB(0, 255, 0);
  // A picture from the list wins over the glyph, but only when the index names one. The list has
  // pictures 0 and 1, so both 2 and -1 fall back to the green glyph.
  struct Case {
    const char* what;
    bool list;
    int index;
    bool enabled;
    gdi::COLORREF centre;
  } cases[] = {
      {"no list: the glyph", false, 1, true, lime},
      {"picture 1", true, 1, true, blue},
      {"picture 0", true, 0, true, red},
      {"an index the list lacks: the glyph", true, 2, true, lime},
      {"no index: the glyph", true, -1, true, lime},
  };
  auto centreOf = [&](TControl* c) { return At(c->Left() + c->Width() / 2, c->Top() + c->Height() / 2); };
  for (const Case& c : cases) {
    for (TControl* button : {static_cast<TControl*>(bit), static_cast<TControl*>(speed)}) {
      // TControl has no SetImages to call for both, so each button is cast back to its own class.
      if (auto* b = dynamic_cast<TBitBtn*>(button)) {
        b->SetImages(c.list ? images : nullptr);
        b->SetImageIndex(c.index);
      } else if (auto* s = dynamic_cast<TSpeedButton*>(button)) {
        s->SetImages(c.list ? images : nullptr);
        s->SetImageIndex(c.index);
      }
      button->SetEnabled(c.enabled);
    }
    win::PumpMessages();
    EXPECT_EQ(centreOf(bit), c.centre) << c.what;
    EXPECT_EQ(centreOf(speed), c.centre) << c.what;
  }
  Keep("button_images");
  // A disabled button greys its picture.
  bit->SetEnabled(false);
  speed->SetEnabled(false);
  win::PumpMessages();
  EXPECT_NE(centreOf(bit), blue);
  EXPECT_NE(centreOf(speed), blue);
  // The list freed, the glyph shows again.
  bit->SetEnabled(true);
  speed->SetEnabled(true);
  // The list goes while both buttons still refer to it. They must clear their pointers before the
  // repaint below, which then finds only the glyph.
  delete images;
  EXPECT_EQ(bit->Images(), nullptr);
  EXPECT_EQ(speed->Images(), nullptr);
  win::PumpMessages();
  EXPECT_EQ(centreOf(bit), lime);
  EXPECT_EQ(centreOf(speed), lime);
}

TEST_F(Additional, TreeAndListViewsDrawStatePictures) {
  TImageList* states = RedAndBlue(form_.get());
  auto* tree = Add<TTreeView>(form_.get(), 10, 10, 200, 100);
  TTreeNode* checked = tree->Items()->Add(nullptr, "Uno");
  TTreeNode* none = tree->Items()->Add(nullptr, "Dos");
  checked->SetStateIndex(1);
  none->SetStateIndex(0);  // the system's tree view shows no state picture 0
  auto* list = Add<TListView>(form_.get(), 220, 10, 140, 100);
  list->SetViewStyle(vsReport);
  static_cast<TListColumn*>(list->Columns()->Add())->SetCaption("Nombre");
  TListItem* item = list->Items()->Add();
  item->SetCaption("Uno");
  // The list view does show picture 0, unlike the tree view, so red is expected in this row and
  // must be missing from the tree's second row.
  item->SetStateIndex(0);
  Show();
  // Collects the colours along the middle line of a row. left is the control's x on the form; the
  // 10 for y is fixed because both controls stand at that height.
  auto colours = [&](int left, TRect row) {
    std::set<gdi::COLORREF> seen;
    for (int x = row.left; x < row.right; ++x) seen.insert(At(left + x, 10 + (row.top + row.bottom) / 2));
    return seen;
  };
  EXPECT_EQ(colours(10, tree->RowRect(checked)).count(gdi::RGB(0, 0, 255)), 0u);  // no list, no picture
  tree->SetStateImages(states);
  list->SetStateImages(states);
  win::PumpMessages();
  Keep("state_images");
  // A set holds a colour once at most, so count is 1 for present and 0 for absent, however many
  // pixels have it.
  EXPECT_EQ(colours(10, tree->RowRect(checked)).count(gdi::RGB(0, 0, 255)), 1u);
  EXPECT_EQ(colours(10, tree->RowRect(none)).count(gdi::RGB(255, 0, 0)), 0u);
  EXPECT_EQ(colours(220, list->ItemRect(0)).count(gdi::RGB(255, 0, 0)), 1u);
  // The state indexes go into the form file with the items and come back.
  RegisterStandardClasses();
  // A second form with an empty tree and list receives the items, so the indexes are written from
  // a form without image lists and do not depend on one being assigned.
  auto saved = classes::LoadComponent(classes::ParseDfm(
      kFormHead + "  object Arbol: TTreeView\n    Left = 0\n    Top = 0\n    TabOrder = 0\n  end\n" +
      "  object Lista: TListView\n    Left = 0\n    Top = 100\n    Columns = <>\n    TabOrder = 1\n  end\nend\n"));
  auto* savedTree = dynamic_cast<TTreeView*>(saved->FindComponent("Arbol"));
  auto* savedList = dynamic_cast<TListView*>(saved->FindComponent("Lista"));
  ASSERT_TRUE(savedTree && savedList);
  // The items are copied from the live controls, so Assign has to carry the state index along as
  // well. If it failed to, the checks on the reloaded form would fail too.
  savedTree->Items()->Assign(tree->Items());
  savedList->Items()->Assign(list->Items());
  auto copy = classes::LoadComponent(classes::ParseDfm(classes::WriteComponent(saved.get())));
  auto* tree2 = dynamic_cast<TTreeView*>(copy->FindComponent("Arbol"));
  auto* list2 = dynamic_cast<TListView*>(copy->FindComponent("Lista"));
  ASSERT_TRUE(tree2 && list2);
  // A shorter tree ends the test here, before Root(1) is asked for.
  ASSERT_EQ(tree2->Items()->Count(), 2);
  EXPECT_EQ(tree2->Items()->Root(0)->StateIndex(), 1);
  EXPECT_EQ(tree2->Items()->Root(1)->StateIndex(), 0);
  EXPECT_EQ(list2->Items()->Item(0)->StateIndex(), 0);
}

TEST(AdditionalFormFile, ImageListReferencesRoundTrip) {
  // Every Images, LargeImages, SmallImages and StateImages property names a list declared after
  // its user. The names must be linked once the form is complete and written back as names. The
  // speed button's ImageIndex of 0 has to be written as well, since it is a real picture number
  // and not the absence of one.
  const std::string text =
      kFormHead +
      "  object Barra: TToolBar\n    Left = 0\n    Top = 0\n    Width = 400\n    Height = 29\n"
      "    Images = Iconos\n    TabOrder = 0\n  end\n"
      "  object Lista: TListView\n    Left = 8\n    Top = 40\n    Width = 250\n    Height = 150\n"
      "    Columns = <>\n    LargeImages = Iconos\n    SmallImages = Iconos\n    StateImages = Iconos\n"
      "    TabOrder = 1\n  end\n"
      "  object Arbol: TTreeView\n    Left = 8\n    Top = 200\n    Width = 121\n    Height = 97\n"
      "    Images = Iconos\n    StateImages = Iconos\n    TabOrder = 2\n  end\n"
      "  object Aceptar: TBitBtn\n    Left = 300\n    Top = 40\n    Width = 75\n    Height = 25\n    Caption = "
      "'Aceptar'\n"
      "    ImageIndex = 1\n    Images = Iconos\n    TabOrder = 3\n  end\n"
      "  object Abrir: TSpeedButton\n    Left = 300\n    Top = 72\n    Width = 23\n    Height = 22\n"
      "    ImageIndex = 0\n    Images = Iconos\n  end\n"
      "  object Iconos: TImageList\n    Left = 300\n    Top = 8\n  end\n"
      "end\n";
  EXPECT_EQ(RoundTrip(text), text);
}
