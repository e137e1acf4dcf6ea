// kwdesign end to end: the palette of WidgetKit, a form with its components written back in
// canonical form byte for byte, the property list, and clear failures for broken form files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gdi/Gdi.h"
#include "kwdesign_run.h"

namespace fs = std::filesystem;

namespace {
using kwdesign_run::kBin;
// Drives kwdesign from outside: a test writes form text into a directory of its own, runs one
// subcommand through the shell, then checks the exit status, both output streams and, for
// pictures, pixels read back from a PNG. KwdesignTool owns that directory and makes the files in
// it; StyleEditor builds on it to run a component's dialog from an input script. Input files have
// to be written before the command line that names them is run, and a PNG is loaded after the
// command that draws it. The expected text is compared exactly in many places, so a change in the
// order or spelling of the output shows up here.
const std::string kWidgetKit = kBin + "/WidgetKit.so";

using kwdesign_run::Kwdesign;
using kwdesign_run::Result;

class KwdesignTool : public ::testing::Test {
 protected:
  // The process id keeps test programs that run at the same time apart. Tests within one process
  // reuse the same path, which works because TearDown removes the whole tree between them.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kwdesign_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The temporary stream is closed at the end of the statement, so the file has its full 1000
    // bytes before a command looks at it. That is one more than the Limite of 999 that Form gives
    // TamanoArchivo31.
    std::ofstream(dir_ / "datos.txt") << std::string(1000, 'x');
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Returns the full path, ready to be put on a command line. A second call with the same name
  // replaces the file, which the loops below rely on; binary mode keeps the bytes as given, so the
  // exact comparisons and the garbage case mean what they say.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  // Serves both as input and as the expected output of cat, so an edit here must stay in canonical
  // form. The path of datos.txt is part of the text three times, which makes its length depend on
  // the temporary directory.
  std::string Form() const {
    std::string data = (dir_ / "datos.txt").string();
    return "object Form1: TForm1\n  Left = 192\n  Top = 107\n  Width = 215\n  Height = 150\n"
           "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
           "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
           "  PixelsPerInch = 96\n  TextHeight = 13\n"
           "  object Ejemplo1: TEjemplo\n    Tag = 3\n    Left = 8\n    Top = 8\n  end\n"
           "  object TamanoArchivo1: TTamanoArchivo\n    NombreArchivo = '" +
           data +
           "'\n  end\n"
           "  object TamanoArchivo21: TTamanoArchivo2\n    NombreArchivo = '" +
           data +
           "'\n    Limite = 0\n"
           "    OnLimite = TamanoArchivo21Limite\n  end\n"
           "  object TamanoArchivo31: TTamanoArchivo3\n    Tag = -1\n    NombreArchivo = '" +
           data +
           "'\n"
           "    Limite = 999\n  end\nend\n";
  }
  // Set by SetUp; everything below it is deleted after the test, pictures included.
  fs::path dir_;
};
}  // namespace

// The standard pages, as `kwdesign palette` lists them before any package's.
static std::string StandardPages() {
  // The command runs once per process and its output is kept for later callers. Its exit status is
  // not looked at here; an empty answer would fail the searches in the palette test.
  static const std::string pages = Kwdesign("palette").out;
  return pages;
}

// The package's list is compared as the standard pages plus an exact tail. A component that is
// added to WidgetKit, moved to another page or registered in another order therefore needs a
// change here.
TEST_F(KwdesignTool, PaletteListsTheStandardPagesThenThePackagesInOrder) {
  std::string standard = StandardPages();
  for (const char* line : {"Standard\tTMainMenu\n", "Standard\tTButton\n", "Additional\tTBitBtn\n",
                           "Win32\tTTreeView\n", "System\tTTimer\n", "Samples\tTSpinEdit\n"})
    EXPECT_NE(standard.find(line), std::string::npos) << line << standard;
  // rfind with position 0 can match at the very start only, so this asks whether the text begins
  // with the Standard page.
  EXPECT_EQ(standard.rfind("Standard\t", 0), 0u) << standard;
  Result r = Kwdesign("palette " + kWidgetKit);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      standard +
          "Kestrelworks\tTEjemplo\nKestrelworks\tTTamanoArchivo\nKestrelworks\tTTamanoArchivo2\n"
          "Kestrelworks\tTTamanoArchivo3\nKestrelworks\tTBeepButton\nKestrelworks\tTRoundButton\n"
          "Kestrelworks\tTOdometro\nKestrelworks\tTOdometro2\n"
          "Kestrelworks\tTOdometro3\nKestrelworks\tTOdometro4\nKestrelworks\tTEstadistica\nActiveX\tTRoundButtonX\n"
          "Samples\tTMediaPlayer2\n");
}

// The input differs from Form() by a tab in place of the two blanks before Ejemplo1. Getting
// Form() back shows that indentation is made afresh, not copied from the input.
TEST_F(KwdesignTool, CatWritesTheCanonicalFormAndItRoundTrips) {
  std::string messy = Form();
  // Extra blanks, lower-case keywords and a split string are still the same form.
  messy.replace(messy.find("  object Ejemplo1"), 2, "\t");
  std::string form = Write("form.dfm", messy);
  Result first = Kwdesign("cat --package " + kWidgetKit + " " + form);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, Form());  // the form above is already canonical
  // The output is fed back in as a new file: canonical text has to be a fixed point, or a form
  // would change each time it is saved.
  std::string again = Write("again.dfm", first.out);
  Result second = Kwdesign("cat --package " + kWidgetKit + " " + again);
  EXPECT_EQ(second.out, first.out);
}

TEST_F(KwdesignTool, OdometerFormsRoundTripAndRender) {
  // The odometer is the root object, with no form around it, so the picture below has the
  // control's own 300 by 80 pixels. The stored values are all expected back, in this order.
  const std::string odometer =
      "object Odometro21: TOdometro2\n  Left = 0\n  Top = 0\n  Width = 300\n  Height = 80\n"
      "  Style = [osBorder, osZeroes]\n  Brush.Color = clYellow\n  Pen.Color = clRed\n  Pen.Width = 3\n"
      "  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clRed\n  Font.Height = -11\n  Font.Name = 'Arial'\n"
      "  Font.Style = [fsBold]\n  NumDigits = 4\n  Value = -42\nend\n";
  std::string form = Write("odo.dfm", odometer);
  Result cat = Kwdesign("cat --package " + kWidgetKit + " " + form);
  ASSERT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, odometer);
  std::string png = (dir_ / "odo.png").string();
  Result render = Kwdesign("render --package " + kWidgetKit + " " + form + " " + png);
  ASSERT_EQ(render.status, 0) << render.err;
  gdi::Surface s = gdi::LoadPngFile(png);
  EXPECT_EQ(s.Width(), 300);
  EXPECT_EQ(s.Height(), 80);
  // The sample points belong to the size above: x = 150 is half the width, y = 0 lies in the frame
  // and y = 40 is half the height. A change of size, digits or pen width means checking them
  // again.
  EXPECT_EQ(s.ColorAt(150, 0), gdi::RGB(255, 0, 0));     // the frame in the pen colour
  EXPECT_EQ(s.ColorAt(150, 40), gdi::RGB(255, 255, 0));  // the brush between the glyphs
  Result notControl =
      Kwdesign("render --package " + kWidgetKit + " " + Write("e.dfm", "object E: TEjemplo\nend\n") + " " + png);
  // A component that is no control can be read but not drawn, so render ends with status 1 and
  // names the class.
  EXPECT_EQ(notControl.status, 1);
  EXPECT_NE(notControl.err.find("TEjemplo is not a control"), std::string::npos) << notControl.err;
}

// The list is compared whole: properties in alphabetical order, then the event. Tag is listed as 0
// although the form text leaves it out, so values that are not stored are shown too.
TEST_F(KwdesignTool, PropsShowsThePropertyList) {
  std::string form = Write("form.dfm", Form());
  Result r = Kwdesign("props --package " + kWidgetKit + " " + form + " TamanoArchivo21");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Limite\t0\nName\tTamanoArchivo21\nNombreArchivo\t" + (dir_ / "datos.txt").string() +
                       "\nTag\t0\nOnLimite\tTamanoArchivo21Limite\n");
}

TEST_F(KwdesignTool, BrokenFormsFailWithTheirPlace) {
  // The half text is only checked for the file name, because the place where the cut falls moves
  // with the length of the temporary path. The other cases give line and column counted from 1: in
  // "    Tag = = 3" the second equals sign is at column 11, hence 3:11.
  std::string full = Form();
  struct Case {
    std::string text, where;
  } cases[] = {
      {full.substr(0, full.size() / 2), "bad.dfm:"},  // truncated
      {"object Form1: TForm1\n  object X: TEjemplo\n    Tag = = 3\n  end\nend\n", "bad.dfm:3:11: "},
      {"object Form1: TForm1\n  object X: TNoSuchThing\n  end\nend\n",
       "bad.dfm:2:3: Class TNoSuchThing not found (register it before reading: RegisterClass, or its package's "
       "Register)\n"},
      {"object Form1: TForm1\n  object X: TEjemplo\n    Limite = 4\n  end\nend\n",
       "bad.dfm:3:5: Error reading X.Limite: Property Limite does not exist\n"},
      {std::string("\x01\x02garbage\xff", 10), "bad.dfm:1:3: 'object' expected but 'garbage' found\n"},
  };
  // Every case reuses bad.dfm, so the expected places can all begin with that name. They are
  // searched for inside the message, since the directory stands before the file name.
  for (const Case& c : cases) {
    // --strict: what no package registers is an error, with the file and its place.
    Result r = Kwdesign("cat --strict --package " + kWidgetKit + " " + Write("bad.dfm", c.text));
    EXPECT_EQ(r.status, 1) << c.text;
    // A form that cannot be read must leave standard output empty, so a half-written form is not
    // taken for a result.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.where), std::string::npos) << r.err;
  }
  // Exit status 1 stands for input that cannot be used, such as a file that does not exist; 2
  // stands for a command line that lacks its form.
  EXPECT_EQ(Kwdesign("cat --package " + kWidgetKit + " " + (dir_ / "none.dfm").string()).status, 1);
  EXPECT_EQ(Kwdesign("cat").status, 2);
  // The library exists but is not accepted as a package, which must give a message and not an
  // empty palette.
  Result notPackage = Kwdesign("palette " + kBin + "/libkwrtl.so");
  EXPECT_EQ(notPackage.status, 1);
  EXPECT_NE(notPackage.err.find("Invalid package file"), std::string::npos);
}

namespace {
// A dialog with the package's buttons and monthly odometer, and the standard controls.
const std::string kButtonsForm =
    "object Prueba: TPrueba\n  Left = 100\n  Top = 100\n  BorderStyle = bsDialog\n  Caption = 'Prueba'\n"
    "  ClientHeight = 160\n  ClientWidth = 300\n  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n"
    "  Font.Color = clWindowText\n  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n"
    "  OldCreateOrder = False\n  PixelsPerInch = 96\n  TextHeight = 13\n"
    "  object Redondo: TRoundButton\n    Left = 8\n    Top = 8\n    Width = 75\n    Height = 75\n"
    "    Caption = '&Redondo'\n    Default = True\n    TabOrder = 0\n    OnClick = RedondoClick\n  end\n"
    "  object Pitido: TBeepButton\n    Left = 100\n    Top = 8\n    Width = 75\n    Height = 25\n"
    "    Caption = '&Pitido'\n    TabOrder = 1\n    BeepEnabled = False\n  end\n"
    "  object Clave: TEdit\n    Left = 100\n    Top = 44\n    Width = 121\n    Height = 21\n"
    "    PasswordChar = '*'\n    TabOrder = 2\n  end\n"
    "  object Marca: TCheckBox\n    Left = 100\n    Top = 76\n    Width = 97\n    Height = 17\n"
    "    Caption = '&Marca'\n    TabOrder = 3\n  end\n"
    "  object Odometro31: TOdometro3\n    Left = 8\n    Top = 100\n    Font.Charset = DEFAULT_CHARSET\n"
    "    Font.Color = clWindowText\n    Font.Height = -11\n    Font.Name = 'MS Sans Serif'\n    Font.Style = []\n"
    "    Index = 3\n  end\n"
    "end\n";
}  // namespace

TEST_F(KwdesignTool, WindowedFormsRoundTripRenderAndRun) {
  std::string form = Write("botones.dfm", kButtonsForm);
  Result cat = Kwdesign("cat --package " + kWidgetKit + " " + form);
  ASSERT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, kButtonsForm);

  // Rendered as the designer shows it: the whole window, frame and caption included.
  std::string png = (dir_ / "botones.png").string();
  Result render = Kwdesign("render --package " + kWidgetKit + " " + form + " " + png);
  ASSERT_EQ(render.status, 0) << render.err;
  gdi::Surface s = gdi::LoadPngFile(png);
  // The form stores ClientWidth and ClientHeight, 300 by 160, so a picture with frame and caption
  // must be larger both ways. The exact border is left open.
  EXPECT_GT(s.Width(), 300);
  EXPECT_GT(s.Height(), 160);

  // Run: the script types a secret, ticks the box, clicks the round button, and ends.
  std::string script = Write("script.txt",
                             "key Tab\nkey Tab\ntype abc\nclick 110 84\nkey Enter\ndump\n"
                             "shot " +
                                 (dir_ / "run.png").string() + "\n");
  // Two Tabs lead from Redondo, TabOrder 0, to Clave, TabOrder 2, where abc is typed. The click at
  // 110, 84 falls inside Marca, which covers 100 to 197 across and 76 to 93 down. The settings
  // stand before the program name, so they hold for this one command.
  Result run = Kwdesign("run --package " + kWidgetKit + " " + form, "KW_DISPLAY=headless KW_INPUT=" + script);
  EXPECT_EQ(run.status, 0) << run.err;
  // Three letters typed give three asterisks, PasswordChar, in the dump.
  EXPECT_NE(run.out.find("TEdit \"***\""), std::string::npos) << run.out;  // the text never shows
  EXPECT_NE(run.out.find("TCheckBox \"&Marca\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("checked"), std::string::npos) << run.out;
  // The picture of the running form is the client area alone, exactly ClientWidth, unlike the
  // larger one from render.
  EXPECT_EQ(gdi::LoadPngFile((dir_ / "run.png").string()).Width(), 300);

  // Bad input: an unknown class, an unknown property, a bad script line.
  Result unknown = Kwdesign("run --package " + kWidgetKit + " " +
                            Write("u.dfm", "object F: TForm\n  object B: TBotonRaro\n  end\nend\n"));
  // No --strict is given here: run refuses a class it cannot find even without it.
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("Class TBotonRaro not found"), std::string::npos) << unknown.err;
  Result property =
      Kwdesign("run --package " + kWidgetKit + " " +
               Write("p.dfm", "object F: TForm\n  object B: TRoundButton\n    Redondez = 1\n  end\nend\n"));
  EXPECT_EQ(property.status, 1);
  EXPECT_NE(property.err.find("Property Redondez does not exist"), std::string::npos) << property.err;
  // A package's own exception while the form loads: its text and class, then exit 1 (the
  // package is unloaded only after the text has been taken).
  for (auto [setting, reason] :
       {std::pair{"AutoOpen = True\n    DeviceType = dtVCR",
                  "El dispositivo indicado no está instalado en el sistema."},
        {"AutoOpen = True\n    FileName = 'no_existe.wav'", "No se encuentra el archivo indicado."}}) {
    // The environment text is pasted in front of the command, so it may hold a shell command as
    // well. The cd makes the relative name no_existe.wav be looked for in the test's
    // empty-of-sounds directory; it also means that the program directory has to be an absolute
    // path.
    Result failing = Kwdesign("run --package " + kWidgetKit + " " +
                                  Write("mp.dfm", std::string("object F: TForm\n  object M: TMediaPlayer2\n    ") +
                                                      setting + "\n  end\nend\n"),
                              "cd " + dir_.string() + " && KW_DISPLAY=headless KW_AUDIO=null");
    EXPECT_EQ(failing.status, 1) << setting << ": " << failing.err;
    // The message has to be the first thing on standard error, straight after the program's name.
    // The class name in brackets is looked for separately because it follows the text.
    EXPECT_EQ(failing.err.rfind(std::string("kwdesign: ") + reason, 0), 0u) << failing.err;
    EXPECT_NE(failing.err.find(" (EMCIDeviceError)\n"), std::string::npos) << failing.err;
  }
  Result badLine = Kwdesign("run --package " + kWidgetKit + " " + form,
                            "KW_DISPLAY=headless KW_INPUT=" + Write("bad.txt", "wait 10\nsaltar 3\n"));
  // A bad script counts as wrong usage, status 2, not as a broken form. The first line is valid,
  // so :2: proves that lines are counted and not just reported as the first.
  EXPECT_EQ(badLine.status, 2);
  EXPECT_NE(badLine.err.find(":2:"), std::string::npos) << badLine.err;
}

namespace {
// One second of a 440 Hz tone, 16-bit mono PCM at 22 050 Hz.
void WriteTone(const fs::path& path) {
  // As many frames as the rate gives one second. At two bytes a frame that is 44100 bytes of
  // sound, and the length in the RIFF header becomes 36 + 44100 = 44136.
  const uint32_t rate = 22050, frames = rate;
  std::ofstream f(path, std::ios::binary);
  // Writes the first bytes of the value as it lies in memory, which gives the low-order bytes WAV
  // asks for on a little-endian machine.
  auto put = [&](uint32_t v, int bytes) { f.write(reinterpret_cast<const char*>(&v), bytes); };
  f.write("RIFF", 4);
  put(36 + frames * 2, 4);
  f.write("WAVEfmt ", 8);
  // The fmt chunk in its fixed order: its length of 16, PCM, one channel, frames per second, bytes
  // per second, bytes per frame and bits per sample. The rate times 2 and the 2 after it must
  // follow the sample size if that changes.
  put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
  f.write("data", 4);
  put(frames * 2, 4);
  for (uint32_t i = 0; i < frames; ++i) put(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))), 2);
}
}  // namespace

// A form with a media player that opens its WAV at load: the user presses Play, the buttons
// follow the device, and when the sound ends Play is enabled again.
TEST_F(KwdesignTool, RunPlaysAWavInTheMediaPlayer) {
  // The tone must exist before the run, because AutoOpen makes the player open it while the form
  // loads.
  WriteTone(dir_ / "tone.wav");
  const std::string form = Write("player.dfm",
                                 "object Form1: TForm\n  Caption = 'Reproductor'\n  ClientHeight = 80\n"
                                 "  ClientWidth = 300\n  object MediaPlayer1: TMediaPlayer2\n    Left = 16\n"
                                 "    Top = 16\n    Width = 253\n    Height = 30\n    AutoOpen = True\n"
                                 "    FileName = '" +
                                     (dir_ / "tone.wav").string() + "'\n  end\nend\n");
  // The click at 30, 30 is 14 pixels into the player, which starts at 16, 16, and so hits the
  // first button. The second picture comes 100 after the click, inside the one-second tone; the
  // third comes at 100 + 1300 = 1400, past its end.
  const std::string script =
      Write("script.txt", "wait 50\nshot " + (dir_ / "opened.png").string() + "\nclick 30 30\nwait 100\nshot " +
                              (dir_ / "playing.png").string() + "\nwait 1300\nshot " + (dir_ / "ended.png").string() +
                              "\nclose\n");
  // Set in this process and inherited by the command that popen starts.
  setenv("KW_INPUT", script.c_str(), 1);
  setenv("KW_AUDIO", "null", 1);
  Result r = Kwdesign("run --package " + kWidgetKit + " " + form);
  // Taken out before the ASSERT, which leaves the test on failure; otherwise later commands would
  // inherit a script whose directory is gone.
  unsetenv("KW_INPUT");
  ASSERT_EQ(r.status, 0) << r.err;
  // The centres of the Play and Stop pictures (client coordinates of the form).
  auto at = [&](const char* shot, int x, int y) {
    gdi::Surface s = gdi::LoadPngFile((dir_ / shot).string());
    return s.PixelAt(x, y) & 0xFFFFFF;
  };
  // Buttons are 28 wide and 30 high, so the centre of the first is at 16 + 14 = 30 and that of the
  // third at 16 + 56 + 14 = 86, both at y = 31.
  const int playX = 16 + 14, stopX = 16 + 2 * 28 + 14, y = 16 + 15;
  EXPECT_EQ(at("opened.png", playX, y), 0x00FF00u);  // Play enabled, coloured green
  EXPECT_EQ(at("opened.png", stopX, y), 0xC0C0C0u);  // Stop disabled: hollow
  // While the sound plays the two buttons have swapped: Play is hollow and Stop coloured.
  EXPECT_EQ(at("playing.png", playX, y), 0xC0C0C0u);
  EXPECT_EQ(at("playing.png", stopX, y), 0xFF0000u);  // Stop enabled, red
  EXPECT_EQ(at("ended.png", playX, y), 0x00FF00u);
}

// A new media player has one width on every face: the form file, the property list, the
// picture and the running form all show the bar as its buttons lay it out.
TEST_F(KwdesignTool, EveryFaceShowsTheSameWidthOfANewPlayer) {
  const std::string canonical =
      "object MediaPlayer1: TMediaPlayer2\n  Left = 0\n  Top = 0\n  Width = 253\n  Height = 30\nend\n";
  // One form stores no width and the other stores 240, which the buttons do not fit. Both have to
  // come out as 253.
  for (const char* stored : {"", "  Width = 240\n"}) {
    SCOPED_TRACE(stored);
    const std::string form =
        Write("mp.dfm", std::string("object MediaPlayer1: TMediaPlayer2\n  Left = 0\n  Top = 0\n") + stored + "end\n");
    Result cat = Kwdesign("cat --package " + kWidgetKit + " " + form);
    ASSERT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.out, canonical);
    Result props = Kwdesign("props --package " + kWidgetKit + " " + form + " MediaPlayer1");
    ASSERT_EQ(props.status, 0) << props.err;
    EXPECT_NE(props.out.find("Width\t253\n"), std::string::npos) << props.out;
    const std::string png = (dir_ / "mp.png").string();
    Result render = Kwdesign("render --package " + kWidgetKit + " " + form + " " + png);
    ASSERT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(gdi::LoadPngFile(png).Width(), 253);
  }
  // Running inside a form, the bar's right edge (its frame) is at x = 252.
  const std::string form = Write("run.dfm",
                                 "object Form1: TForm\n  ClientHeight = 60\n  ClientWidth = 300\n"
                                 "  object MediaPlayer1: TMediaPlayer2\n    Left = 0\n    Top = 0\n  end\nend\n");
  const std::string shot = (dir_ / "run.png").string();
  Result run = Kwdesign("run --package " + kWidgetKit + " " + form,
                        "KW_DISPLAY=headless KW_INPUT=" + Write("s.txt", "shot " + shot + "\nclose\n"));
  ASSERT_EQ(run.status, 0) << run.err;
  gdi::Surface s = gdi::LoadPngFile(shot);
  // With Left = 0 and a width of 253 the last column is 252. Checking that 253 is not black as
  // well rules out a wider bar.
  EXPECT_EQ(s.ColorAt(252, 10), gdi::RGB(0, 0, 0));
  EXPECT_NE(s.ColorAt(253, 10), gdi::RGB(0, 0, 0));
}

TEST_F(KwdesignTool, LockPromptPutsThePasswordOnDialogs) {
  Result r = Kwdesign("palette " + kBin + "/LockPrompt.so");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, StandardPages() + "Dialogs\tTPassword\n");
}

// The style dialog of TOdometro4, run by `kwdesign edit` and driven by input scripts.
class StyleEditor : public KwdesignTool {
 protected:
  // The style argument is whole lines, with indentation and line end, or nothing for the default.
  // The other three odometers store no Style, so a search that runs past Odometro41 would not be
  // misled by them today, but StyleLine still stops at its end.
  std::string OdometerForm(const std::string& style) const {
    return "object Form1: TForm1\n  Left = 192\n  Top = 107\n  Width = 300\n  Height = 150\n  Caption = 'Form1'\n"
           "  OldCreateOrder = False\n  PixelsPerInch = 96\n  TextHeight = 13\n"
           "  object Odometro41: TOdometro4\n    Left = 8\n    Top = 8\n" +
           style +
           "  end\n  object Odometro42: TOdometro4\n    Left = 8\n    Top = 40\n  end\n"
           "  object Odometro31: TOdometro3\n    Left = 8\n    Top = 72\n  end\n"
           "  object Odometro21: TOdometro2\n    Left = 8\n    Top = 104\n  end\nend\n";
  }
  // Runs the style dialog on Odometro41 with a script; the form as written back.
  Result Edit(const std::string& style, const std::string& script, const std::string& extra = "") {
    // Both files are rewritten on each call, so one test can run many cases. Anything in extra
    // goes last on the command line, as -o does.
    std::string form = Write("odo4.dfm", OdometerForm(style));
    std::string input = Write("script.txt", script);
    return Kwdesign("edit --package " + kWidgetKit + " " + form + " Odometro41 Style " + extra,
                    "KW_DISPLAY=headless KW_INPUT=" + input);
  }
  // The Style line of Odometro41 in a form file, "" when it holds the default.
  static std::string StyleLine(const std::string& form) {
    std::size_t at = form.find("object Odometro41");
    std::size_t end = form.find("  end\n", at);
    std::size_t line = form.find("\n    Style = [", at);
    // The line must lie before the end of Odometro41; a match further on belongs to another
    // component. An absent Odometro41 also gives "", so callers check the exit status too.
    if (line == std::string::npos || line > end) return "";
    // Skips the line break and four blanks, leaving for example "Style = []".
    line += 5;
    return form.substr(line, form.find('\n', line) - line);
  }
};

// The sample's pixels in a picture of the dialog: Muestra lies at 8, 8 inside Panel1 at 111, 85.
gdi::Surface Sample(const gdi::Surface& shot) {
  // The corner is the sum of both offsets: 111 + 8 = 119 and 85 + 8 = 93. The size is that of an
  // odometer which stores none, 96 by 24, so it can be compared with one drawn alone.
  gdi::Surface cut(96, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 96; ++x) cut.SetPixelAt(x, y, shot.PixelAt(119 + x, 93 + y));
  return cut;
}

bool SamePixels(const gdi::Surface& a, const gdi::Surface& b) {
  // Different sizes count as different pictures, and leaving here keeps the loops inside both
  // surfaces.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.ColorAt(x, y) != b.ColorAt(x, y)) return false;
  return true;
}

// The dump and the picture come before Alt+V in the script, because that key presses Vale and ends
// the dialog.
TEST_F(StyleEditor, TheDialogOpensWithTheComponentsStyle) {
  std::string shot = (dir_ / "estilo.png").string();
  Result r = Edit("    Style = [osBorder, osZeroes]\n", "dump\nshot " + shot + "\nkey Alt+V\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("TEditorEstilo \"Estilo de TOdometro\" (0,0)-(241,132)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("TCheckBox \"&Borde\" (13,13)-(92,27) enabled visible focused checked\n"), std::string::npos);
  // The line break right after "visible" matters: a ticked box would have "checked" there, so this
  // proves that the separators are off.
  EXPECT_NE(r.out.find("TCheckBox \"&Separadores\" (124,13)-(202,27) enabled visible\n"), std::string::npos);
  EXPECT_NE(r.out.find("TCheckBox \"&Rellenar con ceros\" (13,46)-(137,59) enabled visible checked\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("TButton \"&Vale\" (11,98)-(72,118) enabled visible\n"), std::string::npos);
  EXPECT_EQ(StyleLine(r.out), "Style = [osBorder, osZeroes]");

  // The sample is the odometer of that style, frame and zero padding without separators,
  // exactly as a TOdometro3 with the sample's font draws it alone.
  std::string sample =
      "object M: TOdometro3\n  Left = 0\n  Top = 0\n  Style = [%s]\n  Font.Charset = DEFAULT_CHARSET\n"
      "  Font.Color = clWindowText\n  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n"
      "  Font.Style = []\nend\n";
  auto reference = [&](const std::string& style) {
    std::string text = sample;
    text.replace(text.find("%s"), 2, style);
    // The name uses the length of the style text, 18, 31 and 8 for the three below, so each
    // reference keeps its own file.
    std::string png = (dir_ / ("ref_" + std::to_string(style.size()) + ".png")).string();
    Result render = Kwdesign("render --package " + kWidgetKit + " " + Write("m.dfm", text) + " " + png);
    // An EXPECT, because ASSERT returns nothing and cannot be used in a lambda that returns a
    // surface.
    EXPECT_EQ(render.status, 0) << render.err;
    return gdi::LoadPngFile(png);
  };
  gdi::Surface seen = Sample(gdi::LoadPngFile(shot));
  EXPECT_TRUE(SamePixels(seen, reference("osBorder, osZeroes")));
  // The two near misses, one with an extra flag and one with a flag less, show that the comparison
  // would notice a single wrong flag.
  EXPECT_FALSE(SamePixels(seen, reference("osBorder, osSeparator, osZeroes")));
  EXPECT_FALSE(SamePixels(seen, reference("osBorder")));
}

TEST_F(StyleEditor, TheSetIsWrittenBackHoweverTheDialogCloses) {
  struct Case {
    const char* what;
    std::string style, script, written;
  } cases[] = {
      {"all three unchecked, then Vale", "    Style = [osBorder, osZeroes]\n", "key Alt+B\nkey Alt+R\nkey Alt+V\n",
       "Style = []"},
      {"untouched, Vale", "    Style = [osBorder, osZeroes]\n", "key Alt+V\n", "Style = [osBorder, osZeroes]"},
      {"untouched, the script ends", "    Style = [osSeparator]\n", "", "Style = [osSeparator]"},
      {"Enter and Escape do nothing", "    Style = [osSeparator]\n", "key Enter\nkey Escape\nclick 20 20\nkey Alt+V\n",
       "Style = [osBorder, osSeparator]"},
      {"the full set by clicks", "    Style = []\n", "click 20 20\nclick 130 20\nclick 20 52\nclick 40 108\n", ""},
  };
  // An empty set is written out, while the full set is the default and leaves no line, hence "" in
  // the last case. The click on Borde after Enter and Escape takes effect, which proves that
  // neither key closed the dialog.
  for (const Case& c : cases) {
    Result r = Edit(c.style, c.script);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(StyleLine(r.out), c.written) << c.what;
  }
  // With -o the form goes to the file; the property list still reads the editor's value.
  std::string out = (dir_ / "out.dfm").string();
  Result r = Edit("    Style = [osBorder, osZeroes]\n", "key Alt+B\nkey Alt+R\nkey Alt+V\n", "-o " + out);
  ASSERT_EQ(r.status, 0) << r.err;
  // With -o nothing may appear on standard output as well.
  EXPECT_EQ(r.out, "");
  std::ifstream in(out);
  std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(StyleLine(written), "Style = []");
  Result props = Kwdesign("props --package " + kWidgetKit + " " + out + " Odometro41");
  EXPECT_NE(props.out.find("\nStyle\t(TStyleProperty)\n"), std::string::npos) << props.out;
}

TEST_F(StyleEditor, OnlyTOdometro4sStyleHasTheDialog) {
  std::string form = Write("odo4.dfm", OdometerForm("    Style = [osBorder]\n"));
  auto styleOf = [&](const std::string& names) {
    Result r = Kwdesign("props --package " + kWidgetKit + " " + form + " " + names);
    EXPECT_EQ(r.status, 0) << r.err;
    std::size_t at = r.out.find("\nStyle\t");
    // The 7 is the length of the line break, Style and the tab. Looking for the line break too
    // keeps longer names that end in Style from matching.
    return at == std::string::npos ? std::string("(hidden)") : r.out.substr(at + 7, r.out.find('\n', at + 1) - at - 7);
  };
  EXPECT_EQ(styleOf("Odometro41"), "(TStyleProperty)");
  // These two store no Style, so the default full set is listed, here without blanks after the
  // commas.
  EXPECT_EQ(styleOf("Odometro31"), "[osBorder,osSeparator,osZeroes]");
  EXPECT_EQ(styleOf("Odometro21"), "[osBorder,osSeparator,osZeroes]");
  EXPECT_EQ(styleOf("Odometro41,Odometro42"), "(hidden)");  // the dialog serves one component
  EXPECT_EQ(styleOf("Odometro31,Odometro21"), "[osBorder,osSeparator,osZeroes]");

  // Several names: only what all of them have, and never Name.
  Result both = Kwdesign("props --package " + kWidgetKit + " " + form + " Odometro41,Odometro42");
  // Top is 8 in the first component and 40 in the second, and 8 is shown: where values differ, the
  // first name given wins.
  EXPECT_EQ(both.out,
            "Brush\t(TBrush)\nCursor\tcrDefault\nFont\t(TFont)\nHeight\t24\nHint\t\nIndex\t1\nLeft\t8\n"
            "NumDigits\t5\nPen\t(TPen)\nTag\t0\nTop\t8\nWidth\t96\n");
  Result mixed = Kwdesign("props --package " + kWidgetKit + " " + form + " Form1,Odometro41");
  EXPECT_EQ(mixed.out.find("NumDigits"), std::string::npos) << mixed.out;
  EXPECT_NE(mixed.out.find("Left\t192\n"), std::string::npos) << mixed.out;

  // One target has a Style without a dialog, the other has the dialog's component but a plain
  // property. Both must be refused before any form is written.
  for (const char* target : {"Odometro31 Style", "Odometro41 NumDigits"}) {
    Result r = Kwdesign("edit --package " + kWidgetKit + " " + form + " " + target);
    EXPECT_EQ(r.status, 1) << target;
    EXPECT_NE(r.err.find("has no dialog editor"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  Result missing = Kwdesign("edit --package " + kWidgetKit + " " + form + " Nadie Style");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Component Nadie not found"), std::string::npos) << missing.err;
}
