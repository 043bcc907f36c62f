/*
 * Gives the MCI tests their common footing: a fixture that sends command strings to the runtime,
 * and a window that collects the notices posted to it. Test and fake driver share one FakeLog,
 * through which a test can reach the plays and finish them. The window's list is guarded by a
 * mutex and a condition variable, so one thread can post while the test waits in another.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mci/mci.h"
#include "platform/mci/mci_messages.h"
#include "platform/mci/testing/runtime_testing.h"
#include "platform/mci/tests/fake_driver.h"
#include "platform/win32/win32.h"
#include "testing/support/eventually.h"

namespace platform::mci::testing {

inline constexpr std::chrono::milliseconds event_timeout_ms{5000};

// The real runtime with the fake driver as "cdaudio".
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { install_driver("cdaudio", std::make_unique<FakeDriver>(log_)); }
  void TearDown() override {
    // Devices close first, while the driver they were opened on is still installed.
    close_all_devices();
    install_driver("cdaudio", nullptr);
  }

  // Sends a command string with a reply buffer of 128 characters.
  MCIERROR send(const std::string& command, std::string* reply = nullptr, HWND window = 0) {
    // The filler exposes a call that leaves the buffer alone: the reply would read "untouched"
    // instead of being empty.
    char buffer[128] = "untouched";
    const MCIERROR error = mciSendStringA(command.c_str(), buffer, sizeof buffer, window);
    if (reply != nullptr) *reply = buffer;
    return error;
  }

  std::string reply_of(const std::string& command) {
    std::string reply;
    EXPECT_EQ(send(command, &reply), 0u) << command;
    return reply;
  }

  MCIDEVICEID open_alias(const std::string& alias) {
    // The reply to "open" is the device id in decimal. If the open fails, the empty reply makes
    // std::stoul throw, which fails the test.
    const std::string reply = reply_of("open cdaudio alias " + alias);
    return static_cast<MCIDEVICEID>(std::stoul(reply));
  }

  // Waits for a condition that another thread makes true.
  template <typename Predicate>
  static bool eventually(Predicate predicate) {
    return support::eventually(predicate, event_timeout_ms, support::no_pause);
  }

  std::shared_ptr<FakeLog> log_ = std::make_shared<FakeLog>();
};

struct Notice {
  uint32_t message = 0;
  uintptr_t reason = 0;
  intptr_t device = 0;
  bool operator==(const Notice&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Notice& n) {
  return out << "{message " << n.message << ", reason " << n.reason << ", device " << n.device
             << "}";
}

inline Notice mci_notice(uintptr_t reason, MCIDEVICEID device) {
  return {.message = MM_MCINOTIFY, .reason = reason, .device = static_cast<intptr_t>(device)};
}

// A window registered with platform::win32 that keeps what is posted to it.
class NoticeWindow {
 public:
  NoticeWindow()
      : handle_(win32::register_window([this](uint32_t message, uintptr_t wparam, intptr_t lparam) {
          {
            std::lock_guard lock(mutex_);
            notices_.push_back({.message = message, .reason = wparam, .device = lparam});
          }
          // Notifies after the inner block has released the mutex, so a woken waiter can take it
          // at once.
          posted_.notify_all();
        })) {}
  // The callback captures `this`, so the window is unregistered before the members go.
  ~NoticeWindow() { win32::unregister_window(handle_); }

  HWND handle() const { return handle_; }

  std::vector<Notice> notices() {
    std::lock_guard lock(mutex_);
    return notices_;
  }

  // The notices once there are at least `count` (or what came within the timeout).
  std::vector<Notice> wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so notices that came earlier count.
    posted_.wait_for(lock, event_timeout_ms, [&] { return notices_.size() >= count; });
    return notices_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<Notice> notices_;
  // Declared last: the mutex and the list exist before the registered callback can run.
  HWND handle_;
};

}  // namespace platform::mci::testing
