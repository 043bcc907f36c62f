/*
 * Checks how a sink turns clock time into a position, without any real waiting. The fixture shares
 * one TestClock with the sink; a typical case starts a range, advances the clock and expects the
 * start plus 44100 frames for each second passed, held at the end of the range. A separate case at
 * the end checks that playing a range leaves the source unread.
 */
#include "platform/audio/audio_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/testing/test_clock.h"
#include "testing/support/case_name.h"

namespace platform::audio {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A source that records whether a sink pulled from it.
class CountingSource final : public PcmSource {
 public:
  int64_t read(int64_t, int16_t* out, int64_t frames) override {
    ++reads;
    std::fill(out, out + frames * channel_count, int16_t{0});
    return frames;
  }
  int reads = 0;
};

// The factory takes the clock, so that the sink runs on the same one the test advances.
struct SinkKind {
  std::string name;
  std::function<std::unique_ptr<AudioSink>(std::shared_ptr<TestClock>)> make;
};

// The timing contract of every sink that can run on a test clock.
class SinkConformance : public ::testing::TestWithParam<SinkKind> {
 protected:
  // Must stay declared before sink_, whose initializer passes it to the factory.
  std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
  std::unique_ptr<AudioSink> sink_ = GetParam().make(clock_);

  // A failed ASSERT here leaves only this helper; the calling test goes on. Without a source the
  // sink is given null, which it has to accept.
  void start(int64_t from, int64_t to, std::shared_ptr<PcmSource> source = nullptr) {
    std::string error;
    ASSERT_TRUE(sink_->start(from, to, std::move(source), error)) << error;
  }
};

TEST_P(SinkConformance, IdleSinkStandsAtZero) {
  EXPECT_EQ(sink_->position(), 0);
  EXPECT_FALSE(sink_->finished());
  clock_->advance(seconds{3});
  EXPECT_EQ(sink_->position(), 0);
  sink_->stop();
  EXPECT_EQ(sink_->position(), 0);
}

TEST_P(SinkConformance, AdvancesAtTheSampleRateFromTheStart) {
  clock_->advance(seconds{10});  // time before start() does not count
  start(88200, 88200 * 10);
  EXPECT_EQ(sink_->position(), 88200);
  clock_->advance(seconds{1});
  EXPECT_EQ(sink_->position(), 88200 + 44100);
  clock_->advance(milliseconds{500});
  EXPECT_EQ(sink_->position(), 88200 + 44100 + 22050);
  EXPECT_FALSE(sink_->finished());
}

TEST_P(SinkConformance, StopsAtTheEndOfTheRange) {
  start(1000, 1000 + 4410);
  // 4410 frames last exactly 100 ms; after 99 ms about 4365.9 have passed, so the range is not
  // over yet.
  clock_->advance(milliseconds{99});
  EXPECT_FALSE(sink_->finished());
  clock_->advance(milliseconds{1});
  EXPECT_TRUE(sink_->finished());
  EXPECT_EQ(sink_->position(), 1000 + 4410);
  clock_->advance(seconds{60});
  EXPECT_EQ(sink_->position(), 1000 + 4410);
  EXPECT_TRUE(sink_->finished());
}

TEST_P(SinkConformance, StopFreezesThePosition) {
  start(0, 44100 * 60);
  clock_->advance(seconds{2});
  sink_->stop();
  EXPECT_EQ(sink_->position(), 88200);
  clock_->advance(seconds{5});
  EXPECT_EQ(sink_->position(), 88200);
  EXPECT_FALSE(sink_->finished());
}

TEST_P(SinkConformance, StartReplacesThePlayingRange) {
  start(0, 44100 * 60);
  clock_->advance(seconds{2});
  start(441000, 441000 + 44100);
  // The two seconds played of the old range must not carry over into the new one.
  EXPECT_EQ(sink_->position(), 441000);
  clock_->advance(seconds{1});
  EXPECT_TRUE(sink_->finished());
  EXPECT_EQ(sink_->position(), 441000 + 44100);
}

TEST_P(SinkConformance, EmptyRangeIsFinishedAtOnce) {
  start(5000, 5000);
  EXPECT_TRUE(sink_->finished());
  EXPECT_EQ(sink_->position(), 5000);
}

TEST_P(SinkConformance, RefusesAReversedRange) {
  std::string error;
  EXPECT_FALSE(sink_->start(5000, 4000, nullptr, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(sink_->position(), 0);
}

TEST_P(SinkConformance, LongPlayDoesNotOverflow) {
  // The int64_t factor keeps the product out of int, which would overflow at the factor 24. The
  // range outlasts the year played, so its end does not hide a wrong position.
  start(0, int64_t{44100} * 3600 * 24 * 400);
  // A year is about 3.15e16 ns; multiplied by 44100 that is about 1.4e21, beyond int64_t, so a
  // plain nanoseconds-times-rate product would overflow.
  clock_->advance(std::chrono::hours{24 * 365});
  EXPECT_EQ(sink_->position(), int64_t{44100} * 3600 * 24 * 365);
}

INSTANTIATE_TEST_SUITE_P(Sinks, SinkConformance,
                         ::testing::Values(SinkKind{"clock",
                                                    [](std::shared_ptr<TestClock> clock) {
                                                      return make_clock_sink(std::move(clock));
                                                    }}),
                         support::case_name);

TEST(ClockSinkTest, NeverReadsItsSource) {
  auto clock = std::make_shared<TestClock>();
  auto sink = make_clock_sink(clock);
  auto source = std::make_shared<CountingSource>();
  std::string error;
  ASSERT_TRUE(sink->start(0, 44100, source, error));
  // Twice the length of the range, so the sink has played all of it before the reads are counted.
  clock->advance(seconds{2});
  EXPECT_TRUE(sink->finished());
  EXPECT_EQ(source->reads, 0);
}

}  // namespace
}  // namespace platform::audio
