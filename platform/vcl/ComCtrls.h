// The common controls: TProgressBar, a bar of blocks (or a smooth bar) showing Position
// between Min and Max, and TTrackBar, a slider the user moves between Min and Max.
#pragma once

#include "vcl/Controls.h"

namespace vcl {

enum TProgressBarOrientation : uint8_t { pbHorizontal, pbVertical };
KW_ENUM_TYPE(TProgressBarOrientation, "pbHorizontal", "pbVertical")

class TProgressBar : public TCustomControl {
  KW_CLASS(TProgressBar, TCustomControl)
  explicit TProgressBar(classes::TComponent* owner);

  int32_t Min() const { return min_; }
  void SetMin(int32_t v);
  int32_t Max() const { return max_; }
  void SetMax(int32_t v);
  // Kept within Min..Max.
  int32_t Position() const { return position_; }
  void SetPosition(int32_t v);
  int32_t Step() const { return step_; }
  void SetStep(int32_t v) { step_ = v; }
  // Moves by Step; past Max it starts again from Min, as the platform's bar does.
  void StepIt();
  void StepBy(int32_t delta);
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool v);
  TProgressBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TProgressBarOrientation o);
  void Loaded() override;
  static void Publish(classes::Published<TProgressBar>& p);

 protected:
  void Paint() override;

 private:
  int32_t min_ = 0, max_ = 100, position_ = 0, step_ = 10;
  bool smooth_ = false;
  TProgressBarOrientation orientation_ = pbHorizontal;
};

enum TTrackBarOrientation : uint8_t { trHorizontal, trVertical };
KW_ENUM_TYPE(TTrackBarOrientation, "trHorizontal", "trVertical")
enum TTickMark : uint8_t { tmBottomRight, tmTopLeft, tmBoth };
KW_ENUM_TYPE(TTickMark, "tmBottomRight", "tmTopLeft", "tmBoth")
enum TTickStyle : uint8_t { tsNone, tsAuto, tsManual };
KW_ENUM_TYPE(TTickStyle, "tsNone", "tsAuto", "tsManual")

// A slider: the thumb shows Position between Min and Max along a sunken channel, with a tick
// every Frequency positions. The arrow keys move it by LineSize, Page Up and Down and a click
// beside the thumb by PageSize, Home and End to the ends; the thumb can be dragged. Every change
// of Position runs OnChange.
class TTrackBar : public TCustomControl {
  KW_CLASS(TTrackBar, TCustomControl)
  explicit TTrackBar(classes::TComponent* owner);

  int32_t Min() const { return min_; }
  void SetMin(int32_t v);
  int32_t Max() const { return max_; }
  void SetMax(int32_t v);
  int32_t Position() const { return position_; }
  void SetPosition(int32_t v);
  int32_t Frequency() const { return frequency_; }
  void SetFrequency(int32_t v);
  int32_t LineSize() const { return lineSize_; }
  void SetLineSize(int32_t v) { lineSize_ = v; }
  int32_t PageSize() const { return pageSize_; }
  void SetPageSize(int32_t v) { pageSize_ = v; }
  TTrackBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TTrackBarOrientation o);
  TTickMark TickMarks() const { return tickMarks_; }
  void SetTickMarks(TTickMark t);
  TTickStyle TickStyle() const { return tickStyle_; }
  void SetTickStyle(TTickStyle t);
  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  void Loaded() override;
  static void Publish(classes::Published<TTrackBar>& p);

 protected:
  void Paint() override;
  virtual void Changed();

 private:
  // Where the channel runs (client coordinates along the bar) and where a position is on it.
  int ChannelStart() const;
  int ChannelLength() const;
  int PositionAt(int along) const;
  int AlongOf(int position) const;
  TRect ThumbRect() const;
  int32_t min_ = 0, max_ = 10, position_ = 0, frequency_ = 1, lineSize_ = 1, pageSize_ = 2;
  TTrackBarOrientation orientation_ = trHorizontal;
  TTickMark tickMarks_ = tmBottomRight;
  TTickStyle tickStyle_ = tsAuto;
  bool dragging_ = false;
  int grab_ = 0;
  bool focused_ = false;
  classes::TNotifyEvent onChange_;
};

}  // namespace vcl
