// The form designer: the design surface of one form, frame or data module. It sits on the root
// as its TDesignerHook, so the designed controls never see the mouse and the keyboard; it
// selects, places, moves and sizes components, draws the grid and the grab handles, keeps the
// undo history as snapshots of the form file, copies and pastes form-file text through the
// clipboard, and reads and writes the form file. The object inspector reaches it as an
// IDesignHost.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DesignHost.h"
#include "classes/Streaming.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace designer {

class TFormDesigner : public vcl::TDesignerHook, public IDesignHost {
 public:
  static constexpr int kGrid = 8;
  static constexpr int kHandle = 6;     // a grab handle's side
  static constexpr int kIconSize = 28;  // a non-visual component's icon

  TFormDesigner();
  ~TFormDesigner() override;

  // ---- the form -------------------------------------------------------------------------
  // A new empty form ("Form1") or data module ("DataModule1"), unmodified, no file.
  void NewForm();
  void NewDataModule();
  // Reads a form file in design mode; raises with the file and the place on a bad one (the
  // form open before stays). Unknown classes and properties are kept as written.
  void Open(const std::string& path);
  // Writes the form file where it was opened (text or binary as it was) or to `path`.
  // Raises when it cannot be written.
  void SaveAs(const std::string& path);
  void Save() { SaveAs(fileName_); }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& path) { fileName_ = path; }
  bool Modified() const { return modified_; }
  // The form file text of the form as it is now.
  rtl::AnsiString FormText() const;
  // The window the form is designed in (the form itself, or a host for a data module or a
  // frame), shown beside the designer's main window at its own place.
  vcl::TCustomForm* Surface() const { return surface_; }

  // ---- placing ----------------------------------------------------------------------------
  // The class a click on the form places next (null: clicks select).
  void SetPlacingClass(const classes::TClassInfo* cls) { placing_ = cls; }
  const classes::TClassInfo* PlacingClass() const { return placing_; }
  // Creates a component of the class in `container` (null: the selected container) with its
  // top-left at `at` (nullopt: the next free spot) in the container's client coordinates,
  // named as the designer names them, selected; one undo step. Returns it.
  classes::TComponent* Place(const classes::TClassInfo& cls, vcl::TWinControl* container = nullptr,
                             std::optional<vcl::TPoint> at = std::nullopt,
                             std::optional<vcl::TPoint> size = std::nullopt);
  // The container that placing and pasting go to: the selected component when it takes
  // controls, else the selected component's parent, else the root.
  vcl::TWinControl* SelectedContainer() const;
  // The class's name without the leading T and the first number that names no component yet.
  rtl::AnsiString UniqueName(const rtl::AnsiString& className) const;

  // ---- commands (menus and keys) ------------------------------------------------------------
  bool Undo();
  bool Redo();
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  void CopySelection();
  void CutSelection();
  // Pastes the clipboard's form-file text into the selected container; false when it holds
  // none (the reason in `error`).
  bool Paste(std::string* error = nullptr);
  void DeleteSelection();
  void SelectAll();
  void AlignToGrid();
  void BringToFront();
  void SendToBack();
  // Moves (or with `resize`, sizes) the selection by dx, dy as one step.
  void Nudge(int dx, int dy, bool resize);
  // Tab / Shift+Tab: the next (previous) component in creation order.
  void CycleSelection(bool backwards);
  // Escape: the parent of the selected component.
  void SelectParent();
  // The key a designed control got; true when it was one of the designer's.
  bool HandleKey(unsigned vk, bool shift, bool ctrl);

  // ---- IDesignHost --------------------------------------------------------------------------
  classes::TComponent* Root() const override { return root_.get(); }
  std::vector<classes::TComponent*> Selection() const override;
  void Select(const std::vector<classes::TComponent*>& components) override;
  void BeginChange(const std::string& description) override;
  void EndChange(bool changed) override;
  std::string NewHandlerName(classes::TComponent* component, const std::string& eventName) override;
  // Gives the keyboard to the form, showing its window again when its close box hid it.
  void FocusForm() override;

  // ---- what the main window hears -----------------------------------------------------------
  // The selection or the set of components changed (the inspector rebuilds).
  std::function<void()> OnSelectionChanged;
  // Values changed under the inspector (a drag, a resize).
  std::function<void()> OnValuesChanged;
  // Modified, the file name or the root changed (the title bar).
  std::function<void()> OnStateChanged;
  // A key the designer does not handle itself, for the main window's commands (Ctrl+S, F9…);
  // true when taken.
  std::function<bool(unsigned vk, bool shift, bool ctrl)> OnCommandKey;
  // A placement finished (the palette drops its chosen class).
  std::function<void()> OnPlaced;
  // Runs work that replaces or deletes designed controls once the message being handled is
  // done (a key or a click on a control must not free that control under its own handler).
  // Unset: at once.
  std::function<void(std::function<void()>)> Defer;
  // How a form file is read (the stand-in root class, unknown classes kept); `file` names the
  // file opened, empty when the designer reads its own text again (undo, paste). Unset: in
  // design mode with the stand-ins of the class library.
  std::function<classes::TReadOptions(const classes::TDfmObject& tree, const std::string& file)> ReadOptionsFor;

  // ---- TDesignerHook --------------------------------------------------------------------------
  bool IsDesignMsg(vcl::TControl* sender, vcl::TMessage& message) override;
  void PaintGrid(vcl::TWinControl* container, gdi::DC& dc) override;
  void PaintOverlay(vcl::TWinControl* container, gdi::DC& dc) override;

  // The components in creation order (the root's owned components).
  std::vector<classes::TComponent*> Components() const;

 private:
  enum class DragKind { None, Pending, Move, Resize, Band, Place };
  struct Snapshot {
    rtl::AnsiString text;
    std::vector<rtl::AnsiString> selection;
  };
  void Adopt(std::unique_ptr<classes::TComponent> root);
  void ShowSurface();
  void HideSurface();
  void Restore(const Snapshot& s);
  // Undo or redo: the newest step of `from` restored, the form as it was kept on `to`.
  bool Step(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
  // A form just made or read: its file, no history, unmodified.
  void Fresh(const std::string& path, bool binary);
  Snapshot Take() const;
  void Changed();
  void InvalidateSelection();
  void InvalidateAround(classes::TComponent* c);
  vcl::TWinControl* ContainerOf(classes::TComponent* c) const;
  // The point in the surface's client coordinates of a point of a designed control.
  vcl::TPoint ToSurface(vcl::TControl* sender, vcl::TPoint p) const;
  vcl::TPoint FromSurface(vcl::TWinControl* container, vcl::TPoint p) const;
  // The component under a surface point, passing over `excluded` and what they hold (null: the
  // root's background).
  classes::TComponent* ComponentAt(vcl::TPoint surfacePt, const std::vector<classes::TComponent*>& excluded = {}) const;
  vcl::TWinControl* ContainerAt(vcl::TPoint surfacePt, const std::vector<classes::TComponent*>& excluded) const;
  // The index (0..7) of the handle of the single selection under a surface point, or -1.
  int HandleAt(vcl::TPoint surfacePt) const;
  vcl::TRect SurfaceBounds(classes::TComponent* c) const;
  std::vector<vcl::TRect> HandleRects(const vcl::TRect& bounds) const;
  // The nearest grid line (the value itself with `free`, Alt held).
  static int Snap(int v, bool free);
  void MouseDown(vcl::TPoint p, bool shift, bool alt);
  void MouseMove(vcl::TPoint p, bool alt);
  void MouseUp(vcl::TPoint p, bool alt);
  vcl::TPoint NextFreeSpot(vcl::TWinControl* container) const;
  void ReadTree(const classes::TDfmObject& tree, const std::string& file = "");
  void Later(std::function<void()> work);
  void Commit();

  std::unique_ptr<classes::TComponent> root_;
  std::unique_ptr<vcl::TForm> host_;  // the window a data module is shown in
  vcl::TCustomForm* surface_ = nullptr;
  std::vector<classes::TComponent*> selection_;
  std::vector<Snapshot> undo_, redo_;
  std::optional<Snapshot> pending_;
  std::string fileName_;
  bool binary_ = false;
  bool modified_ = false;
  const classes::TClassInfo* placing_ = nullptr;

  DragKind drag_ = DragKind::None;
  vcl::TPoint dragStart_{}, dragNow_{};
  int dragHandle_ = -1;
  std::vector<vcl::TRect> dragOrigins_;  // the selection's bounds at the press
  classes::TComponent* pressed_ = nullptr;
  bool pressedWasSelected_ = false;
  bool pressShift_ = false;
};

}  // namespace designer
