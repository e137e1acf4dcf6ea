// The password prompt driven as a user drives it, by input scripts on the headless display:
// the results for every way of closing the dialog, the eight-character limit, stars only in
// dumps and pictures, a fresh dialog per call, the stored form's layout, and the package frame.
#include <gtest/gtest.h>

#include <sstream>

#include "classes/Streaming.h"
#include "gdi/Gdi.h"
#include "lockprompt/ComponentePassword.h"
#include "lockprompt/FichaAcceso.h"
#include "rtl/Packages.h"
#include "vcl/DesignIntf.h"
#include "vcl/Forms.h"
#include "win/Display.h"
#include "win/InputScript.h"

namespace {

const char kClave[] = "40917263";

struct Outcome {
  int result;
  std::string out;  // what dump printed
  std::string err;
};

// Runs TPassword::ShowModal with `clave` against an input script.
Outcome Ask(const std::string& clave, const std::string& script) {
  std::vector<win::ScriptCommand> commands;
  win::ScriptError error;
  EXPECT_TRUE(win::ParseInputScript(script, commands, error)) << error.reason;
  std::ostringstream out;
  win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test", &out));
  ComponentePassword::TPassword password(nullptr);
  password.SetClave(clave);
  testing::internal::CaptureStderr();
  int result = password.ShowModal();
  std::string err = testing::internal::GetCapturedStderr();
  win::SetDisplay(win::CreateHeadlessDisplay());
  EXPECT_EQ(FichaAcceso::FAcceso, nullptr);
  EXPECT_EQ(vcl::Application()->MainForm(), nullptr);
  return {result, out.str(), err};
}

struct Case {
  const char* what;
  const char* clave;
  const char* script;
  int result;
};

// Vale is at (168, 8) 89 x 33, Cancelar at (168, 48) 89 x 33 in the client area.
const Case kCases[] = {
    {"the key and Enter", kClave, "type 40917263\nkey Enter\n", vcl::mrOk},
    {"the key and a click on Vale", kClave, "type 40917263\nclick 212 24\n", vcl::mrOk},
    {"the key and Alt+V", kClave, "type 40917263\nkey Alt+V\n", vcl::mrOk},
    {"a ninth character is refused", kClave, "type 409172635\nkey Enter\n", vcl::mrOk},
    {"one character changed", kClave, "type 40917264\nkey Enter\n", vcl::mrNo},
    {"a prefix", kClave, "type 4091726\nkey Enter\n", vcl::mrNo},
    {"other letter case", "clavesec", "type CLAVESEC\nkey Enter\n", vcl::mrNo},
    {"the same letters", "clavesec", "type clavesec\nkey Enter\n", vcl::mrOk},
    {"empty", kClave, "key Enter\n", vcl::mrNo},
    {"corrected with Backspace", kClave, "type 40917264\nkey Backspace\ntype 3\nkey Enter\n", vcl::mrOk},
    {"Escape", kClave, "type 40917263\nkey Escape\n", vcl::mrCancel},
    {"Alt+C", kClave, "type 40917263\nkey Alt+C\n", vcl::mrCancel},
    {"a click on Cancelar", kClave, "type 40917263\nclick 212 64\n", vcl::mrCancel},
    {"closing the window", kClave, "type 40917263\nclose\n", vcl::mrCancel},
    {"no key set: an empty entry", "", "key Enter\n", vcl::mrNo},
    {"no key set: some text", "", "type 1\nkey Enter\n", vcl::mrNo},
};

TEST(Password, ResultsForEveryWayOfClosingTheDialog) {
  for (const Case& c : kCases) {
    Outcome o = Ask(c.clave, c.script);
    EXPECT_EQ(o.result, c.result) << c.what;
    EXPECT_EQ(o.err, "") << c.what;
  }
}

TEST(Password, TheDialogIsLaidOutAsStoredAndShowsStarsOnly) {
  Outcome o = Ask(kClave, "dump\ntype 409172635\ndump\nkey Escape\n");
  EXPECT_EQ(o.result, vcl::mrCancel);
  EXPECT_EQ(o.out.find(kClave), std::string::npos) << o.out;
  std::istringstream lines(o.out);
  std::vector<std::string> dump;
  for (std::string l; std::getline(lines, l);) dump.push_back(l);
  ASSERT_EQ(dump.size(), 8u) << o.out;
  EXPECT_EQ(dump[0].rfind("TFAcceso \"Acceso\" ", 0), 0u) << dump[0];
  // The focus is in the entry field from the start (its client area, inside the border of the
  // field at 16, 40, 121 x 24); the field grows by stars, eight at most. The windows are listed
  // topmost first: the controls the form file gives later lie above the earlier ones.
  EXPECT_EQ(dump[1], "  TButton \"&Cancelar\" (168,48)-(257,81) enabled visible cancel");
  EXPECT_EQ(dump[2], "  TButton \"&Vale\" (168,8)-(257,41) enabled visible default");
  EXPECT_EQ(dump[3], "  TEdit \"\" (18,42)-(135,62) enabled visible focused");
  EXPECT_EQ(dump[7], "  TEdit \"********\" (18,42)-(135,62) enabled visible focused");
}

// Pictures of the dialog after typing different keys of the same length are the same.
TEST(Password, APictureShowsStarsOnly) {
  std::string dir = testing::TempDir();
  Ask(kClave, "shot " + dir + "acceso_vacio.png\ntype 40917263\nshot " + dir + "acceso_a.png\nkey Escape\n");
  Ask(kClave, "type 11111111\nshot " + dir + "acceso_b.png\nkey Escape\n");
  gdi::Surface empty = gdi::LoadPngFile(dir + "acceso_vacio.png"), a = gdi::LoadPngFile(dir + "acceso_a.png"),
               b = gdi::LoadPngFile(dir + "acceso_b.png");
  ASSERT_EQ(a.Width(), 274);
  ASSERT_EQ(a.Height(), 97);
  int differ = 0, fromEmpty = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      differ += a.ColorAt(x, y) != b.ColorAt(x, y);
      fromEmpty += a.ColorAt(x, y) != empty.ColorAt(x, y);
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(fromEmpty, 20);  // the stars are drawn
}

// Each star of the entry field stands apart from the next: the columns of the field that hold
// ink make one run per typed character (the caret, a full-height line, not counted).
TEST(Password, EachStarStandsApart) {
  const std::string shot = testing::TempDir() + "acceso_estrellas.png";
  for (int typed : {1, 5, 8}) {
    SCOPED_TRACE(typed);
    Ask(kClave, "type " + std::string(std::size_t(typed), '1') + "\nshot " + shot + "\nkey Escape\n");
    gdi::Surface picture = gdi::LoadPngFile(shot);
    const gdi::Pixel background = picture.PixelAt(130, 50);
    int runs = 0, inkRows = 0;
    bool inRun = false;
    for (int x = 19; x < 134; ++x) {  // the field's client area, inside its border
      int ink = 0;
      for (int y = 43; y < 61; ++y) ink += picture.PixelAt(x, y) != background;
      bool star = ink > 0 && ink < 10;
      runs += star && !inRun;
      inRun = star;
      inkRows = std::max(inkRows, ink);
    }
    EXPECT_EQ(runs, typed);
    EXPECT_GE(inkRows, 3);  // the stars are drawn
  }
}

TEST(Password, TheStoredFormAsDesigned) {
  FichaAcceso::TFAcceso form(nullptr);
  EXPECT_EQ(form.Caption(), "Acceso");
  EXPECT_EQ(form.Left(), 200);
  EXPECT_EQ(form.Top(), 95);
  EXPECT_EQ(form.ClientWidth(), 274);
  EXPECT_EQ(form.ClientHeight(), 97);
  EXPECT_EQ(form.BorderStyle(), vcl::bsDialog);
  EXPECT_EQ(form.Position(), vcl::poDesigned);
  EXPECT_EQ(form.Font()->Name(), "System");
  EXPECT_EQ(form.Font()->Height(), -13);
  EXPECT_EQ(form.Label1->Caption(), "Introduzca clave");
  EXPECT_EQ(form.CAcceso->MaxLength(), 8);
  EXPECT_EQ(form.CAcceso->PasswordChar(), '*');
  EXPECT_EQ(form.CAcceso->Text(), "");
  EXPECT_TRUE(form.BVale->Default());
  EXPECT_EQ(form.BVale->ModalResult(), vcl::mrNone);
  EXPECT_TRUE(form.BCancelar->Cancel());
  EXPECT_EQ(form.BCancelar->ModalResult(), vcl::mrCancel);
  EXPECT_EQ(form.CAcceso->TabOrder(), 0);
  EXPECT_EQ(form.BVale->TabOrder(), 1);
  EXPECT_EQ(form.BCancelar->TabOrder(), 2);
}

TEST(Password, EveryCallShowsAFreshEmptyDialog) {
  ComponentePassword::TPassword password(nullptr);
  password.SetClave(kClave);
  for (const char* script : {"type 1234\nkey Escape\n", "dump\ntype 40917263\nkey Enter\n"}) {
    std::vector<win::ScriptCommand> commands;
    win::ScriptError error;
    ASSERT_TRUE(win::ParseInputScript(script, commands, error));
    std::ostringstream out;
    win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test", &out));
    int result = password.ShowModal();
    win::SetDisplay(win::CreateHeadlessDisplay());
    EXPECT_EQ(FichaAcceso::FAcceso, nullptr);
    if (out.str().empty()) {
      EXPECT_EQ(result, vcl::mrCancel);
    } else {
      EXPECT_NE(out.str().find("Edit \"\""), std::string::npos) << out.str();
      EXPECT_EQ(result, vcl::mrOk);
    }
  }
}

// The key is a run-time property: a form file with the component holds no trace of it, and
// the property list does not offer it.
TEST(Password, TheKeyIsNeverStreamed) {
  vcl::TForm form(nullptr);
  form.SetName("Form1");
  auto* password = new ComponentePassword::TPassword(&form);
  password->SetName("Password1");
  password->SetClave(kClave);
  rtl::AnsiString text = classes::WriteComponent(&form);
  EXPECT_NE(text.find("object Password1: TPassword"), std::string::npos) << text;
  EXPECT_EQ(text.find(kClave), std::string::npos) << text;
  EXPECT_EQ(text.find("Clave"), std::string::npos) << text;
  EXPECT_EQ(ComponentePassword::TPassword::ClassInfo().FindProperty("Clave"), nullptr);
  EXPECT_NE(ComponentePassword::TPassword::ClassInfo().FindMethod("ShowModal"), nullptr);
}

// A key longer than the field could never be typed: SetClave refuses it, keeps the key it had
// and does not tell the refused key in its message. Eight characters, accented ones included,
// are a key.
TEST(Password, AKeyLongerThanTheFieldIsRefused) {
  ComponentePassword::TPassword password(nullptr);
  password.SetClave(kClave);
  try {
    password.SetClave("409172631");
    ADD_FAILURE() << "a nine-character key was taken";
  } catch (const rtl::EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "La clave tiene 9 caracteres; el campo de acceso admite 8 como máximo");
  }
  EXPECT_EQ(password.Clave(), kClave);
  const rtl::AnsiString accented = rtl::Utf8ToAnsi("señor12ñ");
  ASSERT_EQ(accented.size(), 8u);
  password.SetClave(accented);
  EXPECT_EQ(password.Clave(), accented);
  EXPECT_EQ(Ask(accented, "type señor12ñ\nkey Enter\n").result, vcl::mrOk);
}

TEST(Password, WithoutAScriptTheEndOfInputCancels) {
  // A headless display that can take no input ends the modal loop as a closed window would.
  win::SetDisplay(win::CreateScriptedHeadlessDisplay({}, "empty"));
  ComponentePassword::TPassword password(nullptr);
  password.SetClave(kClave);
  testing::internal::CaptureStderr();
  EXPECT_EQ(password.ShowModal(), vcl::mrCancel);
  testing::internal::GetCapturedStderr();
  win::SetDisplay(win::CreateHeadlessDisplay());
}

TEST(LockPromptPackage, FrameAndPalette) {
  rtl::HMODULE m = rtl::LoadPackage(KW_BIN_DIR "/LockPrompt.so");
  const KwPackageInfoTable* t = rtl::PackageInfoTable(m);
  ASSERT_NE(t, nullptr);
  std::vector<std::string> units;
  for (int i = 0; i < t->UnitCount; ++i) units.push_back(t->Units[i].Name);
  EXPECT_EQ(units, (std::vector<std::string>{"SysInit", "ComponentePassword", "FichaAcceso", "LockPrompt"}));
  EXPECT_STREQ(t->Requires[0], "vcl50");
  EXPECT_EQ(rtl::GetPackageDescription(m), "Componente Password");
  rtl::TVersionInfo v;
  ASSERT_TRUE(rtl::GetModuleVersion(m, v));
  EXPECT_EQ(v.FileVersion, "1.0.0.0");
  EXPECT_EQ(v.Language, 0x0C0A);
  EXPECT_EQ(v.CodePage, 1252);
  for (int i = 0; i < t->UnitCount; ++i)
    if (t->Units[i].Register) t->Units[i].Register();
  std::vector<vcl::TPaletteEntry> palette = vcl::PaletteRegistrations();
  ASSERT_EQ(palette.size(), 1u);
  EXPECT_EQ(palette[0].Page, "Dialogs");
  EXPECT_STREQ(palette[0].Class->ClassName, "TPassword");
  rtl::UnloadPackage(m);
}

}  // namespace
