#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/audio/audio_sink.h"
#include "platform/audio/clock.h"
#include "platform/audio/sdl/pcm_ring.h"
#include "platform/audio/sdl/pi_mutex.h"
#include "platform/audio/sdl/sdl_sink.h"

namespace platform::audio::sdl {

// The frames of one range on their way from the reader thread to the audio callback. A range gets
// a feed of its own, so that a reader still blocked on the disc when its range is replaced never
// writes into the ring of the next one.
class RangeFeed {
 public:
  RangeFeed(std::size_t ring_frames, int64_t prime_frames, int64_t from, int64_t to);

  int64_t from() const { return from_; }
  int64_t to() const { return to_; }

  // Reader thread: the ring, what was stored in it, the end of the range.
  PcmRing& ring() { return ring_; }
  void stored(int64_t frames);
  // The whole range is stored: a range shorter than the priming is primed by it.
  void stored_all();
  // The reader, with the ring full, waits here until half the ring is free, or `left` frames
  // (what remains of the range) if fewer, or until the feed is cancelled: it is woken once a
  // refill, not once a device buffer.
  void wait_for_room(int64_t left);
  // The reader sleeps in wait_for_room().
  bool reader_waiting() const { return reader_waiting_.load(std::memory_order_acquire); }
  // Times the callback woke the reader to refill the ring.
  uint64_t refills() const { return refills_.load(std::memory_order_relaxed); }
  // Audio callback, after taking frames from the ring: wakes the reader if it waits for the room
  // there is now.
  void taken();
  // The range was replaced or stopped: the reader leaves.
  void cancel();
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // Enough is stored to begin (or all of a shorter range).
  bool primed() const { return primed_.load(std::memory_order_acquire); }
  // Waits until the reader has stored enough to begin, at most `timeout` and no longer than the
  // feed is cancelled; true once it has.
  bool wait_primed(std::chrono::nanoseconds timeout);

 private:
  void mark_primed();

  PcmRing ring_;
  const int64_t prime_frames_;
  const int64_t from_;
  const int64_t to_;
  std::atomic<int64_t> stored_frames_{0};
  std::atomic<bool> primed_{false};
  std::atomic<bool> cancelled_{false};
  // The reader sleeps on wakes_ with reader_waiting_ set and the room it wants in room_wanted_.
  // reader_waiting_ and the ring's taken count are read and written sequentially consistent, so
  // that of the reader going to sleep and the callback taking frames, one sees the other.
  std::atomic<uint32_t> wakes_{0};
  std::atomic<bool> reader_waiting_{false};
  std::atomic<std::size_t> room_wanted_{0};
  std::atomic<uint64_t> refills_{0};
  std::mutex primed_mutex_;  // only for the one wake-up of wait_primed()
  std::condition_variable primed_changed_;
};

// The output stream of one open device and the range playing on it. The device runs on: between
// ranges the callback hands silence. Each callback's buffer holds range frames first and silence
// after them (none while priming, fewer on an underrun or at the end).
//
// What was handed to the device is heard for certain as long as the device stays open, so a range
// halted now ends exactly at the first frame not handed: that is the position kept, and a range
// started from it goes on with no frame lost or repeated. While playing, the frame heard is behind
// the stream by `device_latency_frames`; between callbacks it moves on the clock, never past the
// end of the last buffer.
class Playback {
 public:
  explicit Playback(std::shared_ptr<const Clock> clock);

  // A device was opened, not yet running: its output stream starts from nothing. Its first
  // `lead_in_frames` are silence whatever plays: a server taking a new stream into a running mix
  // may drop the stream's first few milliseconds.
  void restart_output(int64_t device_latency_frames, int64_t lead_in_frames = 0);
  // The next callback plays from `feed` (replacing, and cancelling, the range playing).
  void begin(std::shared_ptr<RangeFeed> feed);
  // No more range frames are handed; the position stays at the first frame not handed.
  void halt();
  // The device went away with what it held: the range stops where it was heard last, which is
  // the position from now on. Returns it.
  int64_t interrupt();

  // Audio callback: fills `frames` stereo frames of `out`. Never blocks on the reader.
  void fill(int16_t* out, int frames);

  // Any thread.
  int64_t position() const;
  bool finished() const;
  // A range was begun and not halted.
  bool playing() const;
  // Waits until the last frame has been heard, at most `timeout`; true when it has.
  bool wait_finished(std::chrono::nanoseconds timeout) const;
  void set_channel_enabled(Channel channel, bool enabled);
  // In thousandths (AudioSink::set_gain), from the next callback on; clamped to 0..unity_gain.
  void set_gain(int gain);
  audio::SdlSinkStatistics statistics() const;
  // When the callback last ran, on the clock; nothing before the first.
  std::optional<std::chrono::nanoseconds> last_fill_at() const;

 private:
  // The range begun last is over: what its feed counted is kept, and the feed is handed back to
  // be cancelled by ended(), outside the lock.
  std::shared_ptr<RangeFeed> end_feed_locked();
  void ended(const std::shared_ptr<RangeFeed>& old);
  // One callback's buffer: `content` frames of range `serial` from `first`, then silence.
  struct Handed {
    int64_t output_start = 0;
    int64_t first = 0;
    int32_t content = 0;
    int32_t frames = 0;
    uint64_t serial = 0;
  };
  static constexpr std::size_t history_size = 8;

  int64_t heard_locked(std::chrono::nanoseconds now) const;
  int64_t position_locked(std::chrono::nanoseconds now) const;

  const std::shared_ptr<const Clock> clock_;

  std::atomic<bool> left_on_{true};
  std::atomic<bool> right_on_{true};
  std::atomic<int> gain_{unity_gain};

  std::atomic<uint64_t> callbacks_{0};
  std::atomic<uint64_t> underruns_{0};
  std::atomic<uint64_t> silent_frames_{0};

  // Held by the callback for one buffer's copy, and briefly by the control and position readers:
  // a halt falls between two buffers, never inside one.
  mutable PiMutex mutex_;
  mutable std::condition_variable_any heard_more_;
  std::shared_ptr<RangeFeed> feed_;  // null while halted
  uint64_t serial_ = 0;              // ranges begun; 0 before the first
  int64_t from_ = 0;
  int64_t to_ = 0;
  int64_t next_first_ = 0;  // the first frame of the range not handed yet
  int64_t latency_frames_ = 0;
  int64_t lead_in_frames_ = 0;
  int64_t output_frames_ = 0;
  std::array<Handed, history_size> history_{};
  std::size_t handed_count_ = 0;  // callbacks of this device; the newest is at (count - 1) % size
  std::chrono::nanoseconds last_fill_at_{0};
  uint64_t ended_feeds_refills_ = 0;  // of the feeds replaced or halted
};

}  // namespace platform::audio::sdl
