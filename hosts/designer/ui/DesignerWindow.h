// The designer's main window: the menus (File, Edit, View, Run), the component palette and the
// object inspector, and the commands and keys that tie them to the form designer. The form
// being designed shows in a window of its own beside it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComponentPalette.h"
#include "FormDesigner.h"
#include "ObjectInspector.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

namespace designer {

class TDesignerWindow : public vcl::TForm {
  KW_CLASS(TDesignerWindow, vcl::TForm)
  // `packages` are passed on to the form run by Run (F9).
  explicit TDesignerWindow(std::vector<std::string> packages = {});
  ~TDesignerWindow() override;

  TFormDesigner& Designer() { return *designer_; }
  TComponentPalette* Palette() const { return palette_; }
  TObjectInspector* Inspector() const { return inspector_; }
  vcl::TMainMenu* MainMenu() const { return menu_; }

  // The commands of the menus (and their keys). Each reports a failure in a message box.
  void NewForm();
  void NewDataModule();
  bool OpenFile(const std::string& path);
  // Save asks for a file name when the form has none yet; false when not saved.
  bool SaveForm();
  bool SaveFormAs();
  // Starts `kwdesign run` of the saved form as a child process on the same display.
  void RunForm();
  // Closing asks whether to save unsaved changes; false when the user cancels.
  bool QueryClose();

  // A key that the designed form does not take itself runs the menu item whose shortcut it
  // is (Ctrl+P, F11, Ctrl+S, F9…); true when one did. Keys in this window reach the items
  // through the application's shortcut handling.
  bool CommandKey(unsigned vk, bool shift, bool ctrl);

  // Asks for a form file in the open or save dialog, starting at `initial`; the full path
  // chosen, empty when cancelled. Saving asks before it overwrites a file.
  std::string AskFileName(bool saving, const std::string& initial);
  // File > Open: asks whether to save the changes, then for the file to open.
  void OpenFileAsked();

  void Dispatch(vcl::TMessage& message) override;

 private:
  void BuildMenu();
  void UpdateCaption();
  // After a save: updates the form's C++ unit when one lies beside the file.
  void UpdateUnit();
  void RunLater(std::function<void()> work);
  void Report(const std::exception& e);

  std::vector<std::string> packages_;
  std::unique_ptr<TFormDesigner> designer_;
  TComponentPalette* palette_ = nullptr;
  TObjectInspector* inspector_ = nullptr;
  vcl::TMainMenu* menu_ = nullptr;
  std::deque<std::function<void()>> later_;
  std::vector<int> children_;  // processes started by Run
};

}  // namespace designer
