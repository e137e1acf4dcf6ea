// The component palette: a search field, one tab per registered page (in registration order)
// and one button per class of the page with its palette picture. A click on a button chooses
// the class that the next click on the form places; text in the search field shows the classes
// of every page whose names contain it, and Enter places one of the first at once.
#pragma once

#include <functional>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/StdCtrls.h"

namespace designer {

class TComponentPalette : public vcl::TCustomControl {
  KW_CLASS(TComponentPalette, vcl::TCustomControl)
  explicit TComponentPalette(classes::TComponent* owner);
  ~TComponentPalette() override;

  static constexpr int kSearchHeight = 22, kTabHeight = 20, kButton = 28;

  // Reads the palette's registrations again (after packages were loaded).
  void Reload();
  // The pages and the page shown (ignored while a search filters).
  const std::vector<rtl::AnsiString>& Pages() const { return pages_; }
  int ActivePage() const { return activePage_; }
  void SetActivePage(int index);
  // The classes the buttons show now: the active page's, or the search's matches.
  std::vector<const classes::TClassInfo*> ShownClasses() const;
  // The chosen class (its button pressed), or null.
  const classes::TClassInfo* Chosen() const { return chosen_; }
  void SetChosen(const classes::TClassInfo* cls);
  vcl::TEdit* SearchField() const { return search_; }
  // Ctrl+P: the keyboard to the search field, its text selected.
  void FocusSearch();
  // Button and tab rectangles, in client coordinates.
  vcl::TRect TabRect(int index) const;
  vcl::TRect ButtonRect(int index) const;

  // A class was chosen or unchosen by a click.
  std::function<void(const classes::TClassInfo*)> OnChoose;
  // Enter in the search field, with its first match (null when nothing matches).
  std::function<void(const classes::TClassInfo*)> OnPlace;
  // Escape in the search field.
  std::function<void()> OnLeave;

  void GetClickableParts(std::vector<win::WindowPart>& parts) override;

 protected:
  void Paint() override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  // The button under the mouse gives its class name as the hint.
  void MouseMove(vcl::TShiftState shift, int x, int y) override;
  void BoundsChanged() override;

 private:
  void SearchChanged(classes::TObject*);
  void SearchKey(classes::TObject*, uint16_t& key, vcl::TShiftState);
  vcl::TEdit* search_ = nullptr;
  std::vector<rtl::AnsiString> pages_;
  int activePage_ = 0;
  const classes::TClassInfo* chosen_ = nullptr;
};

}  // namespace designer
