// The showcase form: every visual component of WidgetKit on one form — the four odometers
// counting on a timer, the round and beep buttons, a file-size probe of a file named in an
// edit field, and the media player on a sample sound. kwshowcase shows it in a real window; the benchmark repaints it.
//
// When their servers are registered, a panel below holds the hosted ActiveX controls: the
// round button (TRoundButtonX) and the clock (ClockPane.RelojX in a TOleControl). A control whose
// server is not registered is left out, told in one line on standard error.
#pragma once

#include "activex/OleCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "widgetkit/BeepButton.h"
#include "widgetkit/DiscPushHost_TLB.h"
#include "widgetkit/Odometro.h"
#include "widgetkit/Odometro2.h"
#include "widgetkit/Odometro3.h"
#include "widgetkit/Odometro4.h"
#include "widgetkit/RoundButton.h"
#include "widgetkit/TamanoArchivo3.h"
#include "widgetkit/mplayer2.h"

namespace showcase {

// The clock of ClockPane, hosted by its ProgID.
class TRelojX : public activex::TOleControl {
 public:
  // Raises EOleSysError naming the class when ClockPane is not registered.
  explicit TRelojX(classes::TComponent* owner);

 protected:
  void InitControlData(activex::TControlData& data) override;
};

class TShowcase : public vcl::TForm {
 public:
  // Builds the form (640 × 480 client pixels) with `fileName` in the probe's edit field.
  TShowcase(classes::TComponent* owner, const rtl::AnsiString& fileName);

  // One timer tick: every odometer counts on; the monthly ones change month now and then.
  void Tick(classes::TObject* sender);
  // Measures the file named in the edit field and shows its size and first line.
  void Measure(classes::TObject* sender);
  void CountClick(classes::TObject* sender);
  void ToggleCounting(classes::TObject* sender);
  mplayer2::TMediaPlayer2* Player() const { return player_; }
  // The hosted controls, null when their servers are not registered.
  DiscPushHost_TLB::TRoundButtonX* RoundButtonX() const { return redondoX_; }
  TRelojX* Reloj() const { return reloj_; }
  static rtl::AnsiString SampleSound();

 private:
  template <class C>
  C* Add(vcl::TWinControl* parent, int left, int top, int width, int height);
  void AddActiveXControls();
  vcl::TLabel* Caption(vcl::TWinControl* parent, int left, int top, const rtl::AnsiString& text);

  Odometro::TOdometro* odometro_;
  Odometro2::TOdometro2* odometro2_;
  Odometro3::TOdometro3* odometro3_;
  Odometro4::TOdometro4* odometro4_;
  vcl::TLabel *mes3_, *mes4_, *clics_, *tamano_, *primeros_;
  vcl::TEdit* archivo_;
  vcl::TTimer* timer_;
  vcl::TCheckBox* contar_;
  TamanoArchivo3::TTamanoArchivo3* sonda_;
  mplayer2::TMediaPlayer2* player_;
  DiscPushHost_TLB::TRoundButtonX* redondoX_ = nullptr;
  TRelojX* reloj_ = nullptr;
  int ticks_ = 0, clicks_ = 0;
};

}  // namespace showcase
