#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::audio::sdl {

// Interleaved stereo PCM handed from one producer thread (the reader) to one consumer thread (the
// audio callback) without locks. Counts are stereo frames.
class PcmRing {
 public:
  // The capacity is rounded up to a power of two.
  explicit PcmRing(std::size_t min_capacity_frames);

  std::size_t capacity_frames() const { return mask_ + 1; }

  // Producer only. Stores up to `count` frames; returns how many fitted.
  std::size_t writable_frames() const;
  std::size_t write(const int16_t* frames, std::size_t count);

  // Consumer only. Takes up to `count` frames; returns how many there were.
  std::size_t readable_frames() const;
  std::size_t read(int16_t* out, std::size_t count);

  // Only while neither side is running.
  void clear();

 private:
  std::vector<int16_t> samples_;
  std::size_t mask_;
  // Running totals; their difference is the fill. Apart so the two threads do not share a line.
  alignas(64) std::atomic<std::size_t> written_{0};
  alignas(64) std::atomic<std::size_t> taken_{0};
};

}  // namespace platform::audio::sdl
