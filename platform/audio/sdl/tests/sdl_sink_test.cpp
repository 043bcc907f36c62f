#include "platform/audio/sdl/sdl_sink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/testing/counter_source.h"
#include "platform/audio/testing/disk_output.h"
#include "testing/support/case_name.h"
#include "testing/support/eventually.h"
#include "testing/support/temp_folder.h"

namespace platform::audio {
namespace {

using std::chrono::milliseconds;
using testing::CounterSource;
using testing::PcmRun;

constexpr milliseconds generous_timeout{20'000};
constexpr int64_t first_track = 150 * 588;

// Each test plays into a file of its own through SDL's disk driver.
class SdlSinkOutput : public ::testing::Test {
 protected:
  SdlSinkOutput() { testing::use_disk_audio(path_); }
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  void start(int64_t from, int64_t to, std::shared_ptr<PcmSource> source) {
    std::string error;
    ASSERT_TRUE(sink_->start(from, to, std::move(source), error)) << error;
  }

  // Lets the range play out, then closes the device so the file is complete.
  void play_out() {
    ASSERT_TRUE(sink_->wait_finished(generous_timeout));
    sink_->stop();
  }

  std::vector<disc::StereoFrame> output() const { return testing::read_frames(path_); }

  // First, so that the output's file goes after the sink.
  support::TempFolder folder_{"sdl-sink"};
  std::string path_ = folder_.file("output.raw");
  std::unique_ptr<SdlSink> sink_ = make_sdl_sink();
};

TEST_F(SdlSinkOutput, WritesExactlyTheRangeWithNothingBeforeOrAfterButSilence) {
  const int64_t from = first_track + 123, to = from + 30'000;
  start(from, to, std::make_shared<CounterSource>());
  play_out();
  const std::vector<disc::StereoFrame> frames = output();
  EXPECT_EQ(testing::sounding_runs(frames), (std::vector<PcmRun>{{false, from, to - from}}));
  EXPECT_EQ(sink_->position(), to);
  EXPECT_TRUE(sink_->finished());
}

TEST_F(SdlSinkOutput, FinishesOnlyOnceTheLastFrameWasHanded) {
  const int64_t from = first_track, to = from + 5'000;
  start(from, to, std::make_shared<CounterSource>());
  ASSERT_TRUE(sink_->wait_finished(generous_timeout));
  EXPECT_TRUE(sink_->finished());
  EXPECT_EQ(sink_->position(), to);
  // The file driver writes each buffer before asking for the next: all of it is out by now.
  sink_->stop();
  EXPECT_EQ(sink_->position(), to);
  const auto runs = testing::sounding_runs(output());
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().first + runs.back().count, to);
}

TEST_F(SdlSinkOutput, StartWhilePlayingGoesOnFromTheNewPositionWithoutStaleAudio) {
  const int64_t first_from = first_track, first_to = first_from + 44'100 * 600;
  auto first = std::make_shared<CounterSource>();
  start(first_from, first_to, first);
  // Far enough that the ring has been refilled: the device is taking audio.
  ASSERT_TRUE(first->wait_asked(first_from + 80'000, generous_timeout));
  const int64_t from = first_track + 44'100 * 60, to = from + 20'000;
  start(from, to, std::make_shared<CounterSource>());
  play_out();

  const auto runs = testing::sounding_runs(output());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].first, first_from);
  EXPECT_GT(runs[0].count, 0);
  EXPECT_LT(runs[0].count, first_to - first_from);
  EXPECT_EQ(runs[1], (PcmRun{false, from, to - from}));
  EXPECT_EQ(sink_->position(), to);
}

TEST_F(SdlSinkOutput, RefillsTheRingInHalfRingStepsWithNoUnderrun) {
  // Paced (a buffer of 23 ms every 2 ms), as a device is: unpaced, the file driver empties half
  // a ring before the reader has been scheduled.
  const char* saved = getenv("SDL_DISKAUDIODELAY");
  const std::string saved_delay = saved != nullptr ? saved : "0";
  setenv("SDL_DISKAUDIODELAY", "2", 1);
  const int64_t from = first_track, to = from + 10 * 44'100;
  start(from, to, std::make_shared<CounterSource>());
  const bool finished = sink_->wait_finished(generous_timeout);
  // Once the device was opened (on a thread of the sink's) and has played.
  setenv("SDL_DISKAUDIODELAY", saved_delay.c_str(), 1);
  ASSERT_TRUE(finished);
  sink_->stop();
  EXPECT_EQ(testing::sounding_runs(output()), (std::vector<PcmRun>{{false, from, to - from}}));
  const SdlSinkStatistics statistics = sink_->statistics();
  EXPECT_EQ(statistics.underruns, 0u);
  // Once the ring is full, the reader sleeps until half of it is free.
  const int64_t half_ring = SdlSinkOptions{}.ring_frames / 2;
  EXPECT_GE(statistics.refills, 1u);
  EXPECT_LE(statistics.refills, static_cast<uint64_t>((to - from) / half_ring + 1));
}

TEST_F(SdlSinkOutput, SourceEndingEarlyLeavesSilenceAndStillFinishes) {
  const int64_t from = first_track, end = from + 10'000, to = from + 20'000;
  start(from, to, std::make_shared<CounterSource>(end));
  play_out();
  EXPECT_EQ(testing::sounding_runs(output()), (std::vector<PcmRun>{{false, from, end - from}}));
  EXPECT_EQ(sink_->position(), to);
}

// A disc that cannot be read: its source fails after the first frames.
class FailingSource final : public PcmSource {
 public:
  explicit FailingSource(int64_t fail_at) : fail_at_(fail_at) {}
  int64_t read(int64_t first, int16_t* out, int64_t frames) override {
    if (first + frames > fail_at_) return -1;
    return counter_.read(first, out, frames);
  }

 private:
  const int64_t fail_at_;
  CounterSource counter_;
};

TEST_F(SdlSinkOutput, FailingSourceFailsThePlayAndTheNextPlayDoesNot) {
  const int64_t from = first_track, to = from + 44'100 * 60;
  start(from, to, std::make_shared<FailingSource>(from + 8192));
  support::eventually([&] { return sink_->failed(); }, std::chrono::seconds{5},
                      std::chrono::milliseconds{1});
  EXPECT_TRUE(sink_->failed());
  EXPECT_FALSE(sink_->finished());
  sink_->stop();

  start(from, from + 1000, std::make_shared<CounterSource>());
  EXPECT_FALSE(sink_->failed());
  play_out();
  EXPECT_FALSE(sink_->failed());
}

// A fifo for the file keeps the device's opening under way until the test reads from it.
TEST_F(SdlSinkOutput, StartAfterAStopWhileTheDeviceOpensIsPlayedOnThatDevice) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  const int64_t from = first_track, to = from + 3'000;
  start(first_track + 44'100, first_track + 44'100 * 60, std::make_shared<CounterSource>());
  sink_->stop();
  start(from, to, std::make_shared<CounterSource>());
  std::vector<disc::StereoFrame> frames;
  std::thread drain([&] { frames = testing::read_frames(path_); });
  const bool finished = sink_->wait_finished(generous_timeout);
  sink_->stop();
  // Lets the reader out of a fifo that no device opened.
  if (!finished) close(open(path_.c_str(), O_WRONLY | O_NONBLOCK));
  drain.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(testing::sounding_runs(frames), (std::vector<PcmRun>{{false, from, to - from}}));
}

TEST_F(SdlSinkOutput, StopEndsOutputAndKeepsThePosition) {
  const int64_t from = first_track, to = from + 44'100 * 600;
  auto source = std::make_shared<CounterSource>();
  start(from, to, source);
  ASSERT_TRUE(source->wait_asked(from + 80'000, generous_timeout));
  sink_->stop();
  const int64_t stopped_at = sink_->position();
  EXPECT_GE(stopped_at, from);
  EXPECT_LT(stopped_at, to);
  EXPECT_FALSE(sink_->finished());
  const auto runs = testing::sounding_runs(output());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].first, from);
  // What was heard is what the file holds, give or take the buffer in hand at closing.
  EXPECT_NEAR(static_cast<double>(runs[0].first + runs[0].count), static_cast<double>(stopped_at),
              1024);
}

struct MutedCase {
  std::string name;
  Channel muted;
  int64_t from;  // chosen so that the channel left on is never zero
};

class SdlSinkMuting : public SdlSinkOutput, public ::testing::WithParamInterface<MutedCase> {};

TEST_P(SdlSinkMuting, MutedChannelIsZeroWhileTheOtherCarriesTheCounter) {
  const Channel muted = GetParam().muted;
  sink_->set_channel_enabled(muted, false);
  const int64_t from = GetParam().from, to = from + 10'000;
  start(from, to, std::make_shared<CounterSource>());
  play_out();
  std::vector<disc::StereoFrame> frames = output();
  // Silence is the device's (before, after, or in an underrun): no frame of the range is zero.
  std::erase(frames, disc::StereoFrame{});
  ASSERT_EQ(static_cast<int64_t>(frames.size()), to - from);
  for (int64_t i = 0; i < to - from; ++i) {
    const disc::StereoFrame expected = disc::encode_counter(static_cast<uint32_t>(from + i));
    const disc::StereoFrame& got = frames[static_cast<std::size_t>(i)];
    ASSERT_EQ(got.left, muted == Channel::left ? 0 : expected.left) << "frame " << i;
    ASSERT_EQ(got.right, muted == Channel::right ? 0 : expected.right) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Channels, SdlSinkMuting,
                         ::testing::ValuesIn(std::vector<MutedCase>{
                             // The right channel steps to the next high half on the way.
                             {"left", Channel::left, 3 * 65'536 - 5'000},
                             {"right", Channel::right, 3 * 65'536 + 1'000}}),
                         support::case_name);

TEST(SdlSinkDevice, StartFailsWithAMessageWhenNoOutputCanBeOpened) {
  // A driver name SDL does not know stands for a machine without sound.
  const std::string saved = getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  auto sink = make_sdl_sink();
  std::string error;
  EXPECT_FALSE(
      sink->start(first_track, first_track + 100, std::make_shared<CounterSource>(), error));
  EXPECT_NE(error.find("sound"), std::string::npos) << error;
  EXPECT_EQ(sink->position(), 0);
  EXPECT_FALSE(sink->finished());
  if (saved.empty()) {
    unsetenv("SDL_AUDIODRIVER");
  } else {
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  }
}

TEST(SdlSinkDevice, ANewSinkPlaysAtOnceOnADriverOfOneDeviceWhileTheLastOneCloses) {
  // SDL's dummy driver, like the disk one, refuses a second device while one is open.
  const std::string saved = getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (int round = 0; round < 3; ++round) {
    auto sink = make_sdl_sink();
    std::string error;
    EXPECT_TRUE(
        sink->start(first_track, first_track + 44'100, std::make_shared<CounterSource>(), error))
        << "round " << round << ": " << error;
  }
  if (saved.empty()) {
    unsetenv("SDL_AUDIODRIVER");
  } else {
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  }
}

TEST(SdlSinkStatistics, CountsCallbacksAndTheSilenceAtTheEnd) {
  const support::TempFolder folder("sdl-sink-statistics");
  ASSERT_TRUE(folder.ok());
  testing::use_disk_audio(folder.file("output.raw"));
  auto sink = make_sdl_sink();
  std::string error;
  ASSERT_TRUE(
      sink->start(first_track, first_track + 10'000, std::make_shared<CounterSource>(), error))
      << error;
  ASSERT_TRUE(sink->wait_finished(generous_timeout));
  sink->stop();
  const SdlSinkStatistics statistics = sink->statistics();
  EXPECT_GE(statistics.callbacks, 10'000u / 1024);
  EXPECT_GT(statistics.silent_frames, 0u);
}

}  // namespace
}  // namespace platform::audio
