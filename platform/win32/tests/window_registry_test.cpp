/*
 * Exercises window handles, message posting and key presses through the public functions of the
 * win32 layer. The window tests register handlers, post to the returned handles and compare the
 * result of PostMessageA with what the handler recorded. Handlers capture the test's locals by
 * reference, so they must not be called once those locals are gone. One test races four posting
 * threads against unregister_window.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win32/win32.h"

namespace platform::win32 {
namespace {

struct Message {
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};

TEST(WindowRegistry, HandlesNameWindowsUntilUnregistered) {
  const HWND first = register_window(nullptr);
  const HWND second = register_window(nullptr);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_NE(IsWindow(first), 0);
  EXPECT_NE(IsWindow(second), 0);

  unregister_window(first);
  EXPECT_EQ(IsWindow(first), 0);
  EXPECT_NE(IsWindow(second), 0);
  unregister_window(second);

  // Handles are not reused.
  const HWND third = register_window(nullptr);
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  unregister_window(third);
  EXPECT_EQ(IsWindow(0), 0);
  unregister_window(third);  // a second unregister is harmless
}

TEST(WindowRegistry, PostDeliversToTheWindowsHandler) {
  std::vector<Message> received;
  const HWND window = register_window([&](uint32_t message, uintptr_t wparam, intptr_t lparam) {
    received.push_back({message, wparam, lparam});
  });
  // The handler runs inside this call, on the posting thread, so the vector needs no lock and is
  // already filled when PostMessageA returns.
  EXPECT_NE(PostMessageA(window, 0x3B9, 1, -7), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, 0x3B9u);
  EXPECT_EQ(received[0].wparam, 1u);
  EXPECT_EQ(received[0].lparam, -7);

  unregister_window(window);
  EXPECT_EQ(PostMessageA(window, 0x3B9, 2, 0), 0);
  EXPECT_EQ(PostMessageA(0, 0x3B9, 2, 0), 0);
  EXPECT_EQ(received.size(), 1u);
}

TEST(WindowRegistry, HandlerMayCloseItsOwnWindow) {
  HWND window = 0;
  int calls = 0;
  // The handler captures the variable, not its value: the handle is assigned only after
  // register_window returns, and is read when a post arrives.
  window = register_window([&](uint32_t, uintptr_t, intptr_t) {
    ++calls;
    unregister_window(window);
  });
  // This post still answers non-zero because the window was alive when its handler was called; the
  // next post no longer finds the handle.
  EXPECT_NE(PostMessageA(window, 1, 0, 0), 0);
  EXPECT_EQ(IsWindow(window), 0);
  EXPECT_EQ(PostMessageA(window, 1, 0, 0), 0);
  EXPECT_EQ(calls, 1);
}

// Once unregister_window returns, no handler call is running or starts, even with other threads
// posting at the same time.
TEST(WindowRegistry, NoDeliveryAfterUnregisterReturns) {
  std::atomic<bool> closed{false};
  std::atomic<int> late_calls{0};
  std::atomic<int> calls{0};
  const HWND window = register_window([&](uint32_t, uintptr_t, intptr_t) {
    if (closed.load()) late_calls.fetch_add(1);
    calls.fetch_add(1);
  });
  std::atomic<bool> stop{false};
  std::vector<std::thread> posters;
  for (int i = 0; i < 4; ++i) {
    posters.emplace_back([&] {
      while (!stop.load()) PostMessageA(window, 1, 0, 0);
    });
  }
  while (calls.load() < 100) std::this_thread::yield();
  unregister_window(window);
  closed.store(true);
  // The two counts complement each other: late_calls catches a handler that starts after closed is
  // set, and this snapshot also exposes one that read closed as false but raised calls later.
  const int calls_at_close = calls.load();
  for (int i = 0; i < 1000; ++i) PostMessageA(window, 1, 0, 0);
  stop.store(true);
  for (auto& poster : posters) poster.join();
  EXPECT_EQ(late_calls.load(), 0);
  EXPECT_EQ(calls.load(), calls_at_close);
}

TEST(KeyPresses, EachPressIsTakenOnce) {
  EXPECT_FALSE(take_key_press(VK_CANCEL));
  note_key_press(VK_CANCEL);
  // Presses do not add up: two notes before a take give one true, then false.
  note_key_press(VK_CANCEL);
  note_key_press(0x1B);
  EXPECT_TRUE(take_key_press(VK_CANCEL));
  EXPECT_FALSE(take_key_press(VK_CANCEL));
  EXPECT_TRUE(take_key_press(0x1B));
  EXPECT_FALSE(take_key_press(0x1B));
}

}  // namespace
}  // namespace platform::win32
