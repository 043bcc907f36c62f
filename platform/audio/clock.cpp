/*
 * Hands every caller of steady_clock() the same stateless monotonic clock, built on first use;
 * static initialisation lets concurrent first calls build only one.
 */
#include "platform/audio/clock.h"

namespace platform::audio {

namespace {

class SteadyClock final : public Clock {
 public:
  std::chrono::nanoseconds now() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
};

}  // namespace

std::shared_ptr<Clock> steady_clock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
  return clock;
}

}  // namespace platform::audio
