#pragma once

#include <chrono>
#include <memory>
#include <mutex>

namespace platform::audio {

// A monotonic time source. Production uses the steady clock; tests drive a TestClock by hand so
// that no test sleeps for timing.
class Clock {
 public:
  virtual ~Clock() = default;
  // Any thread.
  virtual std::chrono::nanoseconds now() const = 0;
};

std::shared_ptr<Clock> steady_clock();

class TestClock final : public Clock {
 public:
  std::chrono::nanoseconds now() const override;
  void advance(std::chrono::nanoseconds by);

 private:
  mutable std::mutex mutex_;
  std::chrono::nanoseconds now_{0};
};

}  // namespace platform::audio
