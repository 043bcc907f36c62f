#pragma once

#include <chrono>
#include <thread>

namespace support {

// Between tries, give the processor to another thread and try again at once: for conditions a
// thread of the test makes true in a moment.
inline constexpr std::chrono::milliseconds no_pause{0};

// Polls `condition` until it holds (true) or `timeout` has passed (false), sleeping `pause`
// between tries.
template <typename Condition>
bool eventually(Condition&& condition, std::chrono::steady_clock::duration timeout,
                std::chrono::steady_clock::duration pause = std::chrono::milliseconds{1}) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (pause == no_pause) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(pause);
    }
  }
  return true;
}

}  // namespace support
