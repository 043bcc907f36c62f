#pragma once

#include <chrono>
#include <mutex>

#include "platform/audio/clock.h"

namespace platform::audio {

// A clock that tests move by hand, so that no test sleeps for timing.
class TestClock final : public Clock {
 public:
  std::chrono::nanoseconds now() const override;
  void advance(std::chrono::nanoseconds by);

 private:
  mutable std::mutex mutex_;
  std::chrono::nanoseconds now_{0};
};

}  // namespace platform::audio
