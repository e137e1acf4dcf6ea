// Message boxes: the console presenter, default buttons, and presenters installed by tests.
#include <gtest/gtest.h>

#include "vcl/Dialogs.h"
#include "win/MessageBox.h"

using namespace win;

TEST(MessageBoxes, ConsolePresenterWritesOneLineAndAnswersTheDefault) {
  ::testing::internal::CaptureStderr();
  // In Windows-1252 the byte F1 is ñ, which the console line carries as UTF-8 (C3 B1). CR and LF
  // each turn into a space, hence the two spaces before the 7, and the caption "T" is not printed.
  int answer = MessageBox(nullptr, "Se han realizado\r\n7 llamadas \xF1", "T", MB_OK);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Se han realizado  7 llamadas \xC3\xB1\n");
  EXPECT_EQ(answer, IDOK);
}

TEST(MessageBoxes, DefaultButtons) {
  struct Case {
    unsigned flags;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_RETRYCANCEL, IDRETRY},
  };
  for (const Case& c : cases) {
    MessageBoxRequest r;
    r.Flags = c.flags;
    // The flags are streamed because the cases share this one line, and a failure would not
    // otherwise say which failed.
    EXPECT_EQ(r.DefaultButton(), c.answer) << c.flags;
  }
}

TEST(MessageBoxes, ShowMessageGoesThroughTheInstalledPresenter) {
  std::vector<MessageBoxRequest> seen;
  auto previous = SetMessageBoxPresenter([&](const MessageBoxRequest& r) {
    seen.push_back(r);
    return IDOK;
  });
  vcl::SetApplicationTitle("Prueba");
  vcl::ShowMessage("Hola");
  // Restored before the ASSERT below, which returns on failure: the lambda refers to the local
  // `seen` and must not stay installed after it is gone.
  SetMessageBoxPresenter(previous);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "Hola");
  EXPECT_EQ(seen[0].Caption, "Prueba");
  EXPECT_EQ(seen[0].Flags, static_cast<unsigned>(MB_OK));
}
