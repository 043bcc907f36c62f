// The AudioSink contract, run against every sink: the clock sink under a test clock and the SDL
// sink on SDL's disk driver.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_sink.h"
#include "platform/audio/clock.h"
#include "platform/audio/sdl/sdl_sink.h"
#include "platform/audio/sdl/tests/counter_source.h"

namespace platform::audio {
namespace {

using std::chrono::milliseconds;

// What a test needs of a sink besides the contract: a way to let a range play to its end.
class SinkHarness {
 public:
  virtual ~SinkHarness() = default;
  virtual AudioSink& sink() = 0;
  // Returns once the range given last has been heard to its end.
  virtual void play_out(int64_t frames) = 0;
  // Time passes (as far as the sink can tell without sleeping).
  virtual void pass_time() = 0;
};

class ClockSinkHarness final : public SinkHarness {
 public:
  AudioSink& sink() override { return *sink_; }
  void play_out(int64_t frames) override {
    clock_->advance(std::chrono::nanoseconds{frames * 1'000'000'000 / sample_rate_hz + 1});
  }
  void pass_time() override { clock_->advance(std::chrono::seconds{5}); }

 private:
  std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
  std::unique_ptr<AudioSink> sink_ = make_clock_sink(clock_);
};

class SdlSinkHarness final : public SinkHarness {
 public:
  SdlSinkHarness() { testing::use_disk_audio(path_); }
  ~SdlSinkHarness() override {
    sink_.reset();
    std::filesystem::remove(path_);
  }
  AudioSink& sink() override { return *sink_; }
  void play_out(int64_t) override { ASSERT_TRUE(sink_->wait_finished(milliseconds{20'000})); }
  void pass_time() override {}

 private:
  std::string path_ = ::testing::TempDir() + "sink-contract-" + std::to_string(getpid()) + ".raw";
  std::unique_ptr<SdlSink> sink_ = make_sdl_sink();
};

struct SinkKind {
  std::string name;
  std::function<std::unique_ptr<SinkHarness>()> make;
};

class SinkContract : public ::testing::TestWithParam<SinkKind> {
 protected:
  void start(int64_t from, int64_t to) {
    std::string error;
    ASSERT_TRUE(sink().start(from, to, source_, error)) << error;
  }
  AudioSink& sink() { return harness_->sink(); }

  std::unique_ptr<SinkHarness> harness_ = GetParam().make();
  std::shared_ptr<testing::CounterSource> source_ = std::make_shared<testing::CounterSource>();
};

constexpr int64_t track_start = 150 * 588;
constexpr int64_t long_range = 44'100 * 3600;

TEST_P(SinkContract, RejectsBadRangesWithAMessageAndStaysIdle) {
  for (const auto& [from, to] : std::vector<std::pair<int64_t, int64_t>>{{-1, 10}, {500, 499}}) {
    std::string error;
    EXPECT_FALSE(sink().start(from, to, source_, error)) << from << ".." << to;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(sink().position(), 0);
  EXPECT_FALSE(sink().finished());
}

TEST_P(SinkContract, EmptyRangeIsFinishedAtOnce) {
  start(track_start, track_start);
  EXPECT_TRUE(sink().finished());
  EXPECT_EQ(sink().position(), track_start);
}

TEST_P(SinkContract, PlaysToTheEndOfTheRangeAndStaysThere) {
  start(track_start, track_start + 8'000);
  EXPECT_FALSE(sink().finished());
  harness_->play_out(8'000);
  EXPECT_TRUE(sink().finished());
  EXPECT_EQ(sink().position(), track_start + 8'000);
  sink().stop();
  harness_->pass_time();
  EXPECT_TRUE(sink().finished());
  EXPECT_EQ(sink().position(), track_start + 8'000);
}

TEST_P(SinkContract, StopKeepsThePositionWhereOutputStopped) {
  start(track_start, track_start + long_range);
  sink().stop();
  const int64_t stopped_at = sink().position();
  EXPECT_GE(stopped_at, track_start);
  EXPECT_LT(stopped_at, track_start + long_range);
  harness_->pass_time();
  EXPECT_EQ(sink().position(), stopped_at);
  EXPECT_FALSE(sink().finished());
  sink().stop();  // stopping twice is harmless
  EXPECT_EQ(sink().position(), stopped_at);
}

TEST_P(SinkContract, StartWhilePlayingReplacesTheRange) {
  start(track_start, track_start + long_range);
  const int64_t from = track_start + 44'100 * 30;
  start(from, from + 6'000);
  harness_->play_out(6'000);
  EXPECT_TRUE(sink().finished());
  EXPECT_EQ(sink().position(), from + 6'000);
}

TEST_P(SinkContract, StartsAgainAfterFinishing) {
  start(track_start, track_start + 3'000);
  harness_->play_out(3'000);
  sink().stop();
  start(track_start + 50'000, track_start + 54'000);
  EXPECT_FALSE(sink().finished());
  harness_->play_out(4'000);
  EXPECT_TRUE(sink().finished());
  EXPECT_EQ(sink().position(), track_start + 54'000);
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, SinkContract,
    ::testing::ValuesIn(std::vector<SinkKind>{
        {"clock", [] { return std::unique_ptr<SinkHarness>(new ClockSinkHarness); }},
        {"sdl", [] { return std::unique_ptr<SinkHarness>(new SdlSinkHarness); }}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace platform::audio
