// The common controls: TProgressBar, a bar of blocks (or a smooth bar) showing Position
// between Min and Max.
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

}  // namespace vcl
