#include "platform/audio/sdl/playback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/testing/test_clock.h"
#include "testing/support/case_name.h"
#include "testing/support/eventually.h"

namespace platform::audio::sdl {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int buffer_frames = 1024;
constexpr int64_t from = 100'000;
// 1024 frames at 44.1 kHz.
constexpr microseconds buffer_time{23'220};
constexpr milliseconds generous_timeout{20'000};

// The heard position on a test clock, with callbacks driven by hand.
class PlaybackTiming : public ::testing::Test {
 protected:
  // A test that ends early leaves no reader waiting for good.
  ~PlaybackTiming() override {
    if (feed_) feed_->cancel();
  }
  void SetUp() override {
    playback_.restart_output(buffer_frames);
    begin(from, from + 100'000);
  }

  void begin(int64_t range_from, int64_t range_to) {
    feed_ = std::make_shared<RangeFeed>(32768, 4096, range_from, range_to);
    playback_.begin(feed_);
  }
  void store(int64_t frames) {
    std::vector<int16_t> pcm(static_cast<std::size_t>(frames) * 2, 1);
    ASSERT_EQ(feed_->ring().write(pcm.data(), static_cast<std::size_t>(frames)),
              static_cast<std::size_t>(frames));
    feed_->stored(frames);
  }
  void callback() {
    std::vector<int16_t> out(buffer_frames * 2);
    playback_.fill(out.data(), buffer_frames);
  }
  // Starts the reader on a thread of its own, asking for room for `left` frames of the full
  // ring; true once it waits.
  bool start_waiting_reader(int64_t left) {
    reader_ = std::jthread([this, feed = feed_, left] {
      feed->wait_for_room(left);
      reader_woken_ = true;
    });
    return support::eventually([&] { return feed_->reader_waiting(); }, generous_timeout,
                               support::no_pause);
  }

  std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
  Playback playback_{clock_};
  std::shared_ptr<RangeFeed> feed_;
  std::atomic<bool> reader_woken_{false};
  std::jthread reader_;  // last, so that it is joined first
};

TEST_F(PlaybackTiming, StandsAtTheStartWhilePrimingAndDuringTheDeviceLatency) {
  callback();  // nothing stored yet: silence, not an underrun
  EXPECT_EQ(playback_.position(), from);
  store(4096);
  callback();
  clock_->advance(buffer_time);
  // The first range buffer sits behind the device's own buffer of silence.
  EXPECT_EQ(playback_.position(), from);
  callback();
  EXPECT_EQ(playback_.position(), from);
  EXPECT_EQ(playback_.statistics().underruns, 0u);
}

TEST_F(PlaybackTiming, MovesSmoothlyBetweenCallbacksButNeverPastWhatWasHanded) {
  store(8192);
  callback();
  callback();
  // The device plays the first buffer while the second is handed over.
  EXPECT_EQ(playback_.position(), from);
  clock_->advance(buffer_time / 2);
  EXPECT_NEAR(playback_.position(), from + buffer_frames / 2, 2);
  // The device stalls: the position waits at the end of what it can have played.
  clock_->advance(buffer_time * 10);
  EXPECT_EQ(playback_.position(), from + buffer_frames);
  callback();
  EXPECT_EQ(playback_.position(), from + buffer_frames);
  clock_->advance(buffer_time / 4);
  EXPECT_NEAR(playback_.position(), from + buffer_frames * 5 / 4, 2);
}

TEST_F(PlaybackTiming, UnderrunHoldsThePositionAndIsCounted) {
  store(4096 + 512);
  for (int i = 0; i < 6; ++i) callback();
  EXPECT_EQ(playback_.statistics().underruns, 2u);  // one short buffer, one empty
  clock_->advance(buffer_time * 3);
  EXPECT_EQ(playback_.position(), from + 4096 + 512);
}

TEST_F(PlaybackTiming, FinishesWhenTheLastFrameWasHeard) {
  begin(from, from + 2000);
  store(2000);
  feed_->stored_all();
  callback();
  callback();
  EXPECT_FALSE(playback_.finished());
  EXPECT_EQ(playback_.statistics().underruns, 0u);  // the short second buffer is the range's end
  callback();
  EXPECT_FALSE(playback_.finished());
  clock_->advance(buffer_time);
  EXPECT_TRUE(playback_.finished());
  EXPECT_EQ(playback_.position(), from + 2000);
}

TEST_F(PlaybackTiming, HaltKeepsTheFirstFrameNotHandedThoughTheDeviceStillHoldsSome) {
  store(8192);
  callback();
  callback();
  callback();
  clock_->advance(buffer_time / 2);
  // Three buffers handed; the device plays the second while holding the third.
  EXPECT_NEAR(playback_.position(), from + buffer_frames * 3 / 2, 2);
  playback_.halt();
  EXPECT_TRUE(feed_->cancelled());
  EXPECT_EQ(playback_.position(), from + 3 * buffer_frames);
  // The device runs on with silence; the position stays.
  callback();
  clock_->advance(buffer_time * 5);
  EXPECT_EQ(playback_.position(), from + 3 * buffer_frames);
  EXPECT_FALSE(playback_.finished());
  EXPECT_FALSE(playback_.playing());
}

TEST_F(PlaybackTiming, NewRangeStandsAtItsStartUntilWhatTheDeviceHeldOfTheOldOneIsHeard) {
  store(8192);
  callback();
  callback();
  const std::shared_ptr<RangeFeed> old = feed_;
  const int64_t next = from + 50'000;
  begin(next, next + 20'000);
  EXPECT_TRUE(old->cancelled());
  EXPECT_EQ(playback_.position(), next);
  store(4096);
  callback();
  // The old range's second buffer is being heard.
  clock_->advance(buffer_time / 2);
  EXPECT_EQ(playback_.position(), next);
  callback();
  clock_->advance(buffer_time / 2);
  EXPECT_NEAR(playback_.position(), next + buffer_frames / 2, 2);
}

struct RefillCase {
  std::string name;
  int64_t left;    // frames of the range the reader has still to store
  int wake_after;  // device buffers taken before the reader is woken
};

class ReaderWaking : public PlaybackTiming, public ::testing::WithParamInterface<RefillCase> {};

// The reader, with the ring full, is woken once there is room for a good refill (half the ring,
// or the rest of the range), not by every buffer the device takes.
TEST_P(ReaderWaking, WakesTheReaderOnceThereIsRoomForARefill) {
  store(32768);
  ASSERT_TRUE(start_waiting_reader(GetParam().left));
  for (int i = 1; i < GetParam().wake_after; ++i) {
    callback();
    ASSERT_FALSE(reader_woken_) << "woken after " << i << " buffers";
  }
  EXPECT_EQ(feed_->refills(), 0u);
  callback();
  reader_.join();
  EXPECT_TRUE(reader_woken_);
  EXPECT_EQ(feed_->refills(), 1u);
  EXPECT_EQ(playback_.statistics().refills, 1u);
}

INSTANTIATE_TEST_SUITE_P(Rooms, ReaderWaking,
                         ::testing::ValuesIn(std::vector<RefillCase>{
                             {"half_the_ring", 1'000'000, 16}, {"the_end_of_the_range", 3'000, 3}}),
                         support::case_name);

TEST_F(PlaybackTiming, CancellingWakesTheWaitingReader) {
  store(32768);
  ASSERT_TRUE(start_waiting_reader(1'000'000));
  playback_.halt();
  reader_.join();
  EXPECT_TRUE(feed_->cancelled());
  EXPECT_FALSE(feed_->reader_waiting());
}

TEST(PcmRing, WrapsAroundKeepingOrderAndRefusesWhatDoesNotFit) {
  PcmRing ring(5);  // rounded up to 8 frames
  ASSERT_EQ(ring.capacity_frames(), 8u);
  std::vector<int16_t> in(40);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(i);
  std::vector<int16_t> out(48, -1);
  EXPECT_EQ(ring.write(in.data(), 6), 6u);
  EXPECT_EQ(ring.read(out.data(), 4), 4u);
  EXPECT_EQ(ring.write(in.data() + 12, 10), 6u);  // only six fit
  EXPECT_EQ(ring.writable_frames(), 0u);
  EXPECT_EQ(ring.read(out.data() + 8, 10), 8u);
  EXPECT_EQ(ring.readable_frames(), 0u);
  const std::vector<int16_t> expected(in.begin(), in.begin() + 24);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 24), expected);
}

}  // namespace
}  // namespace platform::audio::sdl
