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

  // The main window's own keys (Ctrl+P, F11, Ctrl+S, F9…), from wherever they come; true when
  // one was taken.
  bool CommandKey(unsigned vk, bool shift, bool ctrl);

  // Asks for a file name in a small dialog; empty when cancelled.
  std::string AskFileName(const std::string& title, const std::string& initial);

  void Dispatch(vcl::TMessage& message) override;

 private:
  void BuildMenu();
  void UpdateCaption();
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
