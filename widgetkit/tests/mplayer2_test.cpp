// TMediaPlayer2: the commands it sends (seen by the media control interface's command recorder),
// its markers and errors, and its button bar driven by headless input.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "MediaFixtures.h"
#include "gdi/Bitmap.h"
#include "mci/Backend.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "widgetkit/mplayer2.h"
#include "win/Display.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

using namespace mplayer2;

namespace {

// A 16-bit mono PCM WAV of `ms` milliseconds of a quiet tone.
void WriteWav(const std::string& path, int ms, int rate = 22050) {
  const uint32_t frames = uint32_t(int64_t(rate) * ms / 1000);
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + frames * 2);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(uint32_t(rate));
  u32(uint32_t(rate) * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) u16(uint16_t(int16_t((i % 50) * 100)));
}

std::string TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kwmp-XXXXXX").string();
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  return pattern;
}

class PlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("KW_DISPLAY", "headless", 1);
    setenv("KW_AUDIO", "null", 1);
  }
  void SetUp() override {
    dir_ = TempDir();
    wav_ = dir_ + "/tone.wav";
    WriteWav(wav_, 1000);
    form_ = std::make_unique<vcl::TForm>(nullptr);
    form_->SetBounds(0, 0, 400, 120);
    player_ = new TMediaPlayer2(form_.get());
    player_->SetParent(form_.get());
    form_->Show();
    win::PumpMessages();
    vcl::SetMessageExceptionHandler([this](const std::exception& e) { reported_.push_back(e.what()); });
  }
  void TearDown() override {
    vcl::SetMessageExceptionHandler({});
    form_.reset();
    win::PumpMessages();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The flags of the last command of a kind the player sent.
  DWORD_PTR LastFlags(const mci::CommandLog& log, UINT message) {
    auto commands = log.Commands(message);
    return commands.empty() ? ~DWORD_PTR(0) : commands.back().Flags;
  }
  void OpenWav() {
    player_->SetFileName(wav_);
    player_->Open();
  }
  // Presses and releases the left button at a point of the player.
  void ClickAt(int x, int y = 10) {
    Mouse(win::MouseAction::Down, x, y);
    Mouse(win::MouseAction::Up, x, y);
  }
  void Mouse(win::MouseAction action, int x, int y) {
    win::InjectMouse(form_->Handle(), action, win::POINT{player_->Left() + x, player_->Top() + y});
    win::PumpMessages();
  }
  // A pixel of the player as the display shows it.
  uint32_t Pixel(int x, int y) {
    const gdi::Surface* s = win::GetWindowSurface(form_->Handle());
    const win::RECT client = win::GetClientAreaInSurface(form_->Handle());
    return s ? s->PixelAt(client.left + player_->Left() + x, client.top + player_->Top() + y) & 0xFFFFFF : 0xDEAD;
  }

  std::string dir_, wav_;
  std::unique_ptr<vcl::TForm> form_;
  TMediaPlayer2* player_ = nullptr;
  std::vector<std::string> reported_;
};

// ---- Waiting and notifying by default, the one-shot markers, errors -----------------------------

TEST_F(PlayerTest, MarkersApplyToTheNextCommandOnly) {
  OpenWav();
  mci::CommandLog log;
  player_->SetNotify(false);
  player_->Play();
  EXPECT_EQ(LastFlags(log, MCI_PLAY) & MCI_NOTIFY, 0u);
  player_->Play();
  EXPECT_EQ(LastFlags(log, MCI_PLAY) & MCI_NOTIFY, DWORD_PTR(MCI_NOTIFY));
  player_->SetWait(false);
  player_->Stop();
  EXPECT_EQ(LastFlags(log, MCI_STOP), 0u);
  player_->Stop();
  EXPECT_EQ(LastFlags(log, MCI_STOP), DWORD_PTR(MCI_WAIT));
  player_->SetNotify(true);
  player_->Stop();  // a waiting command notifies as well when asked to
  EXPECT_EQ(LastFlags(log, MCI_STOP), DWORD_PTR(MCI_WAIT | MCI_NOTIFY));
  // Every command record names the player's window for the notification.
  auto plays = log.Commands(MCI_PLAY);
  ASSERT_FALSE(plays.empty());
  EXPECT_EQ(plays.back().As<MCI_PLAY_PARMS>().dwCallback, reinterpret_cast<DWORD_PTR>(player_->Handle()));
  // Queries do not consume markers.
  player_->SetWait(false);
  player_->GetPosition();
  player_->Stop();
  EXPECT_EQ(LastFlags(log, MCI_STOP), 0u);
}

TEST_F(PlayerTest, PlayAtTheEndRewindsUnlessFromIsSet) {
  OpenWav();
  player_->SetPosition(player_->GetLength());
  mci::CommandLog log;
  player_->SetWait(true);
  player_->Play();  // at the end: seek to the start, then play
  auto commands = log.Commands();
  ASSERT_GE(commands.size(), 2u);
  auto seeks = log.Commands(MCI_SEEK);
  ASSERT_EQ(seeks.size(), 1u);
  EXPECT_EQ(seeks[0].Flags, DWORD_PTR(MCI_SEEK_TO_START | MCI_WAIT));
  EXPECT_EQ(LastFlags(log, MCI_PLAY), DWORD_PTR(MCI_NOTIFY | MCI_WAIT));
  log.Clear();
  player_->SetPosition(player_->GetLength());
  log.Clear();
  player_->SetFrom(900);
  player_->Play();
  EXPECT_TRUE(log.Commands(MCI_SEEK).empty());
  auto play = log.Commands(MCI_PLAY).back();
  EXPECT_EQ(play.Flags, DWORD_PTR(MCI_NOTIFY | MCI_FROM));
  EXPECT_EQ(play.As<MCI_PLAY_PARMS>().dwFrom, 900u);
  player_->Stop();
}

TEST_F(PlayerTest, ErrorsRaiseOnlyWithoutADeviceOrWhenOpenFails) {
  auto raises = [&](auto op) {
    try {
      op();
    } catch (const EMCIDeviceError& e) {
      return e.Message();
    }
    return AnsiString("-");
  };
  for (const auto& op : std::vector<std::function<void()>>{[&] { player_->Play(); }, [&] { player_->Stop(); },
                                                           [&] { player_->Next(); }, [&] { player_->GetLength(); },
                                                           [&] { player_->Pause(); }, [&] { player_->SetPosition(1); }})
    EXPECT_EQ(raises(op), SNotOpenErr);
  mci::CommandLog log;
  EXPECT_EQ(raises([&] { player_->Close(); }), "-");
  EXPECT_EQ(player_->GetMode(), mpNotReady);  // defined when nothing answers
  EXPECT_EQ(player_->GetPosition(), 0);
  EXPECT_EQ(player_->GetDisplayRect(), vcl::TRect{});
  EXPECT_TRUE(log.Commands(MCI_CLOSE).empty());
  // A failed open raises the device's text and keeps nothing.
  player_->SetFileName(dir_ + "/missing.wav");
  char text[256];
  mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, text, sizeof text);
  EXPECT_EQ(raises([&] { player_->Open(); }), text);
  EXPECT_EQ(player_->Error(), DWORD(MCIERR_FILE_NOT_FOUND));
  EXPECT_EQ(player_->DeviceID(), 0u);
  player_->SetDeviceType(dtVCR);  // a type without a driver
  EXPECT_NE(raises([&] { player_->Open(); }), "-");
  // With a device: no video, no eject, no file name: nothing is sent, nothing raises.
  player_->SetDeviceType(dtWaveAudio);
  OpenWav();
  log.Clear();
  player_->Step();
  player_->Back();
  player_->Eject();
  EXPECT_TRUE(log.Commands(MCI_STEP).empty());
  EXPECT_TRUE(log.Commands(MCI_SET).empty());
  // A command the device refuses records its error and raises nothing.
  player_->SetTimeFormat(tfTMSF);
  EXPECT_EQ(player_->Error(), DWORD(MCIERR_BAD_TIME_FORMAT));
  EXPECT_FALSE(player_->ErrorMessage().empty());
}

TEST_F(PlayerTest, OpenReadsCapabilitiesAndEnablesButtons) {
  mci::CommandLog log;
  player_->SetDeviceType(dtWaveAudio);
  OpenWav();
  auto opens = log.Commands(MCI_OPEN);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].DeviceType, "WaveAudio");
  EXPECT_EQ(opens[0].Flags, DWORD_PTR(MCI_WAIT | MCI_OPEN_ELEMENT | MCI_OPEN_TYPE));
  EXPECT_EQ(log.Commands(MCI_GETDEVCAPS).size(), 5u);
  EXPECT_EQ(log.Commands(MCI_WHERE).size(), 1u);  // asked of every device
  EXPECT_EQ(player_->Capabilities(), (TMPDevCapsSet{mpCanPlay, mpCanRecord}));
  EXPECT_EQ(player_->AutoButtons(), (TButtonSet{btPlay, btNext, btPrev, btRecord}));
  EXPECT_EQ(player_->Frames(), 100);  // a tenth of the length
  player_->Play();
  win::PumpMessages();
  player_->Close();
  EXPECT_EQ(player_->AutoButtons(), TButtonSet{});
}

// Every type goes to the device by its name; the ones no driver serves fail at Open with the
// device's code. AutoSelect names no type and lets the file's extension choose.
TEST_F(PlayerTest, DeviceTypesAreSentByTheirNames) {
  struct Case {
    TMPDeviceTypes Type;
    const char* Name;
    bool Installed;
  } cases[] = {{dtAVIVideo, "AVIVideo", true},
               {dtCDAudio, "CDAudio", true},
               {dtDAT, "DAT", false},
               {dtDigitalVideo, "DigitalVideo", true},
               {dtMMMovie, "MMMovie", false},
               {dtOther, "Other", false},
               {dtOverlay, "Overlay", false},
               {dtScanner, "Scanner", false},
               {dtSequencer, "Sequencer", true},
               {dtVCR, "VCR", false},
               {dtVideodisc, "Videodisc", false},
               {dtWaveAudio, "WaveAudio", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    mci::CommandLog log;
    player_->SetDeviceType(c.Type);
    bool raised = false;
    try {
      player_->Open();
    } catch (const EMCIDeviceError&) {
      raised = true;
    }
    auto opens = log.Commands(MCI_OPEN);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].DeviceType, c.Name);
    EXPECT_EQ(opens[0].Flags & MCI_OPEN_TYPE, DWORD_PTR(MCI_OPEN_TYPE));
    if (!c.Installed) {
      EXPECT_TRUE(raised);
      EXPECT_EQ(player_->Error(), DWORD(MCIERR_DEVICE_NOT_INSTALLED));
      EXPECT_EQ(player_->DeviceID(), 0u);
    }
    player_->Close();
  }
  mci::CommandLog log;
  player_->SetDeviceType(dtAutoSelect);
  OpenWav();
  auto opens = log.Commands(MCI_OPEN);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].DeviceType, "");
  EXPECT_EQ(opens[0].Flags & MCI_OPEN_TYPE, 0u);
  EXPECT_NE(player_->DeviceID(), 0u);
}

// Pause pauses a playing device, resumes a paused one and leaves any other alone. A refused
// resume keeps the markers for the Play it falls back to. Rewind neither uses the markers nor
// leaves its flags behind.
TEST_F(PlayerTest, PauseActsByModeAndResumeFallsBackToPlay) {
  OpenWav();
  mci::CommandLog log;
  player_->Pause();
  EXPECT_TRUE(log.Commands(MCI_PAUSE).empty());
  EXPECT_TRUE(log.Commands(MCI_RESUME).empty());
  player_->Play();
  ASSERT_EQ(player_->GetMode(), mpPlaying);
  player_->Pause();
  EXPECT_EQ(log.Commands(MCI_PAUSE).size(), 1u);
  ASSERT_EQ(player_->GetMode(), mpPaused);
  player_->Pause();
  EXPECT_EQ(log.Commands(MCI_RESUME).size(), 1u);
  EXPECT_EQ(player_->Error(), 0u);
  EXPECT_EQ(player_->GetMode(), mpPlaying);
  player_->Stop();

  log.Clear();
  player_->SetNotify(false);
  player_->Resume();  // stopped: the device refuses, Play runs with the marker still set
  EXPECT_EQ(log.Commands(MCI_RESUME).size(), 1u);
  ASSERT_EQ(log.Commands(MCI_PLAY).size(), 1u);
  EXPECT_EQ(LastFlags(log, MCI_PLAY) & MCI_NOTIFY, 0u);
  player_->Stop();

  const DWORD flags = player_->Flags();
  player_->SetWait(false);
  log.Clear();
  player_->Rewind();
  ASSERT_EQ(log.Commands(MCI_SEEK).size(), 1u);
  EXPECT_EQ(LastFlags(log, MCI_SEEK), DWORD_PTR(MCI_SEEK_TO_START | MCI_WAIT));
  EXPECT_EQ(player_->Flags(), flags);
  player_->Stop();
  EXPECT_EQ(LastFlags(log, MCI_STOP), 0u);  // the Wait marker was still there
}

// ---- Audio CD: TMSF arithmetic of Next and Previous -----------------------------------------------------

class CdPlayerTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    std::filesystem::create_directory(dir_ + "/disc");
    WriteWav(dir_ + "/disc/1.wav", 2000, 44100);
    WriteWav(dir_ + "/disc/2.wav", 2000, 44100);
    WriteWav(dir_ + "/disc/3.wav", 7000, 44100);
    player_->SetDeviceType(dtCDAudio);
    player_->SetFileName(dir_ + "/disc");
    player_->Open();
  }
  DWORD SeekTarget(const mci::CommandLog& log) {
    auto seeks = log.Commands(MCI_SEEK);
    return seeks.empty() ? 0xFFFFFFFF : seeks.back().As<MCI_SEEK_PARMS>().dwTo;
  }
};

TEST_F(CdPlayerTest, PreviousAndNextByTrack) {
  EXPECT_EQ(player_->GetTimeFormat(), tfTMSF);
  EXPECT_EQ(player_->GetTracks(), 3);
  EXPECT_TRUE(player_->Capabilities().Contains(mpCanEject));
  struct Case {
    DWORD At;
    bool Next;
    DWORD Target;
  } cases[] = {
      {MCI_MAKE_TMSF(3, 0, 0, 0), false, MCI_MAKE_TMSF(2, 0, 0, 0)},   // the very start: the track before
      {MCI_MAKE_TMSF(3, 0, 0, 40), false, MCI_MAKE_TMSF(2, 0, 0, 0)},  // frames are not compared
      {MCI_MAKE_TMSF(3, 0, 5, 0), false, MCI_MAKE_TMSF(3, 0, 0, 0)},   // inside: its own start
      {MCI_MAKE_TMSF(1, 0, 0, 0), false, MCI_MAKE_TMSF(1, 0, 0, 0)},   // the first track stays
      {MCI_MAKE_TMSF(1, 0, 1, 0), false, MCI_MAKE_TMSF(1, 0, 0, 0)},
      {MCI_MAKE_TMSF(1, 0, 1, 0), true, MCI_MAKE_TMSF(2, 0, 0, 0)},
      {MCI_MAKE_TMSF(3, 0, 4, 0), true, MCI_MAKE_TMSF(3, 0, 0, 0)},  // the last track: its start
  };
  for (auto& c : cases) {
    player_->SetPosition(int32_t(c.At));
    mci::CommandLog log;
    c.Next ? player_->Next() : player_->Previous();
    EXPECT_EQ(SeekTarget(log), c.Target) << std::hex << c.At << (c.Next ? " next" : " previous");
    EXPECT_EQ(log.Commands(MCI_SEEK).back().Flags, DWORD_PTR(MCI_WAIT | MCI_TO));
    EXPECT_EQ(DWORD(player_->GetPosition()), c.Target);
  }
}

TEST_F(CdPlayerTest, NextWhilePlayingPlaysFromTheTrackAndCountsAsPlay) {
  std::vector<TMPBtnType> clicked, posted;
  player_->SetOnClick([&](classes::TObject*, TMPBtnType b, bool&) { clicked.push_back(b); });
  player_->SetOnPostClick([&](classes::TObject*, TMPBtnType b) { posted.push_back(b); });
  player_->Play();
  win::PumpMessages();
  ASSERT_EQ(player_->GetMode(), mpPlaying);
  mci::CommandLog log;
  ClickAt(3 * 28 + 10);  // Next
  EXPECT_EQ(clicked, std::vector<TMPBtnType>{btNext});
  EXPECT_EQ(posted, std::vector<TMPBtnType>{btPlay});
  auto play = log.Commands(MCI_PLAY);
  ASSERT_EQ(play.size(), 1u);
  EXPECT_EQ(play[0].As<MCI_PLAY_PARMS>().dwFrom, DWORD(MCI_MAKE_TMSF(2, 0, 0, 0)));
  EXPECT_EQ(player_->AutoButtons(), (TButtonSet{btPause, btStop, btNext, btPrev, btEject}));
  // Eject opens the door.
  player_->Eject();
  EXPECT_EQ(player_->GetMode(), mpOpen);
}

// ---- The bar --------------------------------------------------------------------------------------------

TEST_F(PlayerTest, LayoutFollowsTheButtons) {
  EXPECT_EQ(player_->MinButtonSize(), (vcl::TPoint{29, 20}));
  EXPECT_EQ(player_->Width(), 253);
  EXPECT_EQ(player_->Height(), 30);
  EXPECT_EQ(player_->ButtonWidth(), 29);
  player_->SetVisibleButtons(TButtonSet{btPlay, btStop});
  win::PumpMessages();
  EXPECT_EQ(player_->Width(), 57);
  player_->SetVisibleButtons({});
  win::PumpMessages();
  EXPECT_EQ(player_->VisibleButtonCount(), 1);
  EXPECT_EQ(player_->Width(), 29);
  player_->SetVisibleButtons(TButtonSet::FromBits(511));
  player_->SetHeight(12);
  win::PumpMessages();
  EXPECT_EQ(player_->Height(), 20);
  player_->SetWidth(300);
  win::PumpMessages();
  EXPECT_EQ(player_->Width(), 9 * (player_->ButtonWidth() - 1) + 1);
}

TEST_F(PlayerTest, DuringADesignerUpdateTheWidthWaits) {
  player_->Updating();
  player_->SetVisibleButtons(TButtonSet{btPlay, btStop});
  win::PumpMessages();
  EXPECT_EQ(player_->Width(), 253);        // kept while updating
  EXPECT_EQ(player_->ButtonWidth(), 127);  // the buttons share it
  player_->Updated();
  win::PumpMessages();
  EXPECT_EQ(player_->Width(), 253);  // 2 × (127 − 1) + 1
  EXPECT_EQ(player_->ButtonWidth(), 127);
}

TEST_F(PlayerTest, PressesHitTheButtonUnderThePoint) {
  std::vector<TMPBtnType> clicked;
  player_->SetAutoEnable(false);
  player_->SetOnClick([&](classes::TObject*, TMPBtnType b, bool& doDefault) {
    clicked.push_back(b);
    doDefault = false;
  });
  player_->SetVisibleButtons(TButtonSet{btPlay, btStop});
  win::PumpMessages();
  for (int x : {28, 29, 30}) ClickAt(x);
  EXPECT_EQ(clicked, (std::vector<TMPBtnType>{btPlay, btPlay, btStop}));
  // Press, move off, release outside: nothing.
  clicked.clear();
  Mouse(win::MouseAction::Down, 10, 10);
  Mouse(win::MouseAction::Move, 45, 10);
  Mouse(win::MouseAction::Up, 45, 10);
  EXPECT_TRUE(clicked.empty());
  // No visible button: presses do nothing.
  player_->SetVisibleButtons({});
  win::PumpMessages();
  ClickAt(10);
  EXPECT_TRUE(clicked.empty());
}

TEST_F(PlayerTest, ADoubleClickIsASecondPress) {
  win::ManualClock clock;  // no time passes: the second press is a double click
  win::Clock* previous = win::SetClock(&clock);
  OpenWav();
  player_->SetAutoEnable(false);
  int clicks = 0;
  player_->SetOnClick([&](classes::TObject*, TMPBtnType, bool&) { ++clicks; });
  mci::CommandLog log;
  ClickAt(2 * 28 + 10);  // Stop
  ClickAt(2 * 28 + 10);
  win::SetClock(previous);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(log.Commands(MCI_STOP).size(), 2u);
}

TEST_F(PlayerTest, ClickHandlerCanSuppressTheOperation) {
  OpenWav();
  std::vector<TMPBtnType> posted;
  bool allow = false;
  player_->SetOnClick([&](classes::TObject*, TMPBtnType, bool& doDefault) { doDefault = allow; });
  player_->SetOnPostClick([&](classes::TObject*, TMPBtnType b) { posted.push_back(b); });
  mci::CommandLog log;
  ClickAt(10);  // Play, suppressed
  EXPECT_TRUE(log.Commands(MCI_PLAY).empty());
  EXPECT_TRUE(posted.empty());
  // The release still moves the automatic buttons as a press of Play would.
  EXPECT_EQ(player_->AutoButtons(), (TButtonSet{btPause, btStop, btNext, btPrev}));
  allow = true;
  ClickAt(2 * 28 + 10);  // Stop
  EXPECT_EQ(log.Commands(MCI_STOP).size(), 1u);
  EXPECT_EQ(posted, std::vector<TMPBtnType>{btStop});
}

// After a press the automatic buttons move only while the last command succeeded; after
// Space they move whatever it left in Error.
TEST_F(PlayerTest, SpaceMovesTheAutomaticButtonsWhateverTheErrorAReleaseOnlyWithoutOne) {
  OpenWav();
  player_->SetOnClick([&](classes::TObject*, TMPBtnType, bool& doDefault) { doDefault = false; });
  player_->SetTimeFormat(tfTMSF);  // refused by a wave device
  ASSERT_EQ(player_->Error(), DWORD(MCIERR_BAD_TIME_FORMAT));
  const TButtonSet opened{btPlay, btNext, btPrev, btRecord};
  ASSERT_EQ(player_->AutoButtons(), opened);
  ClickAt(10);  // Play
  EXPECT_EQ(player_->AutoButtons(), opened);
  player_->SetFocus();
  win::PumpMessages();
  ASSERT_EQ(player_->FocusedButton(), btPlay);
  win::InjectKey(win::VK_SPACE, true, ' ');
  win::InjectKey(win::VK_SPACE, false);
  win::PumpMessages();
  EXPECT_EQ(player_->AutoButtons(), (TButtonSet{btPause, btStop, btNext, btPrev}));
}

TEST_F(PlayerTest, WithoutADeviceButtonsAreDisabledAndSpaceStillActs) {
  // AutoEnable with nothing open: every button is disabled, presses do nothing.
  std::vector<TMPBtnType> clicked;
  player_->SetOnClick([&](classes::TObject*, TMPBtnType b, bool&) { clicked.push_back(b); });
  ClickAt(10);
  EXPECT_TRUE(clicked.empty());
  // Space acts on the focused button because EnabledButtons holds it; the operation's error
  // goes to the application and the press state is cleared.
  player_->SetFocus();
  win::PumpMessages();
  win::InjectKey(win::VK_SPACE, true, ' ');
  win::InjectKey(win::VK_SPACE, false);
  win::PumpMessages();
  EXPECT_EQ(clicked, std::vector<TMPBtnType>{btPlay});
  ASSERT_EQ(reported_.size(), 1u);
  // Arrows move the focus among visible buttons, not past the ends.
  win::InjectKey(win::VK_LEFT, true);
  win::InjectKey(win::VK_RIGHT, true);
  win::InjectKey(win::VK_RIGHT, true);
  win::PumpMessages();
  EXPECT_EQ(player_->FocusedButton(), btStop);
  player_->SetVisibleButtons(TButtonSet::FromBits(511) - TButtonSet{btPlay});
  win::InjectKey(win::VK_LEFT, true);
  win::InjectKey(win::VK_LEFT, true);
  win::PumpMessages();
  EXPECT_EQ(player_->FocusedButton(), btPause);
}

TEST_F(PlayerTest, ExceptionsFromAPressAreReportedAndThePressEnds) {
  player_->SetAutoEnable(false);
  ClickAt(10);  // Play with no device
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_NE(reported_[0].find("dispositivo"), std::string::npos);
  // The next press starts afresh.
  std::vector<TMPBtnType> clicked;
  player_->SetOnClick([&](classes::TObject*, TMPBtnType b, bool& d) {
    clicked.push_back(b);
    d = false;
  });
  ClickAt(40);
  EXPECT_EQ(clicked, std::vector<TMPBtnType>{btPause});
}

TEST_F(PlayerTest, PressAndReleaseDrawTheButton) {
  player_->SetAutoEnable(false);
  player_->SetOnClick([&](classes::TObject*, TMPBtnType, bool& d) { d = false; });
  const uint32_t highlight = vcl::ColorToRGB(vcl::clBtnHighlight) & 0xFFFFFF;
  const uint32_t shadow = vcl::ColorToRGB(vcl::clBtnShadow) & 0xFFFFFF;
  auto bgr = [](uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); };
  // The stored pixel is 0x00RRGGBB; COLORREF is 0x00BBGGRR.
  EXPECT_EQ(Pixel(29, 10), bgr(highlight));  // the Pause button's left edge, raised
  Mouse(win::MouseAction::Down, 40, 10);
  EXPECT_EQ(Pixel(29, 10), bgr(shadow));  // pushed in
  Mouse(win::MouseAction::Move, 100, 10);
  EXPECT_EQ(Pixel(29, 10), bgr(highlight));  // out: drawn up
  Mouse(win::MouseAction::Move, 40, 10);
  EXPECT_EQ(Pixel(29, 10), bgr(shadow));
  Mouse(win::MouseAction::Up, 40, 10);
  EXPECT_EQ(Pixel(29, 10), bgr(highlight));
}

TEST_F(PlayerTest, PicturesFollowTheSets) {
  // The Play triangle's centre at run time without a device: the disabled picture (olive shows
  // as the button face); at design time it follows EnabledButtons and ColoredButtons.
  auto centre = [&] { return Pixel(14, 15); };
  const uint32_t face = 0xC0C0C0;
  EXPECT_EQ(centre(), face);  // hollow
  player_->SetDesigning(true);
  player_->Invalidate();
  win::PumpMessages();
  EXPECT_EQ(centre(), 0x00FF00u);  // coloured: green
  player_->SetColoredButtons(TButtonSet::FromBits(511) - TButtonSet{btPlay});
  win::PumpMessages();
  EXPECT_EQ(centre(), 0x000000u);  // enabled: black
  player_->SetEnabledButtons(TButtonSet::FromBits(511) - TButtonSet{btPlay});
  win::PumpMessages();
  EXPECT_EQ(centre(), face);
  if (const char* shots = std::getenv("KW_MPLAYER_SHOTS")) {
    gdi::SavePng(*win::GetWindowSurface(form_->Handle()), std::string(shots) + "/design.png");
  }
}

TEST_F(PlayerTest, NotificationsSetTheValueAndFireOnNotify) {
  OpenWav();
  int fired = 0;
  player_->SetOnNotify([&](classes::TObject*) { ++fired; });
  struct Case {
    WPARAM Code;
    TMPNotifyValues Value;
  } cases[] = {{MCI_NOTIFY_FAILURE, nvFailure},
               {0x40, nvFailure},
               {MCI_NOTIFY_ABORTED, nvAborted},
               {MCI_NOTIFY_SUCCESSFUL, nvSuccessful}};
  for (auto& c : cases) {
    win::SendMessage(player_->Handle(), MM_MCINOTIFY, c.Code, LPARAM(player_->DeviceID()));
    EXPECT_EQ(player_->NotifyValue(), c.Value);
  }
  EXPECT_EQ(fired, 4);
  // A real play's end arrives through the queue and re-enables Play.
  player_->SetFrom(900);
  player_->Play();
  EXPECT_EQ(player_->AutoButtons().Contains(btPlay), true);  // Play set by the press only
  for (int i = 0; i < 200 && fired == 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    win::PumpMessages();
  }
  EXPECT_EQ(fired, 5);
  EXPECT_EQ(player_->NotifyValue(), nvSuccessful);
}

// After a successful Close the player reads as one that never opened a device, and the play
// notification that the close aborted is dropped, also when a device opens again under its id.
TEST_F(PlayerTest, AClosedPlayerReadsAsNewAndDropsItsDevicesNotifications) {
  int fired = 0;
  player_->SetOnNotify([&](classes::TObject*) { ++fired; });
  auto pump = [] {
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      win::PumpMessages();
    }
  };
  OpenWav();
  ASSERT_EQ(player_->Frames(), 100);
  ASSERT_FALSE(player_->Capabilities().Empty());
  player_->Play();
  player_->Close();
  pump();
  EXPECT_EQ(player_->Error(), 0u);
  EXPECT_TRUE(player_->Capabilities().Empty());
  EXPECT_EQ(player_->Frames(), 0);
  EXPECT_EQ(player_->DeviceID(), 0u);
  EXPECT_EQ(player_->AutoButtons(), TButtonSet{});
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(player_->NotifyValue(), nvSuccessful);

  OpenWav();
  player_->Play();
  player_->Close();
  OpenWav();  // the same id again, before the aborted play's notification was handled
  pump();
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(player_->NotifyValue(), nvSuccessful);
  EXPECT_EQ(player_->Error(), 0u);
}

// A click on an enabled button gives the bar the focus: keys go to it and the focus rectangle
// shows on the pressed button. A click on a disabled button leaves the focus where it was.
TEST_F(PlayerTest, AClickOnAnEnabledButtonFocusesTheBar) {
  auto* edit = new vcl::TEdit(form_.get());
  edit->SetParent(form_.get());
  edit->SetBounds(0, 60, 100, 20);
  edit->SetFocus();
  win::PumpMessages();
  ASSERT_EQ(win::GetFocus(), edit->Handle());
  player_->SetAutoEnable(false);
  player_->SetOnClick([&](classes::TObject*, TMPBtnType, bool& d) { d = false; });
  const uint32_t face = Pixel(40, 3);  // inside Pause, where its focus rectangle runs
  ClickAt(40);
  EXPECT_EQ(win::GetFocus(), player_->Handle());
  EXPECT_EQ(player_->FocusedButton(), btPause);
  int dotted = 0;
  for (int x = 32; x < 53; ++x) dotted += Pixel(x, 3) != face;
  EXPECT_GT(dotted, 5) << "no focus rectangle";
  win::InjectKey(win::VK_RIGHT, true);
  win::PumpMessages();
  EXPECT_EQ(player_->FocusedButton(), btStop);

  edit->SetFocus();
  win::PumpMessages();
  player_->SetAutoEnable(true);  // nothing open: every button disabled
  ClickAt(40);
  EXPECT_EQ(win::GetFocus(), edit->Handle());
}

TEST_F(PlayerTest, RemovingTheDisplayRestoresTheDefaultWindow) {
  auto* panel = new vcl::TForm(form_.get());
  player_->SetDisplay(panel);
  EXPECT_EQ(player_->Display(), panel);
  delete panel;
  EXPECT_EQ(player_->Display(), nullptr);
}

// A video device shows in Display and steps by Frames; freeing Display gives the device its
// own window back.
TEST_F(PlayerTest, AVideoShowsInTheDisplayUntilItIsFreed) {
  const std::string avi = dir_ + "/clip.avi";
  if (!fixtures::WriteVideo(avi, 12, 32, 24, 10)) GTEST_SKIP() << "this FFmpeg cannot write the video";
  auto* panel = new vcl::TPanel(form_.get());
  panel->SetParent(form_.get());
  panel->SetBounds(0, 40, 100, 60);
  player_->SetDisplay(panel);
  mci::CommandLog log;
  player_->SetDeviceType(dtAVIVideo);
  player_->SetFileName(avi);
  player_->Open();
  EXPECT_TRUE(player_->Capabilities().Contains(mpUsesWindow));
  auto windows = log.Commands(MCI_WINDOW);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].Flags, DWORD_PTR(MCI_ANIM_WINDOW_HWND | MCI_WAIT));
  EXPECT_EQ(windows[0].As<MCI_ANIM_WINDOW_PARMSA>().hWnd, panel->Handle());
  EXPECT_EQ(player_->GetDisplayRect().right - player_->GetDisplayRect().left, 32);
  // Step and Back move by Frames: a tenth of the length at Open, then whatever it is set to.
  EXPECT_EQ(player_->Frames(), 1);
  player_->SetFrames(3);
  player_->Step();
  auto steps = log.Commands(MCI_STEP);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].As<MCI_ANIM_STEP_PARMS>().dwFrames, 3u);
  log.Clear();
  delete panel;
  EXPECT_EQ(player_->Display(), nullptr);
  windows = log.Commands(MCI_WINDOW);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].As<MCI_ANIM_WINDOW_PARMSA>().hWnd, nullptr);
}

TEST_F(PlayerTest, AutoOpenOpensAtLoadAndDestructionCloses) {
  mci::CommandLog log;
  player_->SetFileName(wav_);
  player_->SetAutoOpen(true);
  player_->Loaded();
  EXPECT_NE(player_->DeviceID(), 0u);
  EXPECT_TRUE(log.Commands(MCI_PLAY).empty());  // opens only; the user presses Play
  log.Clear();
  delete player_;
  auto closes = log.Commands(MCI_CLOSE);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].Flags, DWORD_PTR(MCI_WAIT));
  EXPECT_EQ(closes[0].As<MCI_GENERIC_PARMS>().dwCallback, 0u);
}

}  // namespace
