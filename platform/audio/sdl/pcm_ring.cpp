/*
 * Passes stereo frames through a circular buffer indexed by two running totals, written_ and
 * taken_, each advanced by one side. A masked total gives the slot and their difference the fill,
 * so full and empty stay distinct. write() and read() clamp the count, copy at most two pieces,
 * then publish their total.
 */
#include "platform/audio/sdl/pcm_ring.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::audio::sdl {

namespace {
constexpr std::size_t samples_per_frame = 2;
}

// A minimum of 1000 gives 1024 frames, 2048 samples and mask 1023.
PcmRing::PcmRing(std::size_t min_capacity_frames)
    : samples_(std::bit_ceil(std::max<std::size_t>(min_capacity_frames, 2)) * samples_per_frame),
      mask_(samples_.size() / samples_per_frame - 1) {}

std::size_t PcmRing::writable_frames() const {
  // Sequentially consistent, like the consumer's store in read(): a producer that announces it
  // will sleep, then finds the ring full, is seen by the consumer that takes frames next.
  return capacity_frames() -
         (written_.load(std::memory_order_relaxed) - taken_.load(std::memory_order_seq_cst));
}

std::size_t PcmRing::readable_frames() const {
  return written_.load(std::memory_order_acquire) - taken_.load(std::memory_order_relaxed);
}

std::size_t PcmRing::write(const int16_t* frames, std::size_t count) {
  count = std::min(count, writable_frames());
  const std::size_t at = written_.load(std::memory_order_relaxed) & mask_;
  // At slot 1000 of 1024, 100 frames split into 24 at the end and 76 at the front.
  const std::size_t first = std::min(count, capacity_frames() - at);
  std::memcpy(&samples_[at * samples_per_frame], frames, first * samples_per_frame * 2);
  std::memcpy(samples_.data(), frames + first * samples_per_frame,
              (count - first) * samples_per_frame * 2);
  // Release after the copies, so a consumer acquiring this total also sees the samples.
  written_.store(written_.load(std::memory_order_relaxed) + count, std::memory_order_release);
  return count;
}

std::size_t PcmRing::read(int16_t* out, std::size_t count) {
  count = std::min(count, readable_frames());
  const std::size_t at = taken_.load(std::memory_order_relaxed) & mask_;
  const std::size_t first = std::min(count, capacity_frames() - at);
  std::memcpy(out, &samples_[at * samples_per_frame], first * samples_per_frame * 2);
  std::memcpy(out + first * samples_per_frame, samples_.data(),
              (count - first) * samples_per_frame * 2);
  // Stored after the copy: from here on the producer may overwrite these slots.
  taken_.store(taken_.load(std::memory_order_relaxed) + count, std::memory_order_seq_cst);
  return count;
}

void PcmRing::clear() {
  written_.store(0, std::memory_order_relaxed);
  taken_.store(0, std::memory_order_relaxed);
}

}  // namespace platform::audio::sdl
