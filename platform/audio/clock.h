#pragma once

#include <chrono>
#include <memory>

namespace platform::audio {

// A monotonic time source. Production uses the steady clock; tests drive a TestClock
// (platform/audio/testing) by hand so that no test sleeps for timing.
class Clock {
 public:
  virtual ~Clock() = default;
  // Any thread.
  virtual std::chrono::nanoseconds now() const = 0;
};

std::shared_ptr<Clock> steady_clock();

}  // namespace platform::audio
