#include "platform/audio/sdl/playback.h"

#include <algorithm>
#include <cstring>

namespace platform::audio::sdl {

Playback::Playback(std::size_t ring_frames, int64_t prime_frames,
                   std::shared_ptr<const Clock> clock)
    : ring_(ring_frames),
      prime_frames_(std::min<int64_t>(prime_frames, static_cast<int64_t>(ring_frames))),
      clock_(std::move(clock)) {}

void Playback::reset(int64_t from, int64_t to, int64_t device_latency_frames) {
  ring_.clear();
  stored_frames_.store(0, std::memory_order_relaxed);
  primed_.store(false, std::memory_order_relaxed);
  stored_all_.store(false, std::memory_order_relaxed);
  std::lock_guard lock(timing_mutex_);
  from_ = from;
  to_ = to;
  latency_frames_ = device_latency_frames;
  next_first_ = from;
  handed_count_ = 0;
}

void Playback::stored(int64_t frames) {
  const int64_t total = stored_frames_.fetch_add(frames, std::memory_order_relaxed) + frames;
  if (total >= prime_frames_) mark_primed();
}

void Playback::stored_all() {
  stored_all_.store(true, std::memory_order_release);
  mark_primed();
}

void Playback::mark_primed() {
  if (primed_.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard lock(primed_mutex_);
    primed_.store(true, std::memory_order_release);
  }
  primed_changed_.notify_all();
}

bool Playback::wait_primed(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(primed_mutex_);
  return primed_changed_.wait_for(lock, timeout,
                                  [this] { return primed_.load(std::memory_order_acquire); });
}

void Playback::wake_reader() {
  taken_count_.fetch_add(1, std::memory_order_release);
  taken_count_.notify_all();
}

void Playback::fill(int16_t* out, int frames) {
  callbacks_.fetch_add(1, std::memory_order_relaxed);
  int content = 0;
  if (primed_.load(std::memory_order_acquire)) {
    // Read before looking at the ring: once everything is stored, a short ring is the end.
    const bool all_stored = stored_all_.load(std::memory_order_acquire);
    content = static_cast<int>(ring_.read(out, static_cast<std::size_t>(frames)));
    if (content > 0) wake_reader();
    if (content < frames && !all_stored) underruns_.fetch_add(1, std::memory_order_relaxed);
  }
  const bool left_on = left_on_.load(std::memory_order_relaxed);
  const bool right_on = right_on_.load(std::memory_order_relaxed);
  if (!left_on || !right_on) {
    for (int i = 0; i < content; ++i) {
      if (!left_on) out[2 * i] = 0;
      if (!right_on) out[2 * i + 1] = 0;
    }
  }
  if (content < frames) {
    std::memset(out + 2 * content, 0, static_cast<std::size_t>(frames - content) * 4);
    silent_frames_.fetch_add(static_cast<uint64_t>(frames - content), std::memory_order_relaxed);
  }

  const auto now = clock_->now();
  bool heard_all = false;
  {
    std::lock_guard lock(timing_mutex_);
    history_[handed_count_ % history_size] = {
        .output_start = output_frames_, .first = next_first_, .content = content, .frames = frames};
    ++handed_count_;
    output_frames_ += frames;
    next_first_ += content;
    last_fill_at_ = now;
    heard_all = heard_locked(now) >= to_;
  }
  if (heard_all) heard_more_.notify_all();
}

int64_t Playback::heard_locked(std::chrono::nanoseconds now) const {
  if (handed_count_ == 0) return from_;
  const Handed& newest = history_[(handed_count_ - 1) % history_size];
  const auto elapsed_ns = std::max<int64_t>(0, (now - last_fill_at_).count());
  const int64_t moved =
      std::min<int64_t>(newest.frames, elapsed_ns * sample_rate_hz / 1'000'000'000);
  const int64_t heard = newest.output_start - latency_frames_ + moved;

  const std::size_t kept = std::min(handed_count_, history_size);
  const Handed* oldest = nullptr;
  for (std::size_t back = 0; back < kept; ++back) {
    const Handed& handed = history_[(handed_count_ - 1 - back) % history_size];
    oldest = &handed;
    if (heard < handed.output_start) continue;
    return handed.first + std::min<int64_t>(heard - handed.output_start, handed.content);
  }
  // Still hearing what was handed before this range (or before the history kept).
  return oldest->first;
}

int64_t Playback::position() const {
  std::lock_guard lock(timing_mutex_);
  return heard_locked(clock_->now());
}

bool Playback::finished() const {
  std::lock_guard lock(timing_mutex_);
  return heard_locked(clock_->now()) >= to_;
}

bool Playback::wait_finished(std::chrono::nanoseconds timeout) const {
  std::unique_lock lock(timing_mutex_);
  return heard_more_.wait_for(lock, timeout, [this] { return heard_locked(clock_->now()) >= to_; });
}

void Playback::set_channel_enabled(Channel channel, bool enabled) {
  (channel == Channel::left ? left_on_ : right_on_).store(enabled, std::memory_order_relaxed);
}

SdlSinkStatistics Playback::statistics() const {
  return {.callbacks = callbacks_.load(std::memory_order_relaxed),
          .underruns = underruns_.load(std::memory_order_relaxed),
          .silent_frames = silent_frames_.load(std::memory_order_relaxed)};
}

}  // namespace platform::audio::sdl
