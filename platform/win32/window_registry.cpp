#include "platform/win32/win32.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform::win32 {
namespace {

// One registered window. Calls of its handler are serialized by `call_mutex`, and
// unregister_window() takes the same mutex, so once it returns no handler call is running or can
// start. The mutex is recursive because a handler may unregister its own window.
struct Window {
  explicit Window(MessageHandler h) : handler(std::move(h)) {}
  MessageHandler handler;
  std::recursive_mutex call_mutex;
  bool alive = true;
};

class Registry {
 public:
  HWND add(MessageHandler handler) {
    auto window = std::make_shared<Window>(std::move(handler));
    std::lock_guard lock(mutex_);
    const HWND handle = ++last_handle_;
    windows_.emplace(handle, std::move(window));
    return handle;
  }

  std::shared_ptr<Window> remove(HWND handle) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(handle);
    if (found == windows_.end()) return nullptr;
    auto window = std::move(found->second);
    windows_.erase(found);
    return window;
  }

  std::shared_ptr<Window> find(HWND handle) const {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(handle);
    return found == windows_.end() ? nullptr : found->second;
  }

 private:
  mutable std::mutex mutex_;
  HWND last_handle_ = 0;
  std::unordered_map<HWND, std::shared_ptr<Window>> windows_;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

HWND register_window(MessageHandler handler) { return registry().add(std::move(handler)); }

void unregister_window(HWND window) {
  auto removed = registry().remove(window);
  if (!removed) return;
  std::lock_guard lock(removed->call_mutex);
  removed->alive = false;
}

BOOL IsWindow(HWND window) {
  if (window == 0) return 0;
  return registry().find(window) ? 1 : 0;
}

BOOL PostMessageA(HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  auto target = registry().find(window);
  if (!target) return 0;
  std::lock_guard lock(target->call_mutex);
  if (!target->alive) return 0;
  if (target->handler) target->handler(message, wparam, lparam);
  return 1;
}

}  // namespace platform::win32
