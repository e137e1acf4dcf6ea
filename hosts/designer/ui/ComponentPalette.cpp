// The component palette (see ComponentPalette.h).
#include "ComponentPalette.h"

#include <algorithm>

#include "ComponentIcons.h"
#include "vcl/DesignIntf.h"
#include "win/MessageQueue.h"

namespace designer {

using rtl::AnsiString;
using vcl::TRect;

// Shows component classes as buttons and turns clicks and keys into callbacks. ShownClasses
// decides which buttons exist at the moment; painting, mouse hits, hints and Enter each ask it
// anew, so a button's index means the same class in all of them. TabRect and ButtonRect give the
// one layout used both for drawing and for hit tests. The control keeps the pages, the active page
// and the chosen class, and leaves the placing itself to whoever sets OnChoose and OnPlace.
KW_IMPLEMENT_CLASS(TComponentPalette)

TComponentPalette::TComponentPalette(classes::TComponent* owner) : vcl::TCustomControl(owner) {
  SetControlStyle({vcl::csOpaque, vcl::csCaptureMouse});
  search_ = new vcl::TEdit(this);
  search_->SetParent(this);
  search_->SetHint("Search the palette");
  search_->SetOnChange([this](classes::TObject* s) { SearchChanged(s); });
  search_->SetOnKeyDown(
      [this](classes::TObject* s, uint16_t& key, vcl::TShiftState shift) { SearchKey(s, key, shift); });
  Reload();
}

TComponentPalette::~TComponentPalette() = default;

void TComponentPalette::Reload() {
  pages_ = vcl::PalettePages();
  // Keeps the active page if it still exists: with 3 pages an index of 5 becomes 2. With no pages
  // the upper bound is held at 0, because std::clamp needs a low bound that is not above the high
  // one.
  activePage_ = std::clamp(activePage_, 0, std::max(0, static_cast<int>(pages_.size()) - 1));
  Invalidate();
}

void TComponentPalette::BoundsChanged() {
  // The field is null until the constructor has made it. Its width follows the palette within 40
  // to 220: a palette 300 wide gives 220, one 30 wide gives 40.
  if (search_) search_->SetBounds(2, 1, std::max(40, std::min(Width() - 4, 220)), kSearchHeight - 2);
}

void TComponentPalette::SetActivePage(int index) {
  // Refusing an index outside the list keeps activePage_ usable as an index whenever pages_ is not
  // empty.
  if (index < 0 || index >= static_cast<int>(pages_.size())) return;
  activePage_ = index;
  Invalidate();
}

std::vector<const classes::TClassInfo*> TComponentPalette::ShownClasses() const {
  // Both the text and the class names are put in capitals, so the search ignores case.
  AnsiString filter = search_ ? rtl::UpperCase(search_->Text()) : AnsiString();
  if (filter.empty())
    return pages_.empty() ? std::vector<const classes::TClassInfo*>{}
                          : vcl::PaletteClasses(pages_[std::size_t(activePage_)]);
  // Every page's matches, those that begin with the text first, each group in palette order.
  std::vector<const classes::TClassInfo*> starts, contains;
  for (const vcl::TPaletteEntry& e : vcl::PaletteRegistrations()) {
    AnsiString name = rtl::UpperCase(e.Class->ClassName);
    std::size_t at = name.find(filter);
    if (at == AnsiString::npos) {
      // "Odometro4" finds TOdometro4 too.
      if (name.size() > 1 && name.compare(1, AnsiString::npos, filter) == 0)
        at = 1;
      else
        continue;
    }
    // The leading T does not count against a name. For "BUT", TBUTTON matches at 1 and goes to the
    // first group, while TRADIOBUTTON matches at 6 and goes to the second.
    bool begins = at == 0 || (at == 1 && name[0] == 'T');
    auto& list = begins ? starts : contains;
    // A class registered on two pages gets one button in the results.
    if (std::find(list.begin(), list.end(), e.Class) == list.end()) list.push_back(e.Class);
  }
  // An exact name comes before the longer ones it begins.
  std::stable_sort(starts.begin(), starts.end(), [&](const classes::TClassInfo* a, const classes::TClassInfo* b) {
    auto exact = [&](const classes::TClassInfo* c) {
      AnsiString n = rtl::UpperCase(c->ClassName);
      return n == filter || (n.size() > 1 && n.substr(1) == filter);
    };
    // Only exact names move forward; the stable sort leaves the rest in palette order.
    return exact(a) && !exact(b);
  });
  starts.insert(starts.end(), contains.begin(), contains.end());
  return starts;
}

void TComponentPalette::SetChosen(const classes::TClassInfo* cls) {
  // Does not call OnChoose, so the owner can release the button after a placement without starting
  // another choice.
  if (chosen_ == cls) return;
  chosen_ = cls;
  Invalidate();
}

void TComponentPalette::FocusSearch() {
  if (!search_->CanFocus()) return;
  search_->SetFocus();
  search_->SelectAll();
}

TRect TComponentPalette::TabRect(int index) const {
  int x = 2;
  for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
    // The width is reckoned from the name's length, not measured: "Standard" gives 8 * 7 + 14 =
    // 70, so the first tab spans 2 to 72 and the next begins at 72.
    int w = static_cast<int>(pages_[std::size_t(i)].size()) * 7 + 14;
    if (i == index) return {x, kSearchHeight, x + w, kSearchHeight + kTabHeight};
    x += w;
  }
  return {};
}

TRect TComponentPalette::ButtonRect(int index) const {
  // At a width of 500, (500 - 4) / 28 gives 17 buttons a row, so index 17 starts the second row at
  // x = 2, y = 44 + 28 = 72. At least one per row keeps the division below valid in a very narrow
  // palette.
  int perRow = std::max(1, (Width() - 4) / kButton);
  int top = kSearchHeight + kTabHeight + 2;
  int x = 2 + (index % perRow) * kButton, y = top + (index / perRow) * kButton;
  return {x, y, x + kButton, y + kButton};
}

void TComponentPalette::Paint() {
  // The context with the control's font selected.
  gdi::DC& dc = Canvas()->DrawingContext();
  TRect client = ClientRect();
  dc.FillRect(client, gdi::Brush{gdi::bsSolid, vcl::ColorToRGB(vcl::clBtnFace)});
  // While a search filters, no tab is drawn as active, since the buttons may come from several
  // pages.
  bool filtered = !search_->Text().empty();
  dc.SetBkMode(gdi::TRANSPARENT);
  for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
    TRect r = TabRect(i);
    bool active = !filtered && i == activePage_;
    if (active) dc.FillRect(r, gdi::Brush{gdi::bsSolid, gdi::RGB(255, 255, 255)});
    dc.FrameRect(r, gdi::Brush{gdi::bsSolid, gdi::RGB(128, 128, 128)});
    dc.SetTextColor(gdi::RGB(0, 0, 0));
    dc.DrawText(pages_[std::size_t(i)], r, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
  }
  std::vector<const classes::TClassInfo*> shown = ShownClasses();
  for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
    TRect r = ButtonRect(i);
    bool pressed = shown[std::size_t(i)] == chosen_;
    gdi::COLORREF light = gdi::RGB(255, 255, 255), dark = gdi::RGB(128, 128, 128);
    // Swapping the light and dark edges makes the button look sunken; the picture also shifts by
    // one pixel.
    if (pressed) std::swap(light, dark);
    dc.FillRect({r.left, r.top, r.right, r.top + 1}, gdi::Brush{gdi::bsSolid, light});
    dc.FillRect({r.left, r.top, r.left + 1, r.bottom}, gdi::Brush{gdi::bsSolid, light});
    dc.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, gdi::Brush{gdi::bsSolid, dark});
    dc.FillRect({r.right - 1, r.top, r.right, r.bottom}, gdi::Brush{gdi::bsSolid, dark});
    const gdi::Surface& picture = PaletteBitmap(*shown[std::size_t(i)]);
    // A picture larger than 24 pixels is cut at its right and bottom, not scaled, so it stays
    // inside the edges.
    int w = std::min(picture.Width(), kButton - 4), h = std::min(picture.Height(), kButton - 4);
    int off = pressed ? 1 : 0;
    dc.BitBlt(r.left + (kButton - w) / 2 + off, r.top + (kButton - h) / 2 + off, w, h, picture, 0, 0);
  }
}

void TComponentPalette::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  vcl::TCustomControl::MouseDown(button, shift, x, y);
  if (button != vcl::mbLeft) return;
  for (int i = 0; i < static_cast<int>(pages_.size()); ++i)
    if (gdi::PtInRect(TabRect(i), {x, y})) {
      // The filter has to go first, or ShownClasses would go on listing matches instead of the
      // page just clicked.
      if (!search_->Text().empty()) search_->SetText("");
      SetActivePage(i);
      return;
    }
  std::vector<const classes::TClassInfo*> shown = ShownClasses();
  for (int i = 0; i < static_cast<int>(shown.size()); ++i)
    if (gdi::PtInRect(ButtonRect(i), {x, y})) {
      // A second click on the pressed button takes the choice back, and OnChoose then receives
      // null.
      SetChosen(chosen_ == shown[std::size_t(i)] ? nullptr : shown[std::size_t(i)]);
      if (OnChoose) OnChoose(chosen_);
      return;
    }
}

void TComponentPalette::MouseMove(vcl::TShiftState shift, int x, int y) {
  vcl::TCustomControl::MouseMove(shift, x, y);
  std::vector<const classes::TClassInfo*> shown = ShownClasses();
  AnsiString hint;
  for (int i = 0; i < static_cast<int>(shown.size()); ++i)
    if (gdi::PtInRect(ButtonRect(i), {x, y})) hint = shown[std::size_t(i)]->ClassName;
  SetHint(hint);
  SetShowHint(!hint.empty());
}

void TComponentPalette::SearchChanged(classes::TObject*) {
  Invalidate();
}

void TComponentPalette::SearchKey(classes::TObject*, uint16_t& key, vcl::TShiftState) {
  if (key == win::VK_RETURN) {
    key = 0;
    std::vector<const classes::TClassInfo*> shown = ShownClasses();
    // An empty field lists the whole active page, so without this test Enter would place that
    // page's first class.
    if (OnPlace) OnPlace(search_->Text().empty() || shown.empty() ? nullptr : shown.front());
  } else if (key == win::VK_ESCAPE) {
    key = 0;
    if (OnLeave) OnLeave();
  }
}

void TComponentPalette::GetClickableParts(std::vector<win::WindowPart>& parts) {
  bool filtered = !search_->Text().empty();
  for (int i = 0; i < static_cast<int>(pages_.size()); ++i)
    parts.push_back({"tab", pages_[std::size_t(i)], TabRect(i), !filtered && i == activePage_ ? "selected" : ""});
  std::vector<const classes::TClassInfo*> shown = ShownClasses();
  for (int i = 0; i < static_cast<int>(shown.size()); ++i)
    parts.push_back(
        {"button", shown[std::size_t(i)]->ClassName, ButtonRect(i), shown[std::size_t(i)] == chosen_ ? "pressed" : ""});
}

}  // namespace designer
