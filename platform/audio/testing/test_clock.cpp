/*
 * Keeps one time value behind a mutex, so one thread can advance it while another reads.
 */
#include "platform/audio/testing/test_clock.h"

namespace platform::audio {

std::chrono::nanoseconds TestClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void TestClock::advance(std::chrono::nanoseconds by) {
  std::lock_guard lock(mutex_);
  now_ += by;
}

}  // namespace platform::audio
