// MciCDPlayer against the real MCI runtime and cdaudio driver on a CUE/BIN image read through
// libcdio. Time runs on a test clock; only the holder in another process runs in real time.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "mci/raised_error.h"
#include "platform/audio/audio_sink.h"
#include "platform/audio/testing/test_clock.h"
#include "platform/disc/writer/cue_bin_writer.h"
#include "platform/mci/drivers/cdaudio/cdaudio_driver.h"
#include "platform/mci/testing/runtime_testing.h"
#include "platform/win32/win32.h"
#include "testing/support/case_name.h"
#include "testing/support/child_process.h"
#include "testing/support/temp_folder.h"

namespace {

using cdaudio::MciCDPlayer;
using cdaudio::PositionValue;
using cdaudio::TimeFormatCode;
using namespace std::chrono_literals;

// Track 1 audio 20 s, track 2 audio 30 s, track 3 data 10 s, track 4 audio 25 s.
platform::disc::ImageDescription test_image() {
  using platform::disc::TrackKind;
  // Lengths are in sectors, 75 to a second, so 20 * 75 is a 20 s track. The first track starts at
  // 2 s, which puts the four tracks at 2, 22, 52 and 62 s and the end of the disc at 87 s. The
  // expected positions in the tests below follow from these numbers and must change with them.
  platform::disc::ImageDescription image;
  image.pattern = platform::disc::Pattern::counter;
  image.tracks = {{20 * 75, TrackKind::audio},
                  {30 * 75, TrackKind::audio},
                  {10 * 75, TrackKind::data},
                  {25 * 75, TrackKind::audio}};
  return image;
}

// Each test gets a freshly written image, its own clock and a newly installed driver, so no drive
// state carries over. A fatal failure in SetUp skips the test body, but TearDown still runs.
class PlayerOnImage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    cue_ = folder_.file("disc.cue");
    std::string error;
    ASSERT_TRUE(platform::disc::write_cue_bin(cue_, test_image(), error)) << error;
    // The final 1 replaces a value already set in the environment, so a device configured on the
    // host is not used by the tests.
    setenv("MCI_CDAUDIO_DEVICE", cue_.c_str(), 1);

    auto backends = platform::mci::cdaudio::default_backends();
    // The driver and the sink get the same clock object, so one advance() moves both playback and
    // the audio output.
    backends.clock = clock_;
    backends.open_sink = [clock = clock_] { return platform::audio::make_clock_sink(clock); };
    platform::mci::install_driver("cdaudio", platform::mci::cdaudio::make_driver(backends));
  }

  void TearDown() override {
    // Devices are closed while their driver is still installed; the driver is taken out after
    // that.
    platform::mci::close_all_devices();
    platform::mci::install_driver("cdaudio", nullptr);
    unsetenv("MCI_CDAUDIO_DEVICE");
  }

  std::shared_ptr<platform::audio::TestClock> clock_ =
      std::make_shared<platform::audio::TestClock>();
  support::TempFolder folder_{"player-image"};
  std::string cue_;
};

TEST_F(PlayerOnImage, TwoInstancesShareTheDriveWithTimeFormatsOfTheirOwn) {
  auto first = MciCDPlayer::Create();
  auto second = MciCDPlayer::Create();

  first->TimeFormat(TimeFormatCode::milliseconds);
  second->TimeFormat(TimeFormatCode::tmsf);

  EXPECT_EQ(first->Tracks(), 4);
  EXPECT_EQ(second->Tracks(), 4);
  // Both values name the start of the disc, one as 2000 ms and one as track 1 at 00:00:00, so a
  // format set on one instance has not leaked into the other.
  EXPECT_EQ(first->Start(), PositionValue(2000.0));
  EXPECT_EQ(second->Start(), PositionValue("01:00:00:00"));

  // One drive: what one instance does, the other sees.
  first->PlayCD();
  EXPECT_TRUE(second->Playing());
  second->StopCD();
  EXPECT_TRUE(first->Stopped());
}

TEST_F(PlayerOnImage, DataTrackIsReportedAsOther) {
  auto player = MciCDPlayer::Create();
  EXPECT_EQ(player->TrackType(1), 0);
  EXPECT_EQ(player->TrackType(3), 1);
}

TEST_F(PlayerOnImage, StopCDReturnsToTheStartOfTheTrackThatWasPlaying) {
  auto player = MciCDPlayer::Create();
  player->TimeFormat(TimeFormatCode::tmsf);
  player->Track(2);
  player->PlayCD();
  // No real time passes here. Seven seconds into track 2 reads as track 02, 00 minutes, 07
  // seconds, 00 frames.
  clock_->advance(7s);
  ASSERT_TRUE(player->Playing());
  ASSERT_EQ(player->Position(), PositionValue("02:00:07:00"));

  player->StopCD();

  EXPECT_TRUE(player->Stopped());
  EXPECT_EQ(player->Track(), 2);
  // Checking the track alone would also pass if the position had stayed at 7 s, so the position is
  // compared with the track's start too.
  EXPECT_EQ(player->Position(), player->TrackStart(2));
}

TEST_F(PlayerOnImage, TrackWritesWhilePlayingGoOnPlaying) {
  auto player = MciCDPlayer::Create();
  player->TimeFormat(TimeFormatCode::tmsf);
  player->PlayCD();
  clock_->advance(3s);

  player->Track(4);
  EXPECT_TRUE(player->Playing());
  EXPECT_EQ(player->Track(), 4);
  clock_->advance(2s);
  // Time counts from the jump to track 4: the 3 s played before it are gone and the 2 s after it
  // remain.
  EXPECT_EQ(player->Position(), PositionValue("04:00:02:00"));

  player->Track(1);
  EXPECT_TRUE(player->Playing());
  EXPECT_EQ(player->Track(), 1);
}

TEST_F(PlayerOnImage, MillisecondPositionsCompareAsNumbers) {
  auto player = MciCDPlayer::Create();
  player->TimeFormat(TimeFormatCode::milliseconds);
  const PositionValue start = player->Start();
  const PositionValue length = player->Length();
  ASSERT_TRUE(start.is_number());
  ASSERT_TRUE(length.is_number());
  EXPECT_EQ(length.number(), 85000.0);  // 20 + 30 + 10 + 25 seconds

  player->Position(PositionValue(start.number() + 3000));
  const PositionValue moved = player->Position();
  ASSERT_TRUE(moved.is_number());
  // The start is 2000, so the write goes to 2000 + 3000 = 5000.
  EXPECT_EQ(moved.number(), 5000.0);
  EXPECT_GT(moved, start);
  EXPECT_LT(moved, length);

  // Positions are disc addresses and the length a duration: the disc ends at start + length,
  // where the hold-to-seek stops, and that is the end of the last track in tmsf.
  player->Position(length);
  // Taken as an address, 85000 lies 2 s before the end of the disc, because the first track begins
  // at 2000.
  EXPECT_EQ(player->Position(), length);
  player->Position(PositionValue(start.number() + length.number()));
  EXPECT_EQ(player->Position(), PositionValue(87000.0));
  player->TimeFormat(TimeFormatCode::tmsf);
  // The position is still at 87000 ms; after the format change both sides read as 25 s into track
  // 4.
  EXPECT_EQ(player->Position(), player->Length());
}

TEST_F(PlayerOnImage, TheEndOfTheDiscInTmsfEqualsTheLength) {
  auto player = MciCDPlayer::Create();
  player->TimeFormat(TimeFormatCode::tmsf);
  EXPECT_EQ(player->Length(), PositionValue("04:00:25:00"));
  player->GotoEnd();
  EXPECT_EQ(player->Position(), player->Length());
}

TEST_F(PlayerOnImage, PlayRunsToItsEndAndStops) {
  auto player = MciCDPlayer::Create();
  player->TimeFormat(TimeFormatCode::tmsf);
  player->PlayCD(1, 2);  // from the start of track 1 to the start of track 2
  // Track 1 lasts 20 s, so playback is still going after 19 s and has passed its end after 21 s.
  clock_->advance(19s);
  EXPECT_TRUE(player->Playing());
  clock_->advance(2s);
  EXPECT_TRUE(player->Stopped());
  EXPECT_EQ(player->Track(), 2);
}

TEST_F(PlayerOnImage, APlayerWhoseNotifyWindowHasGoneStillStopsAndClosesTheDrive) {
  // This second instance stays open so that the drive's state can still be read once the other
  // player is gone.
  auto watch = MciCDPlayer::Create();
  const platform::win32::HWND window =
      platform::win32::register_window([](uint32_t, uintptr_t, intptr_t) {});
  auto player = MciCDPlayer::Create();
  // The alias is built from the player's address, so it has to be worked out before reset() clears
  // the pointer.
  const std::string alias =
      "CDPlayer_" + std::to_string(reinterpret_cast<std::intptr_t>(player.get()));
  player->hWndNotifyTo(static_cast<std::int32_t>(window));
  player->PlayCD();
  ASSERT_TRUE(watch->Playing());

  // The window goes first, so the player is torn down while its notify target no longer exists.
  platform::win32::unregister_window(window);
  player.reset();

  EXPECT_TRUE(watch->Stopped());
  const std::shared_ptr<mci::MciServices> services = mci::platform_services();
  // An ID of 0 means that no device is open under the alias.
  EXPECT_EQ(services->mciGetDeviceIDA(alias.c_str()), 0u);
  // A later player that gets the same address opens under the same alias.
  char reply[128] = "";
  const std::string reopen = "open cdaudio alias " + alias + " shareable";
  EXPECT_EQ(services->mciSendStringA(reopen.c_str(), reply, sizeof reply, 0), 0u) << reply;
}

// The lambdas in the table capture nothing, which lets them convert to this plain function
// pointer.
struct RefusedCase {
  const char* name;
  void (*operation)(MciCDPlayer&);
  int number;
};

class RefusedOperations : public PlayerOnImage, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedOperations, RaiseTheDevicesErrorAndLeaveThePositionAlone) {
  auto player = MciCDPlayer::Create();
  player->TimeFormat(TimeFormatCode::tmsf);
  // Moving to track 2 makes the later comparison meaningful: a refused command that sent the drive
  // back to the start of the disc would show up.
  player->Track(2);
  const PositionValue before = player->Position();
  try {
    GetParam().operation(*player);
    // FAIL returns from the test, so the checks after the try block run only when an error was
    // caught.
    FAIL() << "no error raised";
  } catch (const mci::RaisedError& error) {
    EXPECT_EQ(error.number(), GetParam().number) << error.description();
    EXPECT_EQ(error.source(), "MCIDevice.SendCommand");
    EXPECT_FALSE(error.description().empty());
  }
  EXPECT_EQ(player->Position(), before);
  EXPECT_TRUE(player->Stopped());
}

// 10282 covers tracks and positions outside the disc, such as 04:00:26:00, one second past the 25
// s of track 4. Text that is no position gives 10270, playing from the data track 10262 and
// speaker code 4 10259.
INSTANTIATE_TEST_SUITE_P(
    Device, RefusedOperations,
    testing::Values(
        RefusedCase{"TrackPastTheLast", [](MciCDPlayer& p) { p.Track(5); }, 10282},
        RefusedCase{"TrackZero", [](MciCDPlayer& p) { (void)p.TrackStart(0); }, 10282},
        RefusedCase{"LengthOfAMissingTrack", [](MciCDPlayer& p) { (void)p.TrackLength(9); }, 10282},
        RefusedCase{"PositionPastTheEnd",
                    [](MciCDPlayer& p) { p.Position(PositionValue("04:00:26:00")); }, 10282},
        RefusedCase{"PositionThatIsNoPosition",
                    [](MciCDPlayer& p) { p.Position(PositionValue("two")); }, 10270},
        RefusedCase{"PlayFromTheDataTrack", [](MciCDPlayer& p) { p.PlayCD(3); }, 10262},
        RefusedCase{"SpeakerOutOfRange",
                    [](MciCDPlayer& p) { p.SoundOn(static_cast<cdaudio::SpeakerCode>(4), true); },
                    10259}),
    support::case_name);

// Another process holds the drive without sharing it: mcish with its own exclusive open.
class Holder {
 public:
  ~Holder() { release(); }

  // Sends one command and returns mcish's reply line.
  std::string send(const std::string& command) {
    // A failed spawn, a failed write and a reply that does not come in time all give the empty
    // string, so callers must compare the reply with the one they expect.
    if (!process_ || !process_->write(command + "\n")) return {};
    return process_->read_line(reply_timeout_ms).value_or("");
  }

  // Ends mcish by closing its input, as a user would with Ctrl+D.
  void release() {
    if (!process_) return;
    // Both calls run again from the destructor after an explicit release, because process_ stays
    // set; they have to bear being repeated.
    process_->close_input();
    // Waiting for the exit matters: the caller opens the drive next, and it is held for as long as
    // mcish runs.
    process_->wait(reply_timeout_ms);
  }

 private:
  static constexpr std::chrono::milliseconds reply_timeout_ms{30'000};
  // Must be declared before process_, whose initializer passes it to spawn; members are
  // initialized in the order of declaration.
  std::string error_;
  std::optional<support::ChildProcess> process_ = support::ChildProcess::spawn(
      {MCISH_PATH}, {.input_pipe = true, .output = support::Output::pipe}, error_);
};

TEST_F(PlayerOnImage, ConstructionFailsWith10291WhileAnotherProgramHoldsTheDrive) {
  Holder holder;
  // Checked first, so that the refusal below is known to come from a drive that is really held.
  ASSERT_EQ(holder.send("open cdaudio alias holder"), "1");

  try {
    MciCDPlayer::Create();
    FAIL() << "the drive was opened while another process held it";
  } catch (const mci::RaisedError& error) {
    EXPECT_EQ(error.number(), 10291);
    EXPECT_EQ(error.source(), "MCIDevice.SendCommand");
  }

  holder.release();
  // The same call succeeds once the holder has gone, which ties the 10291 to the holder and not to
  // the image or the driver setup.
  EXPECT_NO_THROW(MciCDPlayer::Create());
}

TEST_F(PlayerOnImage, AShareableHolderInAnotherProcessLetsUsIn) {
  Holder holder;
  // Differs from the exclusive open of the previous test by the word shareable alone.
  ASSERT_EQ(holder.send("open cdaudio alias holder shareable"), "1");
  auto player = MciCDPlayer::Create();
  EXPECT_EQ(player->Tracks(), 4);
}

}  // namespace
