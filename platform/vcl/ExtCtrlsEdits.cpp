// The unit's edits and lists of the newer class library: TLabeledEdit with its bound label,
// TButtonedEdit with its two picture buttons, TLinkLabel and TColorBox.
#include <algorithm>
#include <mutex>

#include "vcl/DesignIntf.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ImgList.h"
#include "vcl/Menus.h"

namespace vcl {

// ---- TBoundLabel / TLabeledEdit ----------------------------------------------------------

KW_IMPLEMENT_CLASS(TBoundLabel)

void TBoundLabel::Publish(classes::Published<TBoundLabel>& p) {
  // Its place is the edit's to decide: not stored.
  p.Property("Left", &TBoundLabel::Left, &TBoundLabel::SetLeft).Stored(false);
  p.Property("Top", &TBoundLabel::Top, &TBoundLabel::SetTop).Stored(false);
  // Not stored either, since the edit's constructor already points the label at the edit.
  p.Property("FocusControl", &TBoundLabel::FocusControl, &TBoundLabel::SetFocusControl).Stored(false);
}

TBoundLabel::TBoundLabel(classes::TComponent* owner) : TLabel(owner) {}

// The owner is the TLabeledEdit that made the label. Both states count as reading, so a caption or
// font that arrives at any point of the load leaves the stored size alone.
bool TBoundLabel::EditReading() const {
  return Owner() && (Owner()->ComponentState().Contains(classes::csReading) ||
                     Owner()->ComponentState().Contains(classes::csLoading));
}

// While its edit is read the label keeps the size the file gives it.
void TBoundLabel::TextChanged() {
  // Repaints without going on to TLabel's handler, which could resize the label to its new text.
  if (EditReading()) return Invalidate();
  TLabel::TextChanged();
}

void TBoundLabel::FontChanged() {
  // Past TLabel on purpose: its handler would size the label to the new font.
  if (EditReading()) return TGraphicControl::FontChanged();  // NOLINT(bugprone-parent-virtual-call)
  TLabel::FontChanged();
}

KW_IMPLEMENT_CLASS(TLabeledEdit)

void TLabeledEdit::Publish(classes::Published<TLabeledEdit>& p) {
  // Published without a setter: the edit makes its label in the constructor and keeps that same
  // object, so reading a form file fills the existing label in.
  p.Property("EditLabel", &TLabeledEdit::EditLabel).Before("Enabled");
  p.Property("LabelPosition", &TLabeledEdit::LabelPosition, &TLabeledEdit::SetLabelPosition)
      .Default(lpAbove)
      .Before("MaxLength");
  p.Property("LabelSpacing", &TLabeledEdit::LabelSpacing, &TLabeledEdit::SetLabelSpacing)
      .Default(3)
      .Before("MaxLength");
}

// The edit is the label's owner, which is what EditReading relies on to find the edit's state, and
// also why no destructor here deletes the label.
TLabeledEdit::TLabeledEdit(classes::TComponent* owner) : TEdit(owner) {
  label_ = new TBoundLabel(this);  // owned, unnamed: stored as part of the edit
  label_->SetFocusControl(this);
}

void TLabeledEdit::SetLabelPosition(TLabelPosition p) {
  labelPosition_ = p;
  PlaceLabel();
}

void TLabeledEdit::SetLabelSpacing(int32_t v) {
  labelSpacing_ = v;
  PlaceLabel();
}

// The label is a sibling of the edit, not a child: its bounds are in the parent's coordinates. It
// therefore has to move to each new parent together with the edit, and is placed again there.
void TLabeledEdit::SetParent(TWinControl* parent) {
  TEdit::SetParent(parent);
  if (label_) {
    label_->SetParent(parent);
    PlaceLabel();
  }
}

// The base call comes first because PlaceLabel reads Left, Top, Width and Height back from the
// edit, so the label follows the bounds the edit really took, not the ones asked for.
void TLabeledEdit::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TEdit::SetBounds(left, top, width, height);
  PlaceLabel();
}

// Moves the label and leaves its size as it is. With an edit at left 10, top 50, 21 high, a label
// 13 high and a spacing of 3, lpAbove puts the label's top at 50 - 13 - 3 = 34 and lpBelow at 50 +
// 21 + 3 = 74; the side positions centre it at 50 + (21 - 13) / 2 = 54.
void TLabeledEdit::PlaceLabel() {
  if (!label_) return;
  int w = label_->Width(), h = label_->Height();
  switch (labelPosition_) {
    case lpAbove:
      label_->SetBounds(Left(), Top() - h - labelSpacing_, w, h);
      break;
    case lpBelow:
      label_->SetBounds(Left(), Top() + Height() + labelSpacing_, w, h);
      break;
    case lpLeft:
      label_->SetBounds(Left() - w - labelSpacing_, Top() + (Height() - h) / 2, w, h);
      break;
    case lpRight:
      label_->SetBounds(Left() + Width() + labelSpacing_, Top() + (Height() - h) / 2, w, h);
      break;
  }
}

// The edit's bounds may be read before the label's own size, and the places above and to the left
// depend on that size, so the label is placed once more when everything is in.
void TLabeledEdit::Loaded() {
  TEdit::Loaded();
  PlaceLabel();
}

// The base class handles the message first; the label then copies the edit's resulting state.
void TLabeledEdit::Dispatch(TMessage& m) {
  TEdit::Dispatch(m);
  // The label follows the edit in and out of sight and in and out of use.
  if (label_ && m.Msg == CM_VISIBLECHANGED) label_->SetVisible(Visible());
  if (label_ && m.Msg == CM_ENABLEDCHANGED) label_->SetEnabled(Enabled());
}

// ---- TEditButton / TButtonedEdit ---------------------------------------------------------

KW_IMPLEMENT_CLASS(TEditButton)

void TEditButton::Publish(classes::Published<TEditButton>& p) {
  // The defaults here repeat the member initialisers in the class: -1 for each picture index,
  // enabled, not visible. Change the two together, or a form file that leaves a property out will
  // be read back with another value.
  p.Property("DisabledImageIndex", &TEditButton::DisabledImageIndex, &TEditButton::SetDisabledImageIndex).Default(-1);
  p.Property("Enabled", &TEditButton::Enabled, &TEditButton::SetEnabled).Default(true);
  p.Property("Hint", &TEditButton::Hint, &TEditButton::SetHint);
  p.Property("HotImageIndex", &TEditButton::HotImageIndex, &TEditButton::SetHotImageIndex).Default(-1);
  p.Property("ImageIndex", &TEditButton::ImageIndex, &TEditButton::SetImageIndex).Default(-1);
  p.Property("PressedImageIndex", &TEditButton::PressedImageIndex, &TEditButton::SetPressedImageIndex).Default(-1);
  p.Property("Visible", &TEditButton::Visible, &TEditButton::SetVisible).Default(false);
}

// A button made without an edit has nobody to tell, so its setters just store the value.
void TEditButton::Changed() {
  if (edit_) edit_->ButtonsChanged();
}

void TEditButton::SetEnabled(bool v) {
  enabled_ = v;
  Changed();
}

void TEditButton::SetImageIndex(int32_t v) {
  imageIndex_ = v;
  Changed();
}

void TEditButton::SetVisible(bool v) {
  visible_ = v;
  Changed();
}

// Copies the fields directly and reports once at the end, so the edit lays its buttons out a
// single time. The link to the edit is not copied: the button stays with its own edit. A source of
// another class, or null, goes to the base class.
void TEditButton::Assign(const classes::TPersistent* source) {
  auto* b = dynamic_cast<const TEditButton*>(source);
  if (!b) return TPersistent::Assign(source);
  enabled_ = b->enabled_, visible_ = b->visible_, imageIndex_ = b->imageIndex_;
  disabledImageIndex_ = b->disabledImageIndex_, hotImageIndex_ = b->hotImageIndex_;
  pressedImageIndex_ = b->pressedImageIndex_, hint_ = b->hint_;
  Changed();
}

// The face of a button: a windowless picture over the edit's end, clicked like a button.
class TButtonedEdit::ButtonFace : public TCustomControl {
 public:
  // The edit owns its two faces, so the pointer back to it stays good for as long as a face lives.
  // csClickEvents is what turns a press and release on the face into Click.
  ButtonFace(TButtonedEdit* edit, bool right) : TCustomControl(edit), edit_(edit), right_(right) {
    SetControlStyle({csCaptureMouse, csClickEvents});
    SetParentColor(true);
  }
  // Does nothing unless both the button and the whole edit are enabled. The handler gets the edit
  // as its sender, not this inner face, which the program never sees.
  void Click() override {
    TEditButton* b = right_ ? edit_->RightButton() : edit_->LeftButton();
    if (!b->Enabled() || !edit_->Enabled()) return;
    const classes::TNotifyEvent& e = right_ ? edit_->OnRightButtonClick() : edit_->OnLeftButtonClick();
    if (e) e(edit_);
  }

 protected:
  void Paint() override {
    TEditButton* b = right_ ? edit_->RightButton() : edit_->LeftButton();
    TCustomImageList* images = edit_->Images();
    // Filled with the edit's colour before anything else, so the face blends into the field even
    // when there are no Images to draw.
    Canvas()->Handle()->FillRect({0, 0, Width(), Height()}, gdi::Brush{gdi::bsSolid, ColorToRGB(edit_->Color())});
    if (!images) return;
    bool enabled = b->Enabled() && edit_->Enabled();
    // A disabled button prefers its own disabled picture. With ImageIndex 2 and DisabledImageIndex
    // 5, a disabled button draws picture 5 as it is; with DisabledImageIndex -1 it draws picture 2
    // and passes false below, asking the list for its disabled look.
    int index = !enabled && b->DisabledImageIndex() >= 0 ? b->DisabledImageIndex() : b->ImageIndex();
    images->Draw(Canvas(), (Width() - images->Width()) / 2, (Height() - images->Height()) / 2, index,
                 enabled || b->DisabledImageIndex() >= 0);
  }

 private:
  TButtonedEdit* edit_;
  bool right_;
};

KW_IMPLEMENT_CLASS(TButtonedEdit)

void TButtonedEdit::Publish(classes::Published<TButtonedEdit>& p) {
  p.Property("Images", &TButtonedEdit::Images, &TButtonedEdit::SetImages).Before("MaxLength");
  p.Property("LeftButton", &TButtonedEdit::LeftButton, &TButtonedEdit::SetLeftButton).Before("MaxLength");
  p.Property("RightButton", &TButtonedEdit::RightButton, &TButtonedEdit::SetRightButton).Before("ShowHint");
  p.Property("OnLeftButtonClick", &TButtonedEdit::OnLeftButtonClick, &TButtonedEdit::SetOnLeftButtonClick);
  p.Property("OnRightButtonClick", &TButtonedEdit::OnRightButtonClick, &TButtonedEdit::SetOnRightButtonClick);
}

// The two TEditButton objects must exist before the faces are laid out, as ButtonRect asks them
// whether they are visible. ButtonsChanged does nothing until both faces are made, so the call at
// the end is the first real layout.
TButtonedEdit::TButtonedEdit(classes::TComponent* owner)
    : TEdit(owner), left_(std::make_unique<TEditButton>(this)), right_(std::make_unique<TEditButton>(this)) {
  leftFace_ = new ButtonFace(this, false);
  rightFace_ = new ButtonFace(this, true);
  ButtonsChanged();
}

TButtonedEdit::~TButtonedEdit() = default;

// The list is not owned and may be destroyed before the edit, so the edit asks to be told. Setting
// the same list again returns early, and the old list's notification is dropped before the new one
// is asked for, which keeps one request per list in use.
void TButtonedEdit::SetImages(TCustomImageList* images) {
  if (images_ == images) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  if (images_) images_->FreeNotification(this);
  ButtonsChanged();
}

void TButtonedEdit::Notification(classes::TComponent* component, classes::TOperation operation) {
  TEdit::Notification(component, operation);
  // The pointer is cleared before the layout, because ButtonsChanged measures the faces through
  // images_ and would otherwise reach into a list that is going away.
  if (operation == classes::opRemove && component == images_) {
    images_ = nullptr;
    ButtonsChanged();
  }
}

// A button is as wide as a picture plus 2 pixels on each side, or 18 without Images, and sits
// inside the border. In a field 121 by 21 with a single border and 16-pixel pictures, the left
// button is (2, 2, 22, 19) and the right one (99, 2, 119, 19).
TRect TButtonedEdit::ButtonRect(bool right) const {
  TEditButton* b = right ? right_.get() : left_.get();
  if (!b->Visible()) return {};
  int w = images_ ? images_->Width() + 4 : 18;
  int border = BorderStyle() == bsSingle ? 2 : 0;
  // The maximum keeps the bottom from rising above the top when the field is lower than its two
  // borders.
  int top = border, bottom = std::max(border, Height() - border);
  return right ? TRect{Width() - border - w, top, Width() - border, bottom} : TRect{border, top, border + w, bottom};
}

// The right button's place depends on the width and both heights on the height, so each resize
// lays the faces out again.
void TButtonedEdit::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TEdit::SetBounds(left, top, width, height);
  ButtonsChanged();
}

// The faces are windows inside the field's ends, so that they draw above its text.
void TButtonedEdit::ButtonsChanged() {
  // Setters and resizes may come before the constructor has made both faces; its own last call
  // catches up with them.
  if (!leftFace_ || !rightFace_) return;
  for (bool right : {false, true}) {
    ButtonFace* face = right ? rightFace_ : leftFace_;
    // A hidden button yields an empty rectangle, so its face shrinks to nothing as well as being
    // made invisible.
    TRect r = ButtonRect(right);
    bool shown = (right ? right_ : left_)->Visible();
    if (!face->Parent()) face->SetParent(this);
    face->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    face->SetVisible(shown);
    // A child window needs its parent's window, so the face's window is created here only when the
    // edit already has one.
    if (shown && HandleAllocated()) face->HandleNeeded();
    face->Invalidate();
  }
}

// ---- TLinkLabel --------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TLinkLabel)

namespace {
// TColor keeps blue in the high byte and red in the low one: this is red 0, green 0x66, blue 0xCC.
const TColor kLinkColor = TColor(0x00CC6600);  // the system's hot-track blue
}  // namespace

// Caption is published with its tags still in it. The defaults of AutoSize, Alignment and
// UseVisualStyle repeat the member initialisers, and that of ParentColor repeats what the
// constructor sets, so they have to be changed in both places.
void TLinkLabel::Publish(classes::Published<TLinkLabel>& p) {
  p.Property("Align", &TLinkLabel::Align, &TLinkLabel::SetAlign).Default(alNone);
  p.Property("Alignment", &TLinkLabel::Alignment, &TLinkLabel::SetAlignment).Default(taLeftJustify);
  p.Property("Anchors", &TLinkLabel::Anchors, &TLinkLabel::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("AutoSize", &TLinkLabel::AutoSize, &TLinkLabel::SetAutoSize).Default(true);
  p.Property("BiDiMode", &TLinkLabel::BiDiMode, &TLinkLabel::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Caption", &TLinkLabel::Caption, &TLinkLabel::SetCaption);
  p.Property("Color", &TLinkLabel::Color, &TLinkLabel::SetColor).Stored(&TLinkLabel::IsColorStored);
  p.Property("Constraints", &TLinkLabel::Constraints, &TLinkLabel::SetConstraints);
  p.Property("DragCursor", &TLinkLabel::DragCursor, &TLinkLabel::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TLinkLabel::DragMode, &TLinkLabel::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TLinkLabel::Enabled, &TLinkLabel::SetEnabled).Default(true);
  p.Property("Font", &TLinkLabel::Font, &TLinkLabel::SetFont).Stored(&TLinkLabel::IsFontStored);
  p.Property("ParentColor", &TLinkLabel::ParentColor, &TLinkLabel::SetParentColor).Default(true);
  p.Property("ParentFont", &TLinkLabel::ParentFont, &TLinkLabel::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TLinkLabel::ParentShowHint, &TLinkLabel::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TLinkLabel::PopupMenu, &TLinkLabel::SetPopupMenu);
  p.Property("ShowHint", &TLinkLabel::ShowHint, &TLinkLabel::SetShowHint).Stored(&TLinkLabel::IsShowHintStored);
  p.Property("TabOrder", &TLinkLabel::TabOrder, &TLinkLabel::SetTabOrder).Default(-1);
  p.Property("TabStop", &TLinkLabel::TabStop, &TLinkLabel::SetTabStop).Default(false);
  p.Property("UseVisualStyle", &TLinkLabel::UseVisualStyle, &TLinkLabel::SetUseVisualStyle).Default(false);
  p.Property("Visible", &TLinkLabel::Visible, &TLinkLabel::SetVisible).Default(true);
  p.Property("OnClick", &TLinkLabel::OnClick, &TLinkLabel::SetOnClick);
  p.Property("OnEnter", &TLinkLabel::OnEnter, &TLinkLabel::SetOnEnter);
  p.Property("OnExit", &TLinkLabel::OnExit, &TLinkLabel::SetOnExit);
  p.Property("OnLinkClick", &TLinkLabel::OnLinkClick, &TLinkLabel::SetOnLinkClick);
  p.Property("OnMouseDown", &TLinkLabel::OnMouseDown, &TLinkLabel::SetOnMouseDown);
  p.Property("OnMouseMove", &TLinkLabel::OnMouseMove, &TLinkLabel::SetOnMouseMove);
  p.Property("OnMouseUp", &TLinkLabel::OnMouseUp, &TLinkLabel::SetOnMouseUp);
}

TLinkLabel::TLinkLabel(classes::TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 53, 17);
  SetParentColor(true);
}

namespace {
// The value of attribute `name` in the tag text `tag` (quoted with " or '), if it is there.
bool Attribute(std::string_view tag, std::string_view name, AnsiString& value) {
  // Tries each place where the name occurs until one is a real attribute. For the tag text `
  // href="x.htm"` the name is found at 1, the equals sign at 5 and the quotes at 6 and 12, which
  // gives the five characters x.htm.
  for (std::size_t at = 0; (at = tag.find(name, at)) != std::string_view::npos; at += name.size()) {
    // The name must begin a word, so that looking for "id" does not stop at the end of "data-id".
    bool starts = at == 0 || tag[at - 1] == ' ' || tag[at - 1] == '\t';
    std::size_t eq = tag.find_first_not_of(" \t", at + name.size());
    if (!starts || eq == std::string_view::npos || tag[eq] != '=') continue;
    std::size_t q = tag.find_first_not_of(" \t", eq + 1);
    if (q == std::string_view::npos) return false;
    if (tag[q] == '"' || tag[q] == '\'') {
      std::size_t close = tag.find(tag[q], q + 1);
      // A value whose closing quote is missing runs to the end of the tag.
      value = AnsiString(tag.substr(q + 1, close == std::string_view::npos ? std::string_view::npos : close - q - 1));
    } else {
      // An unquoted value ends at the next blank.
      std::size_t end = tag.find_first_of(" \t", q);
      value = AnsiString(tag.substr(q, end == std::string_view::npos ? std::string_view::npos : end - q));
    }
    return true;
  }
  return false;
}
}  // namespace

// Splits the caption into plain runs and link runs: <a ...> opens a link, </a> ends it; any
// other text (a lone '<' too) is shown as it is.
void TLinkLabel::Parse() const {
  // The result is cached, because painting, hit tests and the link queries all begin here.
  // Whatever changes the caption, the font or the alignment must clear parsed_, or the old runs
  // stay in use.
  if (parsed_) return;
  runs_.clear();
  links_.clear();
  AnsiString caption = GetText();
  // A view into caption, which therefore has to stay alive and unchanged until the loop is done.
  std::string_view text(caption);
  // The index in links_ of the link that is open, or -1 outside one. `See <a id="x">docs</a>.`
  // becomes the runs "See " with -1, "docs" with 0 and "." with -1.
  int current = -1;
  AnsiString plain;
  // Closes the run collected so far under the current link. It must run before current changes, or
  // the text would be credited to the wrong side of the tag. Empty text makes no run.
  auto flush = [&] {
    if (!plain.empty()) runs_.push_back({plain, current});
    plain.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      std::size_t close = text.find('>', i);
      // Without a '>' the tag is empty, so it neither opens nor ends a link and the '<' falls
      // through to the plain text. That also means close is a real position wherever it is used to
      // step past a tag.
      std::string_view tag = close == std::string_view::npos ? std::string_view() : text.substr(i + 1, close - i - 1);
      bool opens =
          current < 0 && tag.size() >= 1 && (tag[0] == 'a' || tag[0] == 'A') && (tag.size() == 1 || tag[1] == ' ');
      bool ends = current >= 0 && (tag == "/a" || tag == "/A");
      if (opens || ends) {
        flush();
        if (opens) {
          Link link;
          AnsiString value;
          // href wins when a tag has both attributes; with id alone the kind becomes sltID.
          if (Attribute(tag.substr(1), "href", value))
            link.target = value;
          else if (Attribute(tag.substr(1), "id", value))
            link.target = value, link.type = sltID;
          links_.push_back(link);
          current = static_cast<int>(links_.size()) - 1;
        } else {
          // A link without a target names itself.
          if (links_.back().target.empty() && !runs_.empty() && runs_.back().link == current)
            links_.back().target = runs_.back().text;
          current = -1;
        }
        i = close + 1;
        continue;
      }
    }
    plain += text[i++];
  }
  // The text after the last tag. A link that was never closed reaches to the end of the caption.
  flush();
  // Where each run goes, left to right on one line.
  gdi::Font font(Font()->LogicalFont());
  int x = 0;
  for (Run& r : runs_) {
    r.left = x;
    r.width = font.TextWidth(r.text);
    x += r.width;
  }
  // Measured on a fixed sample with a tall letter and a descender, so the height is the same for
  // any caption, an empty one included.
  textHeight_ = font.TextExtent("Ag").cy;
  // The free space to the left of the text: with a width of 100 and 60 pixels of text it is 20
  // when centred and 40 when right aligned. Text wider than the control gives a negative value and
  // stays at the left edge, and with AutoSize no shift is applied.
  int shift = alignment_ == taCenter ? (Width() - x) / 2 : alignment_ == taRightJustify ? Width() - x : 0;
  if (!autoSize_ && shift > 0)
    for (Run& r : runs_) r.left += shift;
  parsed_ = true;
}

AnsiString TLinkLabel::ShownText() const {
  Parse();
  AnsiString out;
  for (const Run& r : runs_) out += r.text;
  return out;
}

int TLinkLabel::LinkCount() const {
  Parse();
  return static_cast<int>(links_.size());
}

// Joins the rectangles of the runs that belong to the link. A link without text has no run, so its
// rectangle stays empty.
TRect TLinkLabel::LinkRect(int index) const {
  Parse();
  TRect out{};
  for (const Run& r : runs_) {
    if (r.link != index) continue;
    TRect run{r.left, 0, r.left + r.width, textHeight_};
    if (gdi::IsRectEmpty(out))
      out = run;
    else
      gdi::UnionRect(out, out, run);
  }
  return out;
}

// Goes through TextChanged, which fits the control to its text when AutoSize is now on and in
// either case has the runs measured again.
void TLinkLabel::SetAutoSize(bool v) {
  autoSize_ = v;
  TextChanged();
}

void TLinkLabel::SetAlignment(TAlignment a) {
  alignment_ = a;
  // The runs' left edges include the alignment's shift, so they have to be worked out again.
  parsed_ = false;
  Invalidate();
}

void TLinkLabel::TextChanged() {
  TCustomControl::TextChanged();
  parsed_ = false;
  // While a form file is read the control keeps the bounds the file gives it.
  if (autoSize_ && !ComponentState().Contains(classes::csReading) && !ComponentState().Contains(classes::csLoading)) {
    Parse();
    // The runs join without gaps from 0, and AutoSize applies no shift, so the right edge of the
    // last one is the width of the whole text.
    int w = runs_.empty() ? 0 : runs_.back().left + runs_.back().width;
    SetBounds(Left(), Top(), w, textHeight_ + 4);
    parsed_ = false;
  }
  Invalidate();
}

// The runs' widths depend on the font, so a new font is treated like a new caption.
void TLinkLabel::FontChanged() {
  TCustomControl::FontChanged();
  TextChanged();
}

void TLinkLabel::Activate(int link) {
  // An index outside the list is ignored, which lets the keyboard path ask for link 0 without
  // first checking that there is one.
  if (link < 0 || link >= static_cast<int>(links_.size()) || !onLinkClick_) return;
  // A copy, because the handler may change the caption; the next Parse then clears links_ while
  // the handler could still be using the strings it was given.
  Link chosen = links_[static_cast<std::size_t>(link)];
  onLinkClick_(this, chosen.target, chosen.type);
}

void TLinkLabel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || Designing() || !Enabled()) return;
  // Hit testing needs the runs' current places, and the caption may have changed since the last
  // paint.
  Parse();
  for (const Run& r : runs_)
    if (r.link >= 0 && x >= r.left && x < r.left + r.width && y >= 0 && y < textHeight_ + 4) {
      if (CanFocus()) SetFocus();
      Activate(r.link);
      // Leaves the loop at once: the handler may have replaced runs_, which the loop is walking.
      return;
    }
}

void TLinkLabel::Dispatch(TMessage& m) {
  // Space acts like Enter. The base class sees the key first, so its key handlers run before the
  // link does; if they change the caption, Parse picks that up before the first link is chosen.
  if (m.Msg == win::WM_KEYDOWN && (m.WParam == win::VK_RETURN || m.WParam == win::VK_SPACE)) {
    TCustomControl::Dispatch(m);
    Parse();
    Activate(0);
    return;
  }
  // The focus rectangle comes and goes with the focus, so both changes need a repaint.
  if (m.Msg == win::WM_SETFOCUS || m.Msg == win::WM_KILLFOCUS) Invalidate();
  TCustomControl::Dispatch(m);
}

void TLinkLabel::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  dc.FillRect({0, 0, Width(), Height()}, gdi::Brush{gdi::bsSolid, ColorToRGB(Color())});
  Parse();
  c.Font()->Assign(Font());
  // The background is already filled; a clear brush keeps TextOut from painting a box behind each
  // run.
  c.Brush()->SetStyle(bsClear);
  for (const Run& r : runs_) {
    bool link = r.link >= 0;
    // The grey of a disabled label comes before the link colour, so links then differ from the
    // other text by their underline alone.
    c.Font()->SetColor(!Enabled() ? clGrayText : link ? kLinkColor : Font()->Color());
    TFontStyles style = Font()->Style();
    if (link) style.Include(fsUnderline);
    c.Font()->SetStyle(style);
    c.TextOut(r.left, 1, r.text);
  }
  // The frame goes round the first link, the one that Enter and Space run.
  if (Focused() && !links_.empty()) c.DrawFocusRect(LinkRect(0));
}

// ---- TColorBox ---------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TColorBox)

namespace {
// A colour and its constant's name. The name must begin with "cl", as PrettyName drops its first
// two characters without looking.
struct NamedEntry {
  TColor color;
  const char* name;
};
const NamedEntry kStandardColors[] = {
    {clBlack, "clBlack"},   {clMaroon, "clMaroon"},   {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"},     {clPurple, "clPurple"},   {clTeal, "clTeal"},   {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"},         {clLime, "clLime"},   {clYellow, "clYellow"},
    {clBlue, "clBlue"},     {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"},   {clWhite, "clWhite"},
};
// Blue comes first in these values as well: 0xF0CAA6 is red 0xA6, green 0xCA, blue 0xF0.
const NamedEntry kExtendedColors[] = {
    {TColor(0xC0DCC0), "clMoneyGreen"},
    {TColor(0xF0CAA6), "clSkyBlue"},
    {TColor(0xF0FBFF), "clCream"},
    {TColor(0xA4A0A0), "clMedGray"},
};
// These constants name a system setting and not a fixed colour; the real one is looked up when it
// is drawn.
const NamedEntry kSystemColorNames[] = {
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuText, "clMenuText"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};
// Added to the list as it stands, never through PrettyName, since it has no "cl" to drop.
constexpr char kCustomEntry[] = "Custom...";

// "clMoneyGreen" as a person reads it: "Money Green".
AnsiString PrettyName(const char* name) {
  AnsiString out;
  for (const char* p = name + 2; *p; ++p) {
    // A space goes before a capital that follows something other than a capital, except at the
    // start: "clInactiveCaptionText" becomes "Inactive Caption Text".
    if (p != name + 2 && std::isupper(static_cast<unsigned char>(*p)) &&
        !std::isupper(static_cast<unsigned char>(p[-1])))
      out += ' ';
    out += *p;
  }
  return out;
}
}  // namespace

void TColorBox::Publish(classes::Published<TColorBox>& p) {
  p.Property("DefaultColorColor", &TColorBox::DefaultColorColor, &TColorBox::SetDefaultColorColor)
      .Default(clBlack)
      .Before("Style");
  p.Property("NoneColorColor", &TColorBox::NoneColorColor, &TColorBox::SetNoneColorColor)
      .Default(clBlack)
      .Before("Style");
  p.Property("Selected", &TColorBox::Selected, &TColorBox::SetSelected).Default(clBlack).Before("Style");
  // The default repeats the initialiser of colorStyle_; keep the two alike.
  p.Property("Style", &TColorBox::Style, &TColorBox::SetStyle)
      .Default(TColorBoxStyle{cbStandardColors, cbExtendedColors, cbSystemColors});
  // The list is the colour box's own making: neither stored nor read.
  p.Property("Items", &TColorBox::Items, &TColorBox::SetItems).Stored(false);
  p.Property("ItemIndex", &TColorBox::ItemIndex, &TColorBox::SetItemIndex).Stored(false);
  p.Property("Text", &TColorBox::Text, &TColorBox::SetText).Stored(false);
  p.Property("Sorted", &TColorBox::Sorted, &TColorBox::SetSorted).Stored(false);
  p.Property("CharCase", &TColorBox::CharCase, &TColorBox::SetCharCase).Stored(false);
  p.Property("MaxLength", &TColorBox::MaxLength, &TColorBox::SetMaxLength).Stored(false);
}

TColorBox::TColorBox(classes::TComponent* owner) : TComboBox(owner) {
  // Named through the base class because this class has its own SetStyle, which takes the set of
  // colour lists and hides the combo box's one.
  TComboBox::SetStyle(csDropDownList);
  SetBounds(0, 0, 145, 22);
  PopulateList();
}

void TColorBox::SetStyle(TColorBoxStyle s) {
  colorStyle_ = s;
  PopulateList();
}

// Rebuilds the names and colors_ side by side: entry i of one belongs to entry i of the other, so
// whatever is added to one must be added to the other at the same place. The chosen colour is held
// over the rebuild and looked up again in the new list.
void TColorBox::PopulateList() {
  TColor keep = selected_;
  colors_.clear();
  classes::TStrings* items = Items();
  items->BeginUpdate();
  items->Clear();
  bool pretty = colorStyle_.Contains(cbPrettyNames);
  auto add = [&](TColor c, const char* name) {
    colors_.push_back(c);
    items->Add(pretty ? PrettyName(name) : AnsiString(name));
  };
  // The custom entry has to come first: SetSelected takes index 0 to be it whenever cbCustomColor
  // is in the style.
  if (colorStyle_.Contains(cbCustomColor)) {
    colors_.push_back(custom_);
    items->Add(kCustomEntry);
  }
  if (colorStyle_.Contains(cbIncludeNone)) add(clNone, "clNone");
  if (colorStyle_.Contains(cbIncludeDefault)) add(clDefault, "clDefault");
  if (colorStyle_.Contains(cbStandardColors))
    for (const NamedEntry& e : kStandardColors) add(e.color, e.name);
  if (colorStyle_.Contains(cbExtendedColors))
    for (const NamedEntry& e : kExtendedColors) add(e.color, e.name);
  if (colorStyle_.Contains(cbSystemColors))
    for (const NamedEntry& e : kSystemColorNames) add(e.color, e.name);
  items->EndUpdate();
  selected_ = clNone == keep ? keep : keep;
  // The colour may now stand at another index or be gone. If clCream was chosen and the extended
  // colours are dropped, it moves to the custom entry when there is one; otherwise no entry is
  // selected.
  SetSelected(keep);
}

// An index outside the list, -1 included, gives black.
TColor TColorBox::Colors(int index) const {
  return index >= 0 && index < static_cast<int>(colors_.size()) ? colors_[static_cast<std::size_t>(index)] : clBlack;
}

// The list's own index is asked first, so a choice the user has just made counts at once;
// selected_ answers when no entry is selected.
TColor TColorBox::Selected() const {
  int index = ItemIndex();
  return index >= 0 ? Colors(index) : selected_;
}

void TColorBox::SetSelected(TColor c) {
  selected_ = c;
  // In a form file Selected may come before Style, when the list is not yet the right one. The
  // colour is only remembered here, and Loaded selects its entry.
  if (ComponentState().Contains(classes::csReading)) return;
  bool custom = colorStyle_.Contains(cbCustomColor);
  // Skips the custom entry, so a listed colour is found under its own name. The custom entry
  // starts out black, and without the skip choosing clBlack would land on "Custom..." and not on
  // "clBlack".
  for (std::size_t i = custom ? 1 : 0; i < colors_.size(); ++i)
    if (colors_[i] == c) {
      SetItemIndex(static_cast<int>(i));
      return;
    }
  if (custom) {
    // Kept in custom_ too, because the next PopulateList clears colors_ and fills the entry from
    // there.
    custom_ = c;
    colors_[0] = c;
    SetItemIndex(0);
  } else {
    // Nothing in the list is selected, and Selected then answers with the colour stored above.
    SetItemIndex(-1);
  }
}

// Style and Selected have both been read by now, so the list is built once more and the remembered
// colour gets its entry.
void TColorBox::Loaded() {
  TComboBox::Loaded();
  PopulateList();
}

void TColorBox::Dispatch(TMessage& m) {
  // The base class goes first, so that the list's index is the new one when Selected reads it
  // below. Storing the colour lets a later change of Style keep the user's choice.
  TComboBox::Dispatch(m);
  // A choice from the list: the custom entry keeps the colour it holds.
  if (m.Msg == win::CN_COMMAND && win::HIWORD(m.WParam) == win::CBN_SELCHANGE) selected_ = Selected();
}

// ---- registration ------------------------------------------------------------------------

namespace {
void RegisterEditClasses() {
  classes::RegisterClasses(
      {&TLabeledEdit::ClassInfo(), &TButtonedEdit::ClassInfo(), &TLinkLabel::ClassInfo(), &TColorBox::ClassInfo()});
}
// Registers the classes while the program's statics are initialised, before main, so that form
// files can name them without any call from the program. The comma gives the constant its value
// once the call is done.
[[maybe_unused]] const bool kEditsRegistered = (RegisterEditClasses(), true);
}  // namespace

// May be called more than once: the flag lets the palette entries be added a single time, also
// when two threads call together.
void RegisterExtCtrlsEdits() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterEditClasses();
    RegisterComponents("Additional", {&TLabeledEdit::ClassInfo(), &TButtonedEdit::ClassInfo(), &TLinkLabel::ClassInfo(),
                                      &TColorBox::ClassInfo()});
  });
}

}  // namespace vcl
