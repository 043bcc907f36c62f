// The driver with its real output: SDL's disk driver writes what would be heard into a file, and
// the counter pattern on the disc tells which sample each frame of the file is.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/sdl/sdl_sink.h"
#include "platform/audio/testing/disk_output.h"
#include "platform/disc/writer/patterns.h"
#include "platform/mci/driver/diagnostics.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/tests/driver_fixture.h"
#include "platform/mci/drivers/cdaudio/tests/sound_fixture.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

#if defined(__SANITIZE_ADDRESS__)
// On a machine with no sound server SDL tries ALSA, whose library keeps what it made for its
// error output until the process ends, never freed. It is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libasound.so\n"; }
#endif

namespace platform::mci::cdaudio::testing {
namespace {

struct RangeCase {
  std::string name;
  TimeFormat format;
  std::string from, to;
  int32_t first, end;  // the disc addresses they mean
  friend void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }
};

class SoundRange : public SoundTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(SoundRange, PlaysExactlyTheFramesFromUpToTo) {
  const RangeCase& c = GetParam();
  open();
  run(set_time_format(c.format));
  auto done = play_range(c.from, c.to);
  ASSERT_TRUE(done->wait_for(play_timeout_ms));
  EXPECT_EQ(done->reason(), CompletionReason::successful);
  EXPECT_EQ(mode(), "stopped");
  EXPECT_EQ(runs(0), (Runs{{false, sample(c.first), sample(c.end) - sample(c.first)}}));
  run(set_time_format(TimeFormat::msf));
  EXPECT_EQ(position(), c.end);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SoundRange,
    ::testing::ValuesIn(std::vector<RangeCase>{
        {"Msf", TimeFormat::msf, "00:04:00", "00:06:00", 300, 450},
        // 4013 ms is frame 300.975, the nearest being 301.
        {"Milliseconds", TimeFormat::milliseconds, "4013", "6000", 301, 450},
        // Over the start of track 2 (4687), counted from the starts of the tracks.
        {"TmsfOverATrackStart", TimeFormat::tmsf, "1:01:00:00", "2:00:01:05", 4650, 4767},
    }),
    support::case_name);

TEST_F(SoundTest, PlayFromElsewhereWhilePlayingGoesOnFromThere) {
  paced_ms(1);
  open();
  run(play("00:04:00", "00:50:00"));
  ASSERT_TRUE(plays_past(address_of("00:05:00")));
  auto done = play_range("00:40:00", "00:41:00");
  ASSERT_TRUE(done->wait_for(play_timeout_ms));
  const Runs heard = runs(0);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].first, sample(300));
  EXPECT_GT(heard[0].first + heard[0].count, sample(375));
  EXPECT_LT(heard[0].first + heard[0].count, sample(address_of("00:40:00")));
  EXPECT_EQ(heard[1], (PcmRun{false, sample(3000), sample(75)}));
}

TEST_F(SoundTest, SeekWhilePlayingStopsAndPlayStartsAtTheTarget) {
  paced_ms(1);
  open();
  run(play("00:04:00", "00:50:00"));
  ASSERT_TRUE(plays_past(address_of("00:05:00")));
  run(seek_to("00:30:00"));
  EXPECT_EQ(mode(), "stopped");
  EXPECT_EQ(position(), address_of("00:30:00"));
  next_output();
  auto done = std::make_shared<Completion>();
  run(play_to("00:31:00"), done);
  ASSERT_TRUE(done->wait_for(play_timeout_ms));
  ASSERT_EQ(runs(0).size(), 1u);
  EXPECT_EQ(runs(0)[0].first, sample(300));
  EXPECT_EQ(runs(1), (Runs{{false, sample(2250), sample(75)}}));
}

struct PauseCase {
  std::string name;
  int buffer_frames;
  int delay_ms;  // the disk driver's pace: about one buffer's time
  friend void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.name; }
};

class PauseAndPlay : public SoundTest, public ::testing::WithParamInterface<PauseCase> {};

// What was heard before the pause and after it join up at the sample the driver heard last, and
// the position it reports is the frame holding that sample. The disk driver has written the whole
// of its last buffer when it is closed, though it was only part way through playing it: the
// output may hold up to one buffer more than was heard.
TEST_P(PauseAndPlay, GoesOnFromTheSampleHeardLast) {
  const PauseCase& c = GetParam();
  paced_ms(c.delay_ms);
  Backends with = backends();
  with.open_sink = [frames = c.buffer_frames] {
    audio::SdlSinkOptions options;
    options.device_buffer_frames = frames;
    return audio::make_sdl_sink(std::move(options));
  };
  open(std::move(with));
  run(play("00:04:00", "00:05:00"));
  ASSERT_TRUE(plays_past(address_of("00:04:20")));
  run(command(Verb::pause));
  EXPECT_EQ(mode(), "stopped");
  const int32_t paused_at = position();
  next_output();
  auto done = std::make_shared<Completion>();
  run(play_to("00:05:00"), done);
  ASSERT_TRUE(done->wait_for(play_timeout_ms));

  const Runs before = runs(0);
  const Runs after = runs(1);
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(before[0].first, sample(300));
  const int64_t output_end = before[0].first + before[0].count;
  const int64_t resumed = after[0].first;
  EXPECT_LE(resumed, output_end);  // nothing lost
  EXPECT_LE(output_end - resumed, c.buffer_frames);
  EXPECT_EQ(resumed / samples_per_sector, paused_at);
  EXPECT_EQ(after[0].first + after[0].count, sample(375));
}

INSTANTIATE_TEST_SUITE_P(Buffers, PauseAndPlay,
                         ::testing::ValuesIn(std::vector<PauseCase>{
                             {"Default1024", 1024, 23},
                             // Less than a disc frame: the position is within one frame.
                             {"Small256", 256, 5},
                         }),
                         support::case_name);

TEST_F(SoundTest, LeftOffSilencesTheLeftChannelWhileTheRightPlaysOn) {
  paced_ms(1);
  open();
  // From frame 176400 on the right channel, the counter's high half, is never zero.
  const int64_t first = sample(300);
  auto done = play_range("00:04:00", "00:08:00");
  ASSERT_TRUE(plays_past(address_of("00:05:00")));
  run(set_audio(AudioChannels::left, false));
  ASSERT_TRUE(done->wait_for(play_timeout_ms));

  const std::vector<disc::StereoFrame> frames = sounding_frames(0);
  ASSERT_EQ(static_cast<int64_t>(frames.size()), sample(600) - first);
  std::size_t switched = frames.size();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const disc::StereoFrame expected = disc::encode_counter(static_cast<uint32_t>(first + i));
    ASSERT_EQ(frames[i].right, expected.right) << "frame " << i;
    if (switched == frames.size() && frames[i].left != expected.left) switched = i;
    if (i >= switched) {
      ASSERT_EQ(frames[i].left, 0) << "frame " << i;
    }
  }
  EXPECT_GT(switched, static_cast<std::size_t>(sample(75)));
  EXPECT_LT(switched, frames.size());
}

// `gain` thousandths of a sample, to the nearest (halves away from zero).
int16_t scaled(int16_t sample, int gain) {
  return static_cast<int16_t>(std::lround(sample * gain / 1000.0));
}
disc::StereoFrame scaled(disc::StereoFrame frame, int gain) {
  return {scaled(frame.left, gain), scaled(frame.right, gain)};
}

struct GainCase {
  std::string name;
  int volume;
  friend void PrintTo(const GainCase& c, std::ostream* out) { *out << c.volume; }
};

class SoundGain : public SoundTest, public ::testing::WithParamInterface<GainCase> {};

// Set before the play, through another volume first, so that what counts is the last one set.
TEST_P(SoundGain, ScalesEverySampleOfThePlay) {
  const int volume = GetParam().volume;
  open();
  run(set_volume(300));
  run(set_volume(volume));
  auto done = play_range("00:04:00", "00:06:00");
  ASSERT_TRUE(done->wait_for(play_timeout_ms));
  EXPECT_EQ(done->reason(), CompletionReason::successful);
  // The counter's right channel is never zero here, halved or not: only the device's silence
  // around the range is taken away.
  const std::vector<disc::StereoFrame> frames = sounding_frames(0);
  const int64_t first = sample(300);
  ASSERT_EQ(static_cast<int64_t>(frames.size()), sample(450) - first);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const disc::StereoFrame expected =
        scaled(disc::encode_counter(static_cast<uint32_t>(first + i)), volume);
    ASSERT_EQ(frames[i], expected) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, SoundGain,
                         ::testing::ValuesIn(std::vector<GainCase>{
                             {"UnityIsBitExact", 1000},
                             {"Half", 500},
                             {"ThreeQuarters", 750},
                         }),
                         support::case_name);

TEST_F(SoundTest, VolumeSetWhilePlayingTakesHoldOnceAndStays) {
  paced_ms(1);
  open();
  const int64_t first = sample(300);
  auto done = play_range("00:04:00", "00:08:00");
  ASSERT_TRUE(plays_past(address_of("00:05:00")));
  run(set_volume(500));
  ASSERT_TRUE(done->wait_for(play_timeout_ms));

  const std::vector<disc::StereoFrame> frames = sounding_frames(0);
  ASSERT_EQ(static_cast<int64_t>(frames.size()), sample(600) - first);
  std::size_t switched = frames.size();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const disc::StereoFrame exact = disc::encode_counter(static_cast<uint32_t>(first + i));
    if (switched == frames.size() && frames[i] != exact) switched = i;
    ASSERT_EQ(frames[i], i < switched ? exact : scaled(exact, 500)) << "frame " << i;
  }
  EXPECT_GT(switched, static_cast<std::size_t>(sample(75)));
  EXPECT_LT(switched, frames.size());
}

TEST_F(SoundTest, UnreadableSectorsPlayAsSilenceAndPlayGoesOn) {
  open();
  disc_->make_unreadable(400, 10);
  auto done = play_range("00:04:00", "00:08:00");
  ASSERT_TRUE(done->wait_for(play_timeout_ms));
  EXPECT_EQ(done->reason(), CompletionReason::successful);
  EXPECT_EQ(runs(0), (Runs{{false, sample(300), sample(100)}, {false, sample(410), sample(190)}}));
}

TEST_F(SoundTest, DiscRemovedWhilePlayingEndsThePlayWithFailure) {
  paced_ms(1);
  open();
  auto done = play_range("00:04:00", "00:50:00");
  ASSERT_TRUE(plays_past(address_of("00:05:00")));
  disc_->remove_disc();
  ASSERT_TRUE(done->wait_for(play_timeout_ms));
  EXPECT_EQ(done->reason(), CompletionReason::failure);
  EXPECT_EQ(mode(), "not ready");
  EXPECT_EQ(session_->execute(play(), nullptr).error, MCIERR_DEVICE_NOT_READY);
  // What came out before is a run of the disc from where play started, silence at most after.
  const Runs heard = runs(0);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, sample(300));
}

// A machine without sound: the play is refused where it is asked, with the reason.
struct NoOutputCase {
  std::string name;
  std::string sdl_driver;            // empty: unset, SDL's search for an output
  std::vector<std::string> reasons;  // in what the driver reports
};

class NoSoundOutput : public SoundTest, public ::testing::WithParamInterface<NoOutputCase> {};

TEST_P(NoSoundOutput, RefusesPlayWithTheReasonAndTheDeviceStaysWhereItWas) {
  const NoOutputCase& c = GetParam();
  if (c.sdl_driver.empty()) {
    // No server to reach: a runtime folder of its own with nothing in it.
    environment_.unset("SDL_AUDIODRIVER");
    environment_.unset("PULSE_SERVER");
    environment_.unset("PIPEWIRE_REMOTE");
    environment_.set("XDG_RUNTIME_DIR", folder_.file(""));
  } else {
    environment_.set("SDL_AUDIODRIVER", c.sdl_driver);
  }
  std::string reported;
  const DiagnosticsSink saved = set_diagnostics_sink(
      [&](std::string_view, std::string_view reason) { reported += std::string(reason) + "\n"; });
  open();
  run(seek_to("00:10:00"));
  auto done = std::make_shared<Completion>();
  const MCIERROR error = session_->execute(play("00:04:00"), done).error;
  set_diagnostics_sink(saved);
  if (c.sdl_driver.empty() && error == 0) GTEST_SKIP() << "this machine has a sound card";
  EXPECT_EQ(error, MCIERR_HARDWARE);
  for (const std::string& reason : c.reasons)
    EXPECT_NE(reported.find(reason), std::string::npos) << reported;
  EXPECT_EQ(mode(), "stopped");
  EXPECT_EQ(position(), address_of("00:10:00"));
  EXPECT_FALSE(std::filesystem::exists(outputs_[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Machines, NoSoundOutput,
    ::testing::ValuesIn(std::vector<NoOutputCase>{
        {"unknown_driver_named", "nonexistent", {"cannot play", "nonexistent: "}},
        // Each backend tried is named with what it answered.
        {"no_server_and_no_sound_card", "", {"cannot play", "pipewire: ", "pulseaudio: "}}}),
    support::case_name);

TEST_F(SoundTest, OutputNoneKeepsTimeWithoutSound) {
  environment_.set("MCI_CDAUDIO_OUTPUT", "none");
  Backends with = backends();
  auto clock = std::make_shared<audio::TestClock>();
  with.clock = clock;
  with.open_sink = nullptr;  // the configured output, on this clock
  open(std::move(with));
  auto done = play_range("00:04:00", "00:05:00");
  EXPECT_EQ(mode(), "playing");
  clock->advance(std::chrono::seconds{1});
  ASSERT_TRUE(done->wait_for(play_timeout_ms));
  EXPECT_EQ(position(), address_of("00:05:00"));
  EXPECT_FALSE(std::filesystem::exists(outputs_[0]));
}

TEST_F(SoundTest, UnknownOutputFailsTheOpen) {
  environment_.set("MCI_CDAUDIO_OUTPUT", "speakers");
  driver_ = make_driver(backends());
  MCIERROR error = 0;
  EXPECT_EQ(driver_->open("", true, error), nullptr);
  EXPECT_EQ(error, MCIERR_CANNOT_LOAD_DRIVER);
}

std::string fixture(const std::string& name) { return std::string(DISC_FIXTURES_DIR) + "/" + name; }

// Broken images through the configured drive: the open fails, and no play is ever tried.
struct BrokenImageCase {
  std::string name;
  std::string file;
  friend void PrintTo(const BrokenImageCase& c, std::ostream* out) { *out << c.file; }
};

class BrokenImage : public SoundTest, public ::testing::WithParamInterface<BrokenImageCase> {};

TEST_P(BrokenImage, IsRefusedAtOpen) {
  environment_.set("MCI_CDAUDIO_DEVICE", fixture(GetParam().file));
  Backends with = default_backends();
  with.probe_interval = milliseconds{2};
  driver_ = make_driver(std::move(with));
  MCIERROR error = 0;
  EXPECT_EQ(driver_->open("", true, error), nullptr);
  EXPECT_EQ(error, MCIERR_INVALID_FILE);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BrokenImage,
                         ::testing::ValuesIn(std::vector<BrokenImageCase>{
                             {"CorruptCue", "corrupt.cue"},
                             {"MissingBin", "missing_bin.cue"},
                             {"IndexPastTheEndOfTheBin", "index_past_end.cue"},
                         }),
                         support::case_name);

// Its bin ends half way through the fifth sector: the disc ends with the fourth (leadout 154).
TEST_F(SoundTest, TruncatedBinPlaysItsWholeSectorsToTheEnd) {
  environment_.set("MCI_CDAUDIO_DEVICE", fixture("truncated.cue"));
  Backends with = default_backends();
  with.probe_interval = milliseconds{2};
  open(std::move(with));
  auto done = std::make_shared<Completion>();
  run(play("00:02:00"), done);
  ASSERT_TRUE(done->wait_for(play_timeout_ms));
  EXPECT_EQ(done->reason(), CompletionReason::successful);
  EXPECT_EQ(runs(0), (Runs{{false, sample(150), sample(4)}}));
  EXPECT_EQ(mode(), "stopped");
}

}  // namespace
}  // namespace platform::mci::cdaudio::testing
