#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <stdlib.h>

#include "platform/audio/audio_sink.h"
#include "platform/disc/writer/patterns.h"

namespace platform::audio::testing {

// PCM of the counter pattern: every frame holds its own position. It can tell when the reader
// has asked for a given frame, so a test knows playing is under way without timing it.
class CounterSource final : public PcmSource {
 public:
  // Frames from `end` on are missing, as on a source that ends early.
  explicit CounterSource(int64_t end = INT64_MAX) : end_(end) {}

  int64_t read(int64_t first, int16_t* out, int64_t frames) override {
    const int64_t available = std::max<int64_t>(0, std::min(frames, end_ - first));
    for (int64_t i = 0; i < available; ++i) {
      const disc::StereoFrame frame =
          disc::encode_counter(static_cast<disc::FramePosition>(first + i));
      out[2 * i] = frame.left;
      out[2 * i + 1] = frame.right;
    }
    {
      std::lock_guard lock(mutex_);
      asked_up_to_ = std::max(asked_up_to_, first + frames);
    }
    asked_.notify_all();
    return available;
  }

  // True once frames up to `position` were asked for, waiting at most `timeout`.
  bool wait_asked(int64_t position, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return asked_.wait_for(lock, timeout, [&] { return asked_up_to_ >= position; });
  }

 private:
  const int64_t end_;
  std::mutex mutex_;
  std::condition_variable asked_;
  int64_t asked_up_to_ = 0;
};

// Routes SDL to its disk driver, writing into `path`, unless the environment already chose a
// driver. The file driver without pacing keeps the tests fast.
inline void use_disk_audio(const std::string& path) {
  setenv("SDL_AUDIODRIVER", "disk", 0);
  setenv("SDL_DISKAUDIODELAY", "0", 0);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
}

}  // namespace platform::audio::testing
