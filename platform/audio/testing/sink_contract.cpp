// The AudioSink contract (sink_contract.h). Linked as objects, so that the cases are registered in
// every test program that instantiates the suite.

#include "platform/audio/testing/sink_contract.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::audio::testing {
namespace {

// Frame 88'200 rather than 0, so that a sink which counts from zero instead of from the start of
// its range fails.
constexpr int64_t track_start = 150 * 588;
// One hour at 44'100 frames a second, too long for a sink playing in real time to finish during a
// test.
constexpr int64_t long_range = 44'100 * 3600;

TEST_P(SinkContract, RejectsBadRangesWithAMessageAndStaysIdle) {
  // One negative start and one range reversed by a single frame; equal ends are valid and have
  // their own case.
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
  // Stopping after the end must neither clear the finished state nor move the position.
  sink().stop();
  harness_->pass_time();
  EXPECT_TRUE(sink().finished());
  EXPECT_EQ(sink().position(), track_start + 8'000);
}

TEST_P(SinkContract, StopKeepsThePositionWhereOutputStopped) {
  start(track_start, track_start + long_range);
  sink().stop();
  // Read after stop(), as output may have moved on since start(): only its bounds are known, but
  // from here it must hold.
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
  // The new range, 1'411'200 to 1'417'200, lies inside the old one, so a sink that kept the old
  // end would not be finished after 6'000 frames.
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

}  // namespace
}  // namespace platform::audio::testing
