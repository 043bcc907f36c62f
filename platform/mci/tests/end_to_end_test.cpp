/*
 * Drives playback, status, volume, notify and auto-open behaviour by text commands, with playback
 * time under the tests' control. Each test starts on a fresh three-track drive, opens it under an
 * alias or addresses the device type directly, and moves the shared test clock so that a play ends
 * without real waiting. A play with wait blocks the test's own thread, so there a yield procedure
 * moves the clock instead. The last test swaps in a driver that reads a cue/bin image but keeps
 * the same clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/audio_sink.h"
#include "platform/audio/testing/test_clock.h"
#include "platform/disc/testing/memory_disc.h"
#include "platform/disc/writer/cue_bin_writer.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/cdaudio_driver.h"
#include "platform/mci/testing/memory_drive.h"
#include "platform/mci/tests/runtime_fixture.h"
#include "testing/support/temp_folder.h"

// Command strings through the whole runtime to the real cdaudio driver on an in-memory disc.
namespace platform::mci::testing {
namespace {

// At file scope because a yield procedure is a plain function pointer and cannot capture the
// fixture; SetUp points it at the current drive's clock.
std::shared_ptr<audio::TestClock> test_clock;

// The second argument is the value registered with mciSetYieldProc, here used as the step in
// milliseconds. Returning 0 lets the wait go on; a nonzero result would cancel it.
UINT advance_clock(MCIDEVICEID, DWORD step_ms) {
  test_clock->advance(std::chrono::milliseconds{step_ms});
  return 0;
}

class EndToEndTest : public RuntimeTest {
 protected:
  void SetUp() override {
    // Track 1 audio at 00:02:00 for 60 s, track 2 audio for 30 s, track 3 data for 15 s.
    drive_.emplace(
        disc::MemoryDiscDescription{}.audio(4500).audio(2250).data(1125).named("Memory drive"),
        nullptr, std::chrono::milliseconds{2});
    clock_ = drive_->clock();
    disc_ = drive_->disc();
    test_clock = clock_;
  }
  void TearDown() override {
    // The base teardown runs while the drive still exists; only then are the drive and the global
    // clock reference dropped.
    RuntimeTest::TearDown();
    drive_.reset();
    test_clock.reset();
  }

  std::optional<MemoryDrive> drive_;
  std::shared_ptr<audio::TestClock> clock_;
  std::shared_ptr<disc::MemoryDisc> disc_;
};

TEST_F(EndToEndTest, StatusRepliesOfTheOpenedDisc) {
  reply_of("open cdaudio alias cd shareable");
  EXPECT_EQ(reply_of("status cd mode"), "stopped");
  EXPECT_EQ(reply_of("status cd media present"), "true");
  EXPECT_EQ(reply_of("status cd number of tracks"), "3");
  EXPECT_EQ(reply_of("status cd time format"), "msf");
  // Track 1 starts at 2 s and lasts 4500 / 75 = 60 s, so track 2 starts at 62 s.
  EXPECT_EQ(reply_of("status cd position track 2"), "01:02:00");
  EXPECT_EQ(reply_of("status cd type track 3"), "other");
  EXPECT_EQ(reply_of("set cd time format tmsf"), "");
  EXPECT_EQ(reply_of("status cd start position"), "01:00:00:00");
  // The length of the whole disc stays in msf even under tmsf: 4500 + 2250 + 1125 = 7875 sectors,
  // or 105 s.
  EXPECT_EQ(reply_of("status cd length"), "01:45:00");
  EXPECT_EQ(reply_of("info cd product"), "Memory drive");
  EXPECT_EQ(send("status cd position track 9"), MCIERR_OUTOFRANGE);
}

TEST_F(EndToEndTest, SetaudioVolumeIsAnsweredByStatusVolume) {
  reply_of("open cdaudio alias cd shareable");
  EXPECT_EQ(reply_of("status cd volume"), "1000");
  EXPECT_EQ(reply_of("setaudio cd volume to 500"), "");
  EXPECT_EQ(reply_of("status cd volume"), "500");
  EXPECT_EQ(send("setaudio cd volume to 1001"), MCIERR_OUTOFRANGE);
  EXPECT_EQ(send("setaudio cd volume to loud"), MCIERR_BAD_INTEGER);
  EXPECT_EQ(reply_of("status cd volume"), "500");
}

TEST_F(EndToEndTest, InfoEmphasisTellsTheFlaggedTrack) {
  drive_.reset();
  // The fixture's clock_ and disc_ still belong to the first drive after this, so this test leaves
  // them alone.
  drive_.emplace(disc::MemoryDiscDescription{}.audio(750).audio(750).pre_emphasis(), nullptr,
                 std::chrono::milliseconds{2});
  reply_of("open cdaudio alias cd");
  EXPECT_EQ(reply_of("info cd emphasis track 1"), "false");
  EXPECT_EQ(reply_of("info cd emphasis track 2"), "true");
  EXPECT_EQ(send("info cd emphasis track 3"), MCIERR_OUTOFRANGE);
}

TEST_F(EndToEndTest, PlayWithWaitEndsAsTheTestClockRuns) {
  const MCIDEVICEID id = open_alias("cd");
  ASSERT_NE(mciSetYieldProc(id, advance_clock, 250), 0);
  reply_of("set cd time format tmsf");
  // In tmsf this is the first second of track 2, so four yields of 250 ms cover it.
  EXPECT_EQ(send("play cd from 2 to 2:0:1 wait"), 0u);
  EXPECT_EQ(reply_of("status cd mode"), "stopped");
  EXPECT_EQ(reply_of("status cd current track"), "2");
}

TEST_F(EndToEndTest, NotifyArrivesWhenThePlayReachesItsEnd) {
  NoticeWindow window;
  const MCIDEVICEID id = open_alias("cd");
  ASSERT_EQ(send("play cd from 00:10:00 to 00:11:00 notify", nullptr, window.handle()), 0u);
  EXPECT_EQ(reply_of("status cd mode"), "playing");
  clock_->advance(std::chrono::seconds{2});
  EXPECT_EQ(window.wait_for(1), std::vector<Notice>{mci_notice(MCI_NOTIFY_SUCCESSFUL, id)});
}

TEST_F(EndToEndTest, StopAbortsANotifiedPlay) {
  NoticeWindow window;
  const MCIDEVICEID id = open_alias("cd");
  ASSERT_EQ(send("play cd notify", nullptr, window.handle()), 0u);
  ASSERT_EQ(send("stop cd"), 0u);
  EXPECT_EQ(window.wait_for(1), std::vector<Notice>{mci_notice(MCI_NOTIFY_ABORTED, id)});
}

TEST_F(EndToEndTest, AutoOpenedPlayRunsToItsEndAndCloses) {
  EXPECT_EQ(reply_of("status cdaudio number of tracks"), "3");
  EXPECT_EQ(send("play cdaudio from 00:10:00 to 00:11:00"), 0u);
  reply_of("open cdaudio alias watch shareable");
  EXPECT_EQ(reply_of("status watch mode"), "playing");
  clock_->advance(std::chrono::seconds{2});
  EXPECT_TRUE(eventually([&] { return reply_of("status watch mode") == "stopped"; }));
}

// An image has a file that opens lock, unlike the memory disc: a play left running by one
// auto-open must not lock the next command to the device type out of the drive.
TEST_F(EndToEndTest, AutoOpenedPlayLeavesTheDriveToLaterCommands) {
  const support::TempFolder folder("auto-open");
  ASSERT_TRUE(folder.ok());
  const std::string cue = folder.file("disc.cue");
  disc::ImageDescription image;
  image.tracks = {{20 * 75, disc::TrackKind::audio}};
  std::string error;
  ASSERT_TRUE(disc::write_cue_bin(cue, image, error)) << error;
  auto backends = cdaudio::default_backends();
  backends.clock = clock_;
  backends.open_sink = [this] { return audio::make_clock_sink(clock_); };
  // The default opener is copied into the capture before the member is replaced, so the wrapper
  // calls the original and not itself.
  backends.open_source = [cue, open = backends.open_source](const std::string&) {
    return open(cue);
  };
  install_driver("cdaudio", cdaudio::make_driver(std::move(backends)));

  // Nothing advances the clock in this test, so the play is still running when the next command
  // comes.
  EXPECT_EQ(send("play cdaudio"), 0u);
  EXPECT_EQ(reply_of("status cdaudio mode"), "playing");
  EXPECT_EQ(send("stop cdaudio"), 0u);
  EXPECT_EQ(reply_of("status cdaudio mode"), "stopped");
  EXPECT_EQ(send("open cdaudio alias cd shareable"), 0u);
  // The folder is removed when the test body ends, before TearDown, so the devices on its image
  // are closed here.
  close_all_devices();
}

}  // namespace
}  // namespace platform::mci::testing
