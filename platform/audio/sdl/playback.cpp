/*
 * Moves the stereo frames of a range from a reader thread through a ring into the device's
 * buffers, and works out which frame is being heard. A feed opens to the callback once enough is
 * stored, and its reader sleeps while there is too little room for a refill. fill() copies frames
 * out under mutex_, pads with silence and records each buffer in history_, which the position
 * calls search backwards to allow for the latency. Replacing or stopping a range detaches its feed
 * under that lock and cancels it after the unlock.
 */
#include "platform/audio/sdl/playback.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::audio::sdl {

namespace {

// `gain` thousandths of a sample, to the nearest step (halves away from zero). A gain within
// 0..unity_gain keeps the result within the sample's range.
int16_t scaled(int16_t sample, int gain) {
  const int32_t product = int32_t{sample} * gain;
  // Half a step is added away from zero because the division truncates: sample -3 at gain 500
  // gives -1500, then -2000, hence -2.
  const int32_t half = unity_gain / 2;
  return static_cast<int16_t>((product + (product < 0 ? -half : half)) / unity_gain);
}

}  // namespace

// The priming is capped at the ring size: the callback takes nothing before priming, so a larger
// goal could never be reached once the ring was full.
RangeFeed::RangeFeed(std::size_t ring_frames, int64_t prime_frames, int64_t from, int64_t to)
    : ring_(ring_frames),
      prime_frames_(std::min<int64_t>(prime_frames, static_cast<int64_t>(ring_frames))),
      from_(from),
      to_(to) {}

void RangeFeed::stored(int64_t frames) {
  const int64_t total = stored_frames_.fetch_add(frames, std::memory_order_relaxed) + frames;
  if (total >= prime_frames_) mark_primed();
}

void RangeFeed::stored_all() { mark_primed(); }

void RangeFeed::mark_primed() {
  if (primed_.load(std::memory_order_relaxed)) return;
  {
    // Set under the mutex so that wait_primed() cannot test the flag, miss the notification and
    // then sleep.
    std::lock_guard lock(primed_mutex_);
    primed_.store(true, std::memory_order_release);
  }
  primed_changed_.notify_all();
}

bool RangeFeed::wait_primed(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(primed_mutex_);
  primed_changed_.wait_for(lock, timeout, [this] { return primed() || cancelled(); });
  return primed();
}

void RangeFeed::wait_for_room(int64_t left) {
  // With a capacity of 4096 frames the reader wants 2048, or 300 if only 300 remain; at least 1,
  // so that a wait always asks for room.
  const std::size_t wanted =
      std::min(ring_.capacity_frames() / 2, static_cast<std::size_t>(std::max<int64_t>(left, 1)));
  while (!cancelled()) {
    // Read before the checks below: a wake-up arriving after them changes the value, and wait()
    // then returns at once.
    const uint32_t seen = wakes_.load(std::memory_order_acquire);
    room_wanted_.store(wanted, std::memory_order_relaxed);
    reader_waiting_.store(true, std::memory_order_seq_cst);
    if (ring_.writable_frames() >= wanted || cancelled()) break;
    wakes_.wait(seen, std::memory_order_acquire);
  }
  // Leaving through the break keeps the flag set, and taken() would count a refill for a reader
  // that never slept.
  reader_waiting_.store(false, std::memory_order_relaxed);
}

void RangeFeed::taken() {
  if (!reader_waiting_.load(std::memory_order_seq_cst)) return;
  if (ring_.writable_frames() < room_wanted_.load(std::memory_order_relaxed)) return;
  // The reader may have lowered the flag itself since the first test; only a successful exchange
  // counts as a refill.
  if (!reader_waiting_.exchange(false, std::memory_order_acq_rel)) return;
  refills_.fetch_add(1, std::memory_order_relaxed);
  wakes_.fetch_add(1, std::memory_order_release);
  wakes_.notify_all();
}

void RangeFeed::cancel() {
  {
    std::lock_guard lock(primed_mutex_);
    cancelled_.store(true, std::memory_order_release);
  }
  primed_changed_.notify_all();
  // Bumped after cancelled_ is set, so a reader woken by the new value also sees the cancellation
  // and leaves its loop.
  wakes_.fetch_add(1, std::memory_order_release);
  wakes_.notify_all();
}

Playback::Playback(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}

void Playback::restart_output(int64_t device_latency_frames, int64_t lead_in_frames) {
  std::lock_guard lock(mutex_);
  latency_frames_ = device_latency_frames;
  lead_in_frames_ = lead_in_frames;
  output_frames_ = 0;
  handed_count_ = 0;
}

std::shared_ptr<RangeFeed> Playback::end_feed_locked() {
  std::shared_ptr<RangeFeed> old = std::move(feed_);
  // taken() runs under mutex_ as well, so the old feed's count is final here.
  if (old) ended_feeds_refills_ += old->refills();
  return old;
}

void Playback::ended(const std::shared_ptr<RangeFeed>& old) {
  if (old) old->cancel();
  heard_more_.notify_all();
}

void Playback::begin(std::shared_ptr<RangeFeed> feed) {
  // Declared outside the locked block so that, if this is the last reference, the feed and its
  // ring are freed after the unlock.
  std::shared_ptr<RangeFeed> old;
  {
    std::lock_guard lock(mutex_);
    old = end_feed_locked();
    feed_ = std::move(feed);
    ++serial_;
    from_ = feed_->from();
    to_ = feed_->to();
    next_first_ = from_;
  }
  ended(old);
}

void Playback::halt() {
  std::shared_ptr<RangeFeed> old;
  {
    std::lock_guard lock(mutex_);
    old = end_feed_locked();
  }
  ended(old);
}

int64_t Playback::interrupt() {
  std::shared_ptr<RangeFeed> old;
  int64_t heard = 0;
  {
    std::lock_guard lock(mutex_);
    // Must come before the feed is detached: without one, position_locked() returns next_first_,
    // which counts frames handed but not yet heard.
    heard = position_locked(clock_->now());
    old = end_feed_locked();
    next_first_ = heard;
  }
  ended(old);
  return heard;
}

void Playback::fill(int16_t* out, int frames) {
  callbacks_.fetch_add(1, std::memory_order_relaxed);
  const bool left_on = left_on_.load(std::memory_order_relaxed);
  const bool right_on = right_on_.load(std::memory_order_relaxed);
  const int gain = gain_.load(std::memory_order_relaxed);
  const auto now = clock_->now();
  bool heard_all = false;
  {
    std::lock_guard lock(mutex_);
    int content = 0;
    // The lead-in is tested once per buffer: with 1000 frames of lead-in and buffers of 512, the
    // range starts at output frame 1024.
    if (feed_ && feed_->primed() && output_frames_ >= lead_in_frames_) {
      content = static_cast<int>(feed_->ring().read(out, static_cast<std::size_t>(frames)));
      if (content > 0) feed_->taken();
      // Short of the range's end: the reader fell behind.
      if (content < frames && next_first_ + content < to_)
        underruns_.fetch_add(1, std::memory_order_relaxed);
    }
    if (!left_on || !right_on) {
      for (int i = 0; i < content; ++i) {
        if (!left_on) out[2 * i] = 0;
        if (!right_on) out[2 * i + 1] = 0;
      }
    }
    // At unity the samples are left untouched, so that the output is the disc's bit for bit.
    if (gain != unity_gain) {
      for (int i = 0; i < 2 * content; ++i) out[i] = scaled(out[i], gain);
    }
    if (content < frames) {
      std::memset(out + 2 * content, 0, static_cast<std::size_t>(frames - content) * 4);
      silent_frames_.fetch_add(static_cast<uint64_t>(frames - content), std::memory_order_relaxed);
    }
    history_[handed_count_ % history_size] = {.output_start = output_frames_,
                                              .first = next_first_,
                                              .content = content,
                                              .frames = frames,
                                              .serial = serial_};
    ++handed_count_;
    output_frames_ += frames;
    // Only range frames advance this, so an underrun delays the frames that follow and skips none.
    next_first_ += content;
    last_fill_at_ = now;
    heard_all = serial_ != 0 && position_locked(now) >= to_;
  }
  if (heard_all) heard_more_.notify_all();
}

int64_t Playback::heard_locked(std::chrono::nanoseconds now) const {
  if (handed_count_ == 0) return from_;
  const Handed& newest = history_[(handed_count_ - 1) % history_size];
  const auto elapsed_ns = std::max<int64_t>(0, (now - last_fill_at_).count());
  const int64_t moved =
      std::min<int64_t>(newest.frames, elapsed_ns * sample_rate_hz / 1'000'000'000);
  // With latency 512, a newest buffer starting at output frame 1024 and 256 frames of time passed,
  // output frame 768 is heard. That lies 256 frames into the previous buffer, which started at
  // 512.
  const int64_t heard = newest.output_start - latency_frames_ + moved;

  const std::size_t kept = std::min(handed_count_, history_size);
  const Handed* oldest = nullptr;
  for (std::size_t back = 0; back < kept; ++back) {
    const Handed& handed = history_[(handed_count_ - 1 - back) % history_size];
    oldest = &handed;
    if (heard < handed.output_start) continue;
    // Still hearing what was handed before this range began.
    if (handed.serial != serial_) return from_;
    // In a buffer's silent tail the position holds at the frame after its content.
    return handed.first + std::min<int64_t>(heard - handed.output_start, handed.content);
  }
  // What is heard predates every kept buffer, as when a new stream's first buffer is still within
  // the latency.
  return oldest->serial == serial_ ? oldest->first : from_;
}

int64_t Playback::position_locked(std::chrono::nanoseconds now) const {
  if (serial_ == 0) return 0;
  // Halted: everything handed will still be heard, nothing after it.
  if (!feed_) return next_first_;
  return heard_locked(now);
}

int64_t Playback::position() const {
  std::lock_guard lock(mutex_);
  return position_locked(clock_->now());
}

bool Playback::finished() const {
  std::lock_guard lock(mutex_);
  return serial_ != 0 && position_locked(clock_->now()) >= to_;
}

bool Playback::playing() const {
  std::lock_guard lock(mutex_);
  return feed_ != nullptr;
}

bool Playback::wait_finished(std::chrono::nanoseconds timeout) const {
  std::unique_lock lock(mutex_);
  // A halt ends the wait too, so the position is compared again to tell a range heard to its end
  // from one stopped early.
  return heard_more_.wait_for(lock, timeout, [this] {
    return serial_ != 0 && (position_locked(clock_->now()) >= to_ || !feed_);
  }) && position_locked(clock_->now()) >= to_;
}

void Playback::set_channel_enabled(Channel channel, bool enabled) {
  (channel == Channel::left ? left_on_ : right_on_).store(enabled, std::memory_order_relaxed);
}

void Playback::set_gain(int gain) {
  // Above unity, scaled() could leave the int16_t range.
  gain_.store(std::clamp(gain, 0, unity_gain), std::memory_order_relaxed);
}

std::optional<std::chrono::nanoseconds> Playback::last_fill_at() const {
  std::lock_guard lock(mutex_);
  if (handed_count_ == 0) return std::nullopt;
  return last_fill_at_;
}

SdlSinkStatistics Playback::statistics() const {
  uint64_t refills = 0;
  {
    // The lock keeps a feed being detached from being counted twice or missed.
    std::lock_guard lock(mutex_);
    refills = ended_feeds_refills_ + (feed_ ? feed_->refills() : 0);
  }
  return {.callbacks = callbacks_.load(std::memory_order_relaxed),
          .underruns = underruns_.load(std::memory_order_relaxed),
          .silent_frames = silent_frames_.load(std::memory_order_relaxed),
          .refills = refills};
}

}  // namespace platform::audio::sdl
