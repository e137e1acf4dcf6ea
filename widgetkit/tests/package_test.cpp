// The package frame: unit table in link order, resources (description, version, the palette
// bitmap), and that loading the package runs nothing of its own units.
#include <gtest/gtest.h>

#include <cstring>

#include "mci/Backend.h"
#include "rtl/Packages.h"
#include "rtl/SysUtils.h"
#include "vcl/DesignIntf.h"
#include "win/MessageBox.h"
#include "win/Sound.h"

namespace {
const std::string kPackage = std::string(KW_BIN_DIR) + "/WidgetKit.so";

uint32_t U32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
}  // namespace

TEST(WidgetKitPackage, FrameAndResources) {
  int boxes = 0;
  int sounds = 0;
  auto previous = win::SetMessageBoxPresenter([&](const win::MessageBoxRequest&) { return ++boxes, win::IDOK; });
  auto previousBeep = win::SetBeepHook([&](unsigned) { ++sounds; });
  auto previousAudio = win::SetAudioOutputHook([&](const win::AudioFormat&, const void*, std::size_t) { ++sounds; });
  mci::CommandLog media;
  rtl::HMODULE m = rtl::LoadPackage(kPackage);
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(sounds, 0);
  EXPECT_TRUE(media.Commands().empty());  // no media device is asked anything
  win::SetAudioOutputHook(previousAudio);
  win::SetBeepHook(previousBeep);
  EXPECT_TRUE(vcl::PaletteRegistrations().empty());  // loading registers nothing
  const KwPackageInfoTable* t = rtl::PackageInfoTable(m);
  ASSERT_NE(t, nullptr);
  std::vector<std::string> units;
  for (int i = 0; i < t->UnitCount; ++i) units.push_back(t->Units[i].Name);
  EXPECT_EQ(units, (std::vector<std::string>{"SysInit", "Ejemplo", "TamanoArchivo", "TamanoArchivo2", "TamanoArchivo3",
                                             "BeepButton", "RoundButton", "Odometro", "Odometro2", "Odometro3",
                                             "EditorPropiedadStyle", "Odometro4", "TallyHost_TLB", "DiscPushHost_TLB",
                                             "mplayer2", "WidgetKit"}));
  EXPECT_EQ(t->Units[t->UnitCount - 1].Flags & ufMainUnit, ufMainUnit);
  EXPECT_STREQ(t->Requires[0], "vcl50");
  EXPECT_EQ(rtl::GetPackageDescription(m), "Ejemplos del libro Kestrelworks");
  rtl::TVersionInfo v;
  ASSERT_TRUE(rtl::GetModuleVersion(m, v));
  EXPECT_EQ(v.FileVersion, "1.0.0.0");
  EXPECT_EQ(v.ProductVersion, "1.0.0.0");
  EXPECT_EQ(v.Language, 0x0C0A);
  EXPECT_EQ(v.CodePage, 1252);

  // TODOMETRO: a 24 x 24, 4-bit, bottom-up bitmap with the standard 16-colour palette.
  rtl::ResourceData bmp = rtl::FindResource(m, "BITMAP", "TODOMETRO");
  ASSERT_TRUE(bmp);
  const unsigned char* b = bmp.Data;
  ASSERT_EQ(std::memcmp(b, "BM", 2), 0);
  EXPECT_EQ(static_cast<int32_t>(U32(b + 18)), 24);
  EXPECT_EQ(static_cast<int32_t>(U32(b + 22)), 24);  // positive height: rows stored bottom-up
  EXPECT_EQ(b[28], 4);
  const unsigned char* palette = b + 14 + U32(b + 14);
  EXPECT_EQ(palette[9 * 4 + 2], 255);  // index 9: bright red (B, G, R)
  EXPECT_EQ(palette[9 * 4 + 1], 0);
  const unsigned char* pixels = b + U32(b + 10);
  auto at = [&](int x, int yFromTop) {
    const unsigned char* row = pixels + (23 - yFromTop) * 12;
    return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
  };
  EXPECT_EQ(at(0, 0), 15);  // white background
  EXPECT_EQ(at(1, 6), 0);   // frame corners
  EXPECT_EQ(at(22, 16), 0);
  EXPECT_EQ(at(8, 10), 0);  // dividers
  EXPECT_EQ(at(15, 10), 0);
  EXPECT_EQ(at(23, 10), 15);
  int red = 0;
  for (int y = 7; y <= 15; ++y)
    for (int x = 2; x <= 21; ++x) red += at(x, y) == 9;
  EXPECT_GT(red, 20);  // the digits

  // TESTADISTICA: 28 x 28, 4 bits, rows stored top-down.
  rtl::ResourceData est = rtl::FindResource(m, "BITMAP", "TESTADISTICA");
  ASSERT_TRUE(est);
  EXPECT_EQ(static_cast<int32_t>(U32(est.Data + 18)), 28);
  EXPECT_EQ(static_cast<int32_t>(U32(est.Data + 22)), -28);
  EXPECT_EQ(est.Data[28], 4);
  // The classes added later have no palette bitmap of their own.
  for (const char* name : {"TODOMETRO2", "TODOMETRO3", "TODOMETRO4", "TEJEMPLO", "TTAMANOARCHIVO", "TBEEPBUTTON",
                           "TROUNDBUTTON", "TROUNDBUTTONX", "TMEDIAPLAYER2", "TEDITORESTILO"})
    EXPECT_FALSE(rtl::FindResource(m, "BITMAP", name)) << name;
  rtl::UnloadPackage(m);
  win::SetMessageBoxPresenter(previous);
}
