/*
 * Checks two clocks: the hand-moved one changes by exactly the amounts it is given, and the steady
 * one is a single shared object whose time does not decrease.
 */
#include "platform/audio/clock.h"
#include "platform/audio/testing/test_clock.h"

#include <gtest/gtest.h>

namespace platform::audio {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(TestClockTest, StartsAtZeroAndAdvancesOnlyWhenTold) {
  TestClock clock;
  EXPECT_EQ(clock.now(), nanoseconds{0});
  clock.advance(milliseconds{250});
  clock.advance(nanoseconds{7});
  EXPECT_EQ(clock.now(), milliseconds{250} + nanoseconds{7});
  // The second reading shows that now() itself does not move the time.
  EXPECT_EQ(clock.now(), milliseconds{250} + nanoseconds{7});
}

TEST(SteadyClockTest, IsSharedAndNeverGoesBack) {
  auto clock = steady_clock();
  EXPECT_EQ(clock, steady_clock());
  const auto first = clock->now();
  const auto second = clock->now();
  EXPECT_GE(second, first);
  EXPECT_GT(first, nanoseconds{0});
}

}  // namespace
}  // namespace platform::audio
