#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/disc/writer/patterns.h"

namespace platform::audio::testing {

// What a disk-driver file holds, as runs: silence, or frames that count up one by one.
struct PcmRun {
  bool silence = false;
  int64_t first = 0;  // the counter value of the run's first frame (counting runs)
  int64_t count = 0;
  friend bool operator==(const PcmRun&, const PcmRun&) = default;
  friend void PrintTo(const PcmRun& run, std::ostream* out) {
    if (run.silence) {
      *out << "{silence x" << run.count << "}";
    } else {
      *out << "{" << run.first << " x" << run.count << "}";
    }
  }
};

inline std::vector<disc::StereoFrame> frames_of(const std::vector<char>& bytes) {
  std::vector<disc::StereoFrame> frames(bytes.size() / 4);
  for (std::size_t i = 0; i < frames.size(); ++i)
    frames[i] = disc::frame_at(reinterpret_cast<const std::byte*>(bytes.data()), i);
  return frames;
}

// Reads to the end: of a fifo, until its writer closes it.
inline std::vector<disc::StereoFrame> read_frames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return frames_of(std::vector<char>((std::istreambuf_iterator<char>(in)), {}));
}

inline std::vector<PcmRun> counter_runs(const std::vector<disc::StereoFrame>& frames) {
  std::vector<PcmRun> runs;
  for (const disc::StereoFrame& frame : frames) {
    const bool silent = frame == disc::StereoFrame{};
    const int64_t value = disc::decode_counter(frame);
    if (!runs.empty() && runs.back().silence == silent &&
        (silent || runs.back().first + runs.back().count == value)) {
      ++runs.back().count;
    } else {
      runs.push_back({.silence = silent, .first = silent ? 0 : value, .count = 1});
    }
  }
  return runs;
}

// The runs of sound only. The device adds silence before a range starts and after it ends, and
// an underrun (a device faster than the reader) puts silence between frames that follow on:
// those are one run, since no frame was lost or repeated.
inline std::vector<PcmRun> sounding_runs(const std::vector<disc::StereoFrame>& frames) {
  std::vector<PcmRun> runs;
  for (const PcmRun& run : counter_runs(frames)) {
    if (run.silence) continue;
    if (!runs.empty() && runs.back().first + runs.back().count == run.first) {
      runs.back().count += run.count;
    } else {
      runs.push_back(run);
    }
  }
  return runs;
}

}  // namespace platform::audio::testing
