/*
 * Remembers noted key presses for the whole process until they are taken, under a mutex so that
 * threads can share them.
 */
#include "platform/win32/win32.h"

#include <mutex>
#include <unordered_set>

namespace platform::win32 {
namespace {

struct PendingPresses {
  std::mutex mutex;
  std::unordered_set<int> keys;
};

PendingPresses& pending() {
  static PendingPresses instance;
  return instance;
}

}  // namespace

void note_key_press(int virtual_key) {
  auto& presses = pending();
  std::lock_guard lock(presses.mutex);
  presses.keys.insert(virtual_key);
}

bool take_key_press(int virtual_key) {
  auto& presses = pending();
  std::lock_guard lock(presses.mutex);
  // The set holds a key once, so repeated presses are taken as one.
  return presses.keys.erase(virtual_key) > 0;
}

}  // namespace platform::win32
