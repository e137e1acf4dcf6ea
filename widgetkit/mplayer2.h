// Unit mplayer2: TMediaPlayer2, a bar of nine buttons that opens one multimedia device through
// the media control interface (a sound file, a video, an audio CD, a MIDI sequencer) and drives
// it: play, pause, stop, next, previous, step, back, record, eject. The control keeps the
// device's state and its last error; it raises EMCIDeviceError only when no device is open or
// an open fails. Buttons are enabled by what the device can do and is doing (AutoEnable).
#pragma once

#include "mci/Mmsystem.h"
#include "rtl/SysUtils.h"
#include "vcl/Controls.h"
#include "vcl/Menus.h"
#include "widgetkit/WidgetKitApi.h"

namespace mplayer2 {

using rtl::AnsiString;

enum TMPBtnType : uint8_t { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };
KW_ENUM_TYPE(TMPBtnType, "btPlay", "btPause", "btStop", "btNext", "btPrev", "btStep", "btBack", "btRecord", "btEject")
using TButtonSet = classes::TSet<TMPBtnType, uint16_t>;
KW_SET_TYPE(TButtonSet, TMPBtnType)

enum TMPGlyph : uint8_t { mgEnabled, mgDisabled, mgColored };

enum TMPDeviceTypes : uint8_t {
  dtAutoSelect,
  dtAVIVideo,
  dtCDAudio,
  dtDAT,
  dtDigitalVideo,
  dtMMMovie,
  dtOther,
  dtOverlay,
  dtScanner,
  dtSequencer,
  dtVCR,
  dtVideodisc,
  dtWaveAudio
};
KW_ENUM_TYPE(TMPDeviceTypes, "dtAutoSelect", "dtAVIVideo", "dtCDAudio", "dtDAT", "dtDigitalVideo", "dtMMMovie",
             "dtOther", "dtOverlay", "dtScanner", "dtSequencer", "dtVCR", "dtVideodisc", "dtWaveAudio")

enum TMPTimeFormats : uint8_t {
  tfMilliseconds,
  tfHMS,
  tfMSF,
  tfFrames,
  tfSMPTE24,
  tfSMPTE25,
  tfSMPTE30,
  tfSMPTE30Drop,
  tfBytes,
  tfSamples,
  tfTMSF
};
enum TMPModes : uint8_t { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };
enum TMPNotifyValues : uint8_t { nvSuccessful, nvSuperseded, nvAborted, nvFailure };
enum TMPDevCaps : uint8_t { mpCanStep, mpCanEject, mpCanPlay, mpCanRecord, mpUsesWindow };
using TMPDevCapsSet = classes::TSet<TMPDevCaps, uint8_t>;

using EMPNotify = classes::TEvent<void(classes::TObject* Sender, TMPBtnType Button, bool& DoDefault)>;
using EMPPostNotify = classes::TEvent<void(classes::TObject* Sender, TMPBtnType Button)>;

class WIDGETKIT_API EMCIDeviceError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
  const char* ClassName() const override { return "EMCIDeviceError"; }
};

// The texts of the class library's resource strings the control raises with.
WIDGETKIT_API extern const AnsiString SNotOpenErr;
WIDGETKIT_API extern const AnsiString SMCIUnknownError;

struct TMPButton {
  bool Visible = true;
  bool Enabled = true;
  bool Colored = true;
  bool AutoEnabled = false;
  std::unique_ptr<vcl::TBitmap> Bitmaps[3];
};

class WIDGETKIT_API TMediaPlayer2 : public vcl::TCustomControl {
  KW_CLASS(TMediaPlayer2, vcl::TCustomControl)
  // A 240 × 30 bar with all nine buttons visible, enabled and coloured, no device open.
  explicit TMediaPlayer2(classes::TComponent* owner);
  // Closes an open device (MCI_CLOSE with MCI_WAIT only) and frees the pictures.
  ~TMediaPlayer2() override;

  // ---- Device operations (raise EMCIDeviceError with SNotOpenErr when none is open) ----
  // Opens the device of DeviceType / FileName; raises EMCIDeviceError with the error's text.
  void Open();
  void Close();
  void Play();
  void StartRecording();
  void Stop();
  void Pause();
  void PauseOnly();
  void Resume();
  void Next();
  void Previous();
  void Step();
  void Back();
  void Eject();
  void Save();
  void Rewind();

  // ---- Published properties ----
  TButtonSet ColoredButtons() const { return FColoredButtons; }
  void SetColored(TButtonSet value);
  void SetColoredButtons(TButtonSet value) { SetColored(value); }
  TButtonSet EnabledButtons() const { return FEnabledButtons; }
  void SetEnabledButtons(TButtonSet value);
  TButtonSet VisibleButtons() const { return FVisibleButtons; }
  void SetVisible(TButtonSet value);
  void SetVisibleButtons(TButtonSet value) { SetVisible(value); }
  // The control's own visibility (the inherited Visible property).
  using vcl::TControl::SetVisible;
  void SetControlVisible(bool value) { vcl::TControl::SetVisible(value); }
  using vcl::TControl::Click;
  bool AutoEnable() const { return FAutoEnable; }
  void SetAutoEnable(bool value);
  bool AutoOpen() const { return FAutoOpen; }
  void SetAutoOpen(bool value) { FAutoOpen = value; }
  bool AutoRewind() const { return FAutoRewind; }
  void SetAutoRewind(bool value) { FAutoRewind = value; }
  TMPDeviceTypes DeviceType() const { return FDeviceType; }
  void SetDeviceType(TMPDeviceTypes value) { FDeviceType = value; }
  vcl::TWinControl* Display() const { return FDisplay; }
  void SetDisplay(vcl::TWinControl* value);
  const AnsiString& FileName() const { return FFileName; }
  void SetFileName(const AnsiString& value) { FFileName = value; }
  bool Shareable() const { return FShareable; }
  void SetShareable(bool value) { FShareable = value; }
  const EMPNotify& OnClick() const { return FOnClick; }
  void SetOnClick(EMPNotify e) { FOnClick = std::move(e); }
  const EMPPostNotify& OnPostClick() const { return FOnPostClick; }
  void SetOnPostClick(EMPPostNotify e) { FOnPostClick = std::move(e); }
  const classes::TNotifyEvent& OnNotify() const { return FOnNotify; }
  void SetOnNotify(classes::TNotifyEvent e) { FOnNotify = std::move(e); }

  // ---- Run-time properties ----
  TMPDevCapsSet Capabilities() const { return FCapabilities; }
  MCIDEVICEID DeviceID() const { return FDeviceID; }
  MCIERROR Error() const { return FError; }
  AnsiString ErrorMessage() { return GetErrorMessage(); }
  AnsiString GetErrorMessage();
  int32_t Frames() const { return FFrames; }
  // Users may set the step size; Open sets it to a tenth of the length.
  void SetFrames(int32_t value) { FFrames = value; }
  TMPModes Mode() { return GetMode(); }
  TMPModes GetMode();
  int32_t Position() { return GetPosition(); }
  int32_t GetPosition();
  void SetPosition(int32_t value);
  int32_t Start() { return GetStart(); }
  int32_t GetStart();
  int32_t Length() { return GetLength(); }
  int32_t GetLength();
  int32_t Tracks() { return GetTracks(); }
  int32_t GetTracks();
  int32_t TrackLength(int32_t track) { return GetTrackLength(track); }
  int32_t GetTrackLength(int32_t track);
  int32_t TrackPosition(int32_t track) { return GetTrackPosition(track); }
  int32_t GetTrackPosition(int32_t track);
  TMPTimeFormats TimeFormat() { return GetTimeFormat(); }
  TMPTimeFormats GetTimeFormat();
  void SetTimeFormat(TMPTimeFormats value);
  bool Wait() const { return FWait; }
  void SetWait(bool value);
  bool Notify() const { return FNotify; }
  void SetNotify(bool value);
  int32_t From() const { return FFrom; }
  void SetFrom(int32_t value);
  int32_t To() const { return FTo; }
  void SetTo(int32_t value);
  TMPNotifyValues NotifyValue() const { return FNotifyValue; }
  vcl::TRect DisplayRect() { return GetDisplayRect(); }
  vcl::TRect GetDisplayRect();
  void SetDisplayRect(const vcl::TRect& rect);
  // The MCI flags of the last command the control built.
  DWORD Flags() const { return FFlags; }

  // ---- The bar (read-only views for callers and tests) ----
  int32_t ButtonWidth() const { return FButtonWidth; }
  vcl::TPoint MinButtonSize() const { return FMinButtonSize; }
  TMPBtnType FocusedButton() const { return FFocusedButton; }
  TButtonSet AutoButtons() const { return FAutoButtons; }
  int VisibleButtonCount() const;
  // The designer's update state (csUpdating): layout waits for Updated.
  void Updating();
  void Updated();

  void Loaded() override;
  // The bar's size rules hold whether or not its window exists yet: without one, a change of
  // bounds is laid out at once, as the size message lays it out for a window.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void Notification(classes::TComponent* component, classes::TOperation operation) override;
  void Dispatch(vcl::TMessage& message) override;

  static void Publish(classes::Published<TMediaPlayer2>& p);

 protected:
  void Paint() override;
  virtual void AutoButtonSet(TMPBtnType button);
  virtual void Click(TMPBtnType button, bool& doDefault);
  virtual void PostClick(TMPBtnType button);
  virtual void DoNotify();
  virtual void KeyDown(uint16_t& key, vcl::TShiftState shift);

 private:
  void CheckIfOpen();
  bool Loading() const;
  // The flags of a command from the one-shot markers, which it consumes: by default the command
  // waits (BuildWait) or notifies (BuildNotify); a set Wait or Notify decides instead, and the
  // other marker, when set, adds its flag.
  void BuildWait();
  void BuildNotify();
  // Next (forward) and Previous: a seek to the end or the start, or with tracks/minutes/seconds/
  // frames to the next track (the last stays) or to the start of this track (of the one before
  // when already there); played from there when the device is playing.
  void StepTrack(bool forward);
  // Adds the one-shot From/To markers to a play or record request and clears them.
  template <typename Parms>
  void TakeFromTo(Parms& parms);
  DWORD_PTR Callback();
  MCIERROR Send(UINT message, DWORD flags, void* params);
  DWORD_PTR StatusQuery(DWORD flags, DWORD item, DWORD track, bool record);
  void GetDeviceCaps();
  void SetOrigDisplay();
  void MMNotify(vcl::TMessage& message);
  void DrawAutoButtons();
  void LoadBitmaps();
  void Adjust();
  void WMSize();
  void DrawButton(TMPBtnType button, int x);
  void PaintNow();
  bool HitTest(int x, TMPBtnType& button, int& left) const;
  bool Usable(TMPBtnType button) const;
  void WMLButtonDown(int x, int y);
  void WMMouseMove(int x, int y);
  void WMLButtonUp();
  void DoClick();
  void DoPostClick();
  void Operate(TMPBtnType button);

  TButtonSet FColoredButtons = TButtonSet::FromBits(511), FEnabledButtons = TButtonSet::FromBits(511),
             FVisibleButtons = TButtonSet::FromBits(511), FAutoButtons;
  bool FAutoEnable = true, FAutoOpen = false, FAutoRewind = true, FShareable = false;
  TMPDeviceTypes FDeviceType = dtAutoSelect;
  vcl::TWinControl* FDisplay = nullptr;
  AnsiString FFileName;
  EMPNotify FOnClick;
  EMPPostNotify FOnPostClick;
  classes::TNotifyEvent FOnNotify;

  TMPDevCapsSet FCapabilities;
  MCIDEVICEID FDeviceID = 0;
  MCIERROR FError = 0;
  int32_t FFrames = 0, FFrom = 0, FTo = 0;
  bool FWait = false, FNotify = false;
  TMPNotifyValues FNotifyValue = nvSuccessful;
  bool FDeviceOpen = false, FCanPlay = false, FCanStep = false, FCanEject = false, FCanRecord = false,
       FHasVideo = false;
  DWORD FFlags = 0;
  bool FUseWait = false, FUseNotify = false, FUseFrom = false, FUseTo = false;
  int32_t FDisplayWidth = 0, FDisplayHeight = 0;

  TMPButton FButtons[9];
  bool FPressing = false, FDown = false, FUpdating = false;
  TMPBtnType FCurrentButton = btPlay, FFocusedButton = btPlay;
  vcl::TRect FCurrentRect{};
  int32_t FButtonWidth = 0;
  vcl::TPoint FMinButtonSize{};
};

WIDGETKIT_API void Register();

}  // namespace mplayer2
