#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/audio/audio_sink.h"
#include "platform/audio/clock.h"
#include "platform/audio/sdl/pcm_ring.h"
#include "platform/audio/sdl/sdl_sink.h"

namespace platform::audio::sdl {

// One range being played: the ring between the reader thread and the audio callback, and the
// bookkeeping that turns what was handed to the device into the frame being heard now.
//
// The output is a stream of frames handed over by successive callbacks. Each callback's buffer
// holds range frames first and silence after them (none while priming, fewer on an underrun or at
// the end). A device still holds `device_latency_frames` of output when it asks for more, so the
// frame heard at a callback is that much behind the stream; between callbacks the heard point
// moves on the clock, never past the end of the last buffer.
class Playback {
 public:
  Playback(std::size_t ring_frames, int64_t prime_frames, std::shared_ptr<const Clock> clock);

  // Control thread, while neither the reader nor the callback is running on this playback.
  void reset(int64_t from, int64_t to, int64_t device_latency_frames);

  // Reader thread: the ring, what was stored in it, the end of the range.
  PcmRing& ring() { return ring_; }
  void stored(int64_t frames);
  void stored_all();
  // The reader waits here until the callback has taken frames since `seen` was read, or until
  // wake_reader() is called.
  uint32_t taken_count() const { return taken_count_.load(std::memory_order_acquire); }
  void wait_for_taking(uint32_t seen) const { taken_count_.wait(seen, std::memory_order_acquire); }
  void wake_reader();
  // Control thread: waits until the reader has stored enough to begin, at most `timeout`; true
  // once it has.
  bool wait_primed(std::chrono::nanoseconds timeout);

  // Audio callback: fills `frames` stereo frames of `out`. Never blocks on the reader.
  void fill(int16_t* out, int frames);

  // Any thread.
  int64_t position() const;
  bool finished() const;
  // Waits until the last frame has been heard, at most `timeout`; true when it has.
  bool wait_finished(std::chrono::nanoseconds timeout) const;
  void set_channel_enabled(Channel channel, bool enabled);
  audio::SdlSinkStatistics statistics() const;

 private:
  // One callback's buffer: `content` range frames from `first`, then silence.
  struct Handed {
    int64_t output_start = 0;
    int64_t first = 0;
    int32_t content = 0;
    int32_t frames = 0;
  };
  static constexpr std::size_t history_size = 8;

  int64_t heard_locked(std::chrono::nanoseconds now) const;
  void mark_primed();  // reader thread

  PcmRing ring_;
  const int64_t prime_frames_;
  const std::shared_ptr<const Clock> clock_;

  // Written by the reader, read by the callback.
  std::atomic<int64_t> stored_frames_{0};
  std::atomic<bool> primed_{false};
  std::atomic<bool> stored_all_{false};
  mutable std::atomic<uint32_t> taken_count_{0};
  std::mutex primed_mutex_;  // only for the one wake-up of wait_primed()
  std::condition_variable primed_changed_;

  std::atomic<bool> left_on_{true};
  std::atomic<bool> right_on_{true};

  std::atomic<uint64_t> callbacks_{0};
  std::atomic<uint64_t> underruns_{0};
  std::atomic<uint64_t> silent_frames_{0};

  // Held only for a few assignments, by the callback and by readers of the position.
  mutable std::mutex timing_mutex_;
  mutable std::condition_variable heard_more_;
  int64_t from_ = 0;
  int64_t to_ = 0;
  int64_t latency_frames_ = 0;
  int64_t output_frames_ = 0;
  int64_t next_first_ = 0;
  std::array<Handed, history_size> history_{};
  std::size_t handed_count_ = 0;  // callbacks of this range; the newest is at (count - 1) % size
  std::chrono::nanoseconds last_fill_at_{0};
};

}  // namespace platform::audio::sdl
