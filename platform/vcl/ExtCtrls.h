// Extra controls: TPanel, a container with a bevelled face and a centred caption, TTimer,
// which runs OnTimer every Interval milliseconds on the thread's message loop, TRadioGroup,
// a group box whose radio buttons are its Items, and the windowless TBevel (a sunken or raised
// box, frame or line), TShape (a figure drawn with its Pen and Brush) and TPaintBox (an area
// the program draws in its OnPaint).
#pragma once

#include <algorithm>
#include <cstdint>

#include "vcl/StdCtrls.h"

namespace vcl {

class TPanel : public TCustomControl {
  KW_CLASS(TPanel, TCustomControl)
  explicit TPanel(classes::TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut b);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut b);
  int32_t BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int32_t w);
  int32_t BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int32_t w);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s);
  bool FullRepaint() const { return fullRepaint_; }
  void SetFullRepaint(bool v) { fullRepaint_ = v; }
  bool Locked() const { return locked_; }
  void SetLocked(bool v) { locked_ = v; }

  static void Publish(classes::Published<TPanel>& p);

 protected:
  void Paint() override;
  void PaintBackground(gdi::DC& dc) override;
  // Aligned controls go inside the bevels and the border.
  void AdjustClientRect(TRect& rect) const override;

 private:
  int Frame() const;
  TAlignment alignment_ = taCenter;
  TBevelCut bevelInner_ = bvNone, bevelOuter_ = bvRaised;
  int32_t bevelWidth_ = 1, borderWidth_ = 0;
  TBorderStyle borderStyle_ = bsNone;
  bool fullRepaint_ = true, locked_ = false;
};

class TTimer : public classes::TComponent {
  KW_CLASS(TTimer, classes::TComponent)
  explicit TTimer(classes::TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  // Milliseconds between ticks; 0 stops the timer.
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t v);
  int32_t IntervalValue() const { return static_cast<int32_t>(interval_); }
  void SetIntervalValue(int32_t v) { SetInterval(v < 0 ? 0 : static_cast<uint32_t>(v)); }
  const classes::TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(classes::TNotifyEvent e);
  void Loaded() override;

  static void Publish(classes::Published<TTimer>& p);

 protected:
  // One tick: runs OnTimer.
  virtual void Timer();

 private:
  static void TimerProc(win::HWND, win::UINT, std::uintptr_t id, win::DWORD);
  // Starts, restarts or stops the system timer to match the properties.
  void UpdateTimer();
  bool enabled_ = true;
  uint32_t interval_ = 1000;
  std::uintptr_t id_ = 0;
  classes::TNotifyEvent onTimer_;
};

// A group box of radio buttons, one per line of Items, laid out top to bottom in Columns
// columns. ItemIndex is the checked one (-1: none); a change, by the user or by code, runs
// OnClick. The buttons belong to the group, so form files hold only the Items.
class TRadioGroup : public TCustomGroupBox {
  KW_CLASS(TRadioGroup, TCustomGroupBox)
  explicit TRadioGroup(classes::TComponent* owner);
  ~TRadioGroup() override;

  classes::TStrings* Items() const { return items_.get(); }
  void SetItems(classes::TStrings* items) { items_->Assign(items); }
  int32_t ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int32_t index);
  int32_t Columns() const { return columns_; }
  void SetColumns(int32_t v);
  // The button of an item (for enabling one alone), or null.
  TRadioButton* Buttons(int index) const;

  void Loaded() override;
  static void Publish(classes::Published<TRadioGroup>& p);

 protected:
  void BoundsChanged() override;
  void FontChanged() override;

 private:
  // Makes one button per item and places them.
  void UpdateButtons();
  void ArrangeButtons();
  void ButtonClicked(classes::TObject* sender);
  std::unique_ptr<classes::TStringList> items_;
  std::vector<TRadioButton*> buttons_;
  int32_t itemIndex_ = -1, columns_ = 1;
  bool updating_ = false;
};

enum TBevelShape : uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
KW_ENUM_TYPE(TBevelShape, "bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer")
enum TBevelStyle : uint8_t { bsLowered, bsRaised };
KW_ENUM_TYPE(TBevelStyle, "bsLowered", "bsRaised")

class TBevel : public TGraphicControl {
  KW_CLASS(TBevel, TGraphicControl)
  explicit TBevel(classes::TComponent* owner);
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape s);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle s);
  static void Publish(classes::Published<TBevel>& p);

 protected:
  void Paint() override;

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};

enum TShapeType : uint8_t { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
KW_ENUM_TYPE(TShapeType, "stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle")

// A figure inside the control's bounds, outlined with Pen and filled with Brush; the square
// and circle kinds are centred in the larger side.
class TShape : public TGraphicControl {
  KW_CLASS(TShape, TGraphicControl)
  explicit TShape(classes::TComponent* owner);
  ~TShape() override;
  TShapeType Shape() const { return shape_; }
  void SetShape(TShapeType s);
  TPen* Pen() const { return pen_.get(); }
  void SetPen(TPen* p) { pen_->Assign(p); }
  TBrush* Brush() const { return brush_.get(); }
  void SetBrush(TBrush* b) { brush_->Assign(b); }
  static void Publish(classes::Published<TShape>& p);

 protected:
  void Paint() override;

 private:
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  TShapeType shape_ = stRectangle;
};

// An area the program paints: OnPaint draws on Canvas whenever the area needs it.
class TPaintBox : public TGraphicControl {
  KW_CLASS(TPaintBox, TGraphicControl)
  explicit TPaintBox(classes::TComponent* owner);
  const classes::TNotifyEvent& OnPaint() const { return onPaint_; }
  void SetOnPaint(classes::TNotifyEvent e) { onPaint_ = std::move(e); }
  static void Publish(classes::Published<TPaintBox>& p);

 protected:
  void Paint() override;

 private:
  classes::TNotifyEvent onPaint_;
};

// A picture on the form: drawn at its size from the top left, or centred (Center), or
// filling the control (Stretch), keeping its shape (Proportional: also to shrink one that
// does not fit). Transparent leaves a bitmap's bottom-left colour out; a PNG's alpha always
// blends. AutoSize makes the control the picture's size.
class TImage : public TGraphicControl {
  KW_CLASS(TImage, TGraphicControl)
  explicit TImage(classes::TComponent* owner);
  ~TImage() override;
  TPicture* Picture() const { return picture_.get(); }
  void SetPicture(TPicture* p) { picture_->Assign(p); }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  bool Center() const { return center_; }
  void SetCenter(bool v);
  bool IncrementalDisplay() const { return incrementalDisplay_; }
  void SetIncrementalDisplay(bool v) { incrementalDisplay_ = v; }
  bool Proportional() const { return proportional_; }
  void SetProportional(bool v);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  // Where the picture is drawn, in client coordinates.
  TRect DestRect() const;
  void Loaded() override;
  static void Publish(classes::Published<TImage>& p);

 protected:
  void Paint() override;

 private:
  void PictureChanged();
  std::unique_ptr<TPicture> picture_;
  bool autoSize_ = false, center_ = false, incrementalDisplay_ = false, proportional_ = false;
  bool stretch_ = false, transparent_ = false;
};

enum TResizeStyle : uint8_t { rsNone, rsLine, rsUpdate, rsPattern };
KW_ENUM_TYPE(TResizeStyle, "rsNone", "rsLine", "rsUpdate", "rsPattern")
using TCanResizeEvent = classes::TEvent<void(classes::TObject* Sender, int& NewSize, bool& Accept)>;

// A bar between an aligned control and the rest of its parent: dragging it resizes that
// control (the one aligned to the same side just before it), never below MinSize, nor so far
// that the rest gets less than MinSize; with AutoSnap a drag below MinSize closes the control.
// rsUpdate resizes while dragging; rsLine and rsPattern show an inverted bar where the
// splitter will go and resize when the button is released, rsNone just resizes then. OnMoved
// follows every resize.
class TSplitter : public TGraphicControl {
  KW_CLASS(TSplitter, TGraphicControl)
  explicit TSplitter(classes::TComponent* owner);
  bool AutoSnap() const { return autoSnap_; }
  void SetAutoSnap(bool v) { autoSnap_ = v; }
  bool Beveled() const { return beveled_; }
  void SetBeveled(bool v);
  int32_t MinSize() const { return minSize_; }
  void SetMinSize(int32_t v) { minSize_ = std::max<int32_t>(v, 1); }
  TResizeStyle ResizeStyle() const { return resizeStyle_; }
  void SetResizeStyle(TResizeStyle s) { resizeStyle_ = s; }
  const classes::TNotifyEvent& OnMoved() const { return onMoved_; }
  void SetOnMoved(classes::TNotifyEvent e) { onMoved_ = std::move(e); }
  const TCanResizeEvent& OnCanResize() const { return onCanResize_; }
  void SetOnCanResize(TCanResizeEvent e) { onCanResize_ = std::move(e); }
  // The control the splitter resizes, or null.
  TControl* FindControl() const;
  static void Publish(classes::Published<TSplitter>& p);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  bool Horizontal() const { return Align() == alTop || Align() == alBottom; }
  // The size the control would get with the mouse at (x, y), MinSize and AutoSnap applied.
  int SizeFor(int x, int y) const;
  void ApplySize(int size);
  // The line that shows where the splitter goes while it is dragged (rsLine, rsPattern):
  // drawn inverted on the parent at the position for `size`, and taken away by drawing it
  // again.
  void ToggleLine(int size);
  // The published Cursor: crHSplit unless changed, and written back when a form file gave it
  // (older designers store it whatever it is).
  void SetStoredCursor(TCursor c);
  bool CursorStored() const { return Cursor() != TCursor(-14) || cursorRead_; }
  bool autoSnap_ = true, beveled_ = false, dragging_ = false, cursorRead_ = false;
  int lineSize_ = -1;  // the size whose line shows, or -1
  int32_t minSize_ = 30;
  TResizeStyle resizeStyle_ = rsPattern;
  TControl* control_ = nullptr;
  int downAt_ = 0, startSize_ = 0, pendingSize_ = -1;
  classes::TNotifyEvent onMoved_;
  TCanResizeEvent onCanResize_;
};

class TCustomImageList;

// ---- labelled and buttoned edits, link labels, colour boxes -----------------------------

enum TLabelPosition : uint8_t { lpAbove, lpBelow, lpLeft, lpRight };
KW_ENUM_TYPE(TLabelPosition, "lpAbove", "lpBelow", "lpLeft", "lpRight")

// The label of a TLabeledEdit: part of the edit (its properties are stored as EditLabel.*),
// placed beside it on the edit's parent; Alt+its accelerator focuses the edit.
class TBoundLabel : public TLabel {
  KW_CLASS(TBoundLabel, TLabel)
  explicit TBoundLabel(classes::TComponent* owner);
  static void Publish(classes::Published<TBoundLabel>& p);

 protected:
  void TextChanged() override;
  void FontChanged() override;

 private:
  bool EditReading() const;
};

class TLabeledEdit : public TEdit {
  KW_CLASS(TLabeledEdit, TEdit)
  explicit TLabeledEdit(classes::TComponent* owner);
  TBoundLabel* EditLabel() const { return label_; }
  TLabelPosition LabelPosition() const { return labelPosition_; }
  void SetLabelPosition(TLabelPosition p);
  int32_t LabelSpacing() const { return labelSpacing_; }
  void SetLabelSpacing(int32_t v);
  void SetParent(TWinControl* parent) override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void Dispatch(TMessage& message) override;
  void Loaded() override;
  static void Publish(classes::Published<TLabeledEdit>& p);

 private:
  // Puts the label where LabelPosition and LabelSpacing say.
  void PlaceLabel();
  TBoundLabel* label_ = nullptr;
  TLabelPosition labelPosition_ = lpAbove;
  int32_t labelSpacing_ = 3;
};

class TButtonedEdit;

// One of a TButtonedEdit's two buttons: a picture of its edit's Images inside the field.
class TEditButton : public classes::TPersistent {
  KW_CLASS(TEditButton, classes::TPersistent)
  explicit TEditButton(TButtonedEdit* edit = nullptr) : edit_(edit) {}
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t v);
  int32_t DisabledImageIndex() const { return disabledImageIndex_; }
  void SetDisabledImageIndex(int32_t v) { disabledImageIndex_ = v; }
  int32_t HotImageIndex() const { return hotImageIndex_; }
  void SetHotImageIndex(int32_t v) { hotImageIndex_ = v; }
  int32_t PressedImageIndex() const { return pressedImageIndex_; }
  void SetPressedImageIndex(int32_t v) { pressedImageIndex_ = v; }
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& h) { hint_ = h; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  void Assign(const classes::TPersistent* source) override;
  static void Publish(classes::Published<TEditButton>& p);

 private:
  void Changed();
  TButtonedEdit* edit_;
  bool enabled_ = true, visible_ = false;
  int32_t imageIndex_ = -1, disabledImageIndex_ = -1, hotImageIndex_ = -1, pressedImageIndex_ = -1;
  AnsiString hint_;
};

// An edit field with a button at either end (LeftButton, RightButton), each a picture of
// Images; a click on one runs OnLeftButtonClick or OnRightButtonClick.
class TButtonedEdit : public TEdit {
  KW_CLASS(TButtonedEdit, TEdit)
  explicit TButtonedEdit(classes::TComponent* owner);
  ~TButtonedEdit() override;
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);
  TEditButton* LeftButton() const { return left_.get(); }
  void SetLeftButton(TEditButton* b) { left_->Assign(b); }
  TEditButton* RightButton() const { return right_.get(); }
  void SetRightButton(TEditButton* b) { right_->Assign(b); }
  const classes::TNotifyEvent& OnLeftButtonClick() const { return onLeftButtonClick_; }
  void SetOnLeftButtonClick(classes::TNotifyEvent e) { onLeftButtonClick_ = std::move(e); }
  const classes::TNotifyEvent& OnRightButtonClick() const { return onRightButtonClick_; }
  void SetOnRightButtonClick(classes::TNotifyEvent e) { onRightButtonClick_ = std::move(e); }
  // The area of a button in the field's client coordinates (empty when it is hidden).
  TRect ButtonRect(bool right) const;
  void Notification(classes::TComponent* component, classes::TOperation operation) override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  static void Publish(classes::Published<TButtonedEdit>& p);

 private:
  friend class TEditButton;
  class ButtonFace;
  void ButtonsChanged();
  std::unique_ptr<TEditButton> left_, right_;
  ButtonFace* leftFace_ = nullptr;
  ButtonFace* rightFace_ = nullptr;
  TCustomImageList* images_ = nullptr;
  classes::TNotifyEvent onLeftButtonClick_, onRightButtonClick_;
};

enum TSysLinkType : uint8_t { sltURL, sltID };
KW_ENUM_TYPE(TSysLinkType, "sltURL", "sltID")
using TSysLinkEvent = classes::TEvent<void(classes::TObject* Sender, const AnsiString& Link, TSysLinkType LinkType)>;

// A caption whose <a href="..."> (or <a id="...">) parts are drawn as links; a click on one,
// or Enter while the label has the focus (the first link), runs OnLinkClick with the link and
// its kind. Nothing is opened by the label itself.
class TLinkLabel : public TCustomControl {
  KW_CLASS(TLinkLabel, TCustomControl)
  explicit TLinkLabel(classes::TComponent* owner);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  bool UseVisualStyle() const { return useVisualStyle_; }
  void SetUseVisualStyle(bool v) { useVisualStyle_ = v; }
  const TSysLinkEvent& OnLinkClick() const { return onLinkClick_; }
  void SetOnLinkClick(TSysLinkEvent e) { onLinkClick_ = std::move(e); }
  // The caption as shown: the tags taken out.
  AnsiString ShownText() const;
  // Where link `index` is drawn (client coordinates), or an empty rectangle.
  TRect LinkRect(int index) const;
  int LinkCount() const;
  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TLinkLabel>& p);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void TextChanged() override;
  void FontChanged() override;

 private:
  struct Run {
    AnsiString text;
    int link = -1;  // the link it belongs to, or -1 for plain text
    int left = 0, width = 0;
  };
  struct Link {
    AnsiString target;
    TSysLinkType type = sltURL;
  };
  void Parse() const;
  void Activate(int link);
  bool autoSize_ = true, useVisualStyle_ = false;
  TAlignment alignment_ = taLeftJustify;
  mutable std::vector<Run> runs_;
  mutable std::vector<Link> links_;
  mutable bool parsed_ = false;
  mutable int textHeight_ = 0;
  TSysLinkEvent onLinkClick_;
};

enum TColorBoxStyleFlag : uint8_t {
  cbStandardColors,
  cbExtendedColors,
  cbSystemColors,
  cbIncludeNone,
  cbIncludeDefault,
  cbCustomColor,
  cbPrettyNames,
  cbCustomColors
};
KW_ENUM_TYPE(TColorBoxStyleFlag, "cbStandardColors", "cbExtendedColors", "cbSystemColors", "cbIncludeNone",
             "cbIncludeDefault", "cbCustomColor", "cbPrettyNames", "cbCustomColors")
using TColorBoxStyle = classes::TSet<TColorBoxStyleFlag, uint8_t>;
KW_SET_TYPE(TColorBoxStyle, TColorBoxStyleFlag)

// A drop-down list of colours by name, the lists Style asks for: the standard sixteen, the
// extended four, the system colours, clNone and clDefault, and a "Custom..." entry that holds
// a colour outside the lists. Selected is the chosen colour; a choice runs OnSelect.
class TColorBox : public TComboBox {
  KW_CLASS(TColorBox, TComboBox)
  explicit TColorBox(classes::TComponent* owner);
  TColorBoxStyle Style() const { return colorStyle_; }
  void SetStyle(TColorBoxStyle s);
  TColor Selected() const;
  // A colour outside the lists becomes the custom entry's (with cbCustomColor) or is refused.
  void SetSelected(TColor c);
  TColor DefaultColorColor() const { return defaultColorColor_; }
  void SetDefaultColorColor(TColor c) { defaultColorColor_ = c; }
  TColor NoneColorColor() const { return noneColorColor_; }
  void SetNoneColorColor(TColor c) { noneColorColor_ = c; }
  // The colour of entry `index`.
  TColor Colors(int index) const;
  // The name entry `index` shows.
  AnsiString ColorNames(int index) const { return Items()->Get(index); }
  void Dispatch(TMessage& message) override;
  void Loaded() override;
  static void Publish(classes::Published<TColorBox>& p);

 private:
  void PopulateList();
  TColorBoxStyle colorStyle_{cbStandardColors, cbExtendedColors, cbSystemColors};
  std::vector<TColor> colors_;
  TColor selected_ = clBlack, defaultColorColor_ = clBlack, noneColorColor_ = clBlack, custom_ = clBlack;
};

// The unit's newer controls' design-time registration: the labelled and buttoned edits, the
// link label and the colour box on the palette page "Additional".
void RegisterExtCtrlsEdits();

}  // namespace vcl
