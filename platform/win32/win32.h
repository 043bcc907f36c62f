#pragma once

#include <cstdint>
#include <functional>

// Our own implementation of the few window-system services of the other platform that the device
// classes use. Handles are opaque integers; 0 never names a window.
namespace platform::win32 {

using HWND = std::uintptr_t;
using BOOL = int;

// Receives the messages posted to a window. It runs on the thread that posts, so a toolkit adapter
// hands the message over to its own event thread.
using MessageHandler = std::function<void(uint32_t message, uintptr_t wparam, intptr_t lparam)>;

// Registers a live window and returns its new handle (never 0, never reused while the process
// runs). Any thread.
HWND register_window(MessageHandler handler);
// Forgets a window: IsWindow() answers 0 for it from now on. Any thread.
void unregister_window(HWND window);

// Non-zero while `window` names a registered window.
BOOL IsWindow(HWND window);

// Delivers a message to the window's handler; 0 when the handle names no window.
BOOL PostMessageA(HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Keyboard: the toolkit adapter (or a console) reports presses of virtual keys, and MCI's break
// key test consumes them.
void note_key_press(int virtual_key);
// True when `virtual_key` was pressed since the last call for that key; the press is used up.
bool take_key_press(int virtual_key);

inline constexpr int VK_CANCEL = 0x03;  // the break key by default

// The IsTextUnicode tests.
inline constexpr int IS_TEXT_UNICODE_ASCII16 = 0x0001;
inline constexpr int IS_TEXT_UNICODE_STATISTICS = 0x0002;
inline constexpr int IS_TEXT_UNICODE_CONTROLS = 0x0004;
inline constexpr int IS_TEXT_UNICODE_SIGNATURE = 0x0008;
inline constexpr int IS_TEXT_UNICODE_UNICODE_MASK = 0x000F;

// Runs the tests selected in *mask (all four Unicode tests when mask is null) on `size` bytes and
// returns non-zero when the bytes pass them; *mask comes back with the bit of each selected test
// that passed.
BOOL IsTextUnicode(const void* bytes, int size, int* mask);

}  // namespace platform::win32
