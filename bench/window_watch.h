#pragma once
// Watches an X display for the first top-level window of a process and for the moment its
// contents first show on the screen.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace bench {

struct MappedWindow {
  std::uint32_t id = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Called while waiting; false stops the wait (the program ended).
using KeepWaiting = std::function<bool()>;

class WindowWatch {
 public:
  // Connects to `display` (empty: $DISPLAY), selects SubstructureNotify on the root window
  // and takes a picture of the screen as it is now: the background that "painted" is measured
  // against. Call before starting the program. Null with `error` set when it fails.
  static std::unique_ptr<WindowWatch> start(const std::string& display, std::string& error);
  ~WindowWatch();

  // The first window mapped as a direct child of the root that is not override-redirect and
  // whose _NET_WM_PID is `pid` (windows without that property count too).
  std::optional<MappedWindow> wait_for_map(pid_t pid,
                                           std::chrono::steady_clock::time_point deadline,
                                           const KeepWaiting& keep_waiting);

  // Polls the screen under the window every `poll_interval` until some pixel there differs from
  // the picture taken before the program started. False on timeout or when told to stop.
  bool wait_for_paint(const MappedWindow& window, std::chrono::milliseconds poll_interval,
                      std::chrono::steady_clock::time_point deadline,
                      const KeepWaiting& keep_waiting);

  // Polls the top `rows` rows of the window every `poll_interval` until `until` and returns when
  // they last changed: `painted` (the first paint) when they never did, nothing when the window
  // could not be read. Shows when parts of a window that a program paints late have arrived.
  std::optional<std::chrono::steady_clock::time_point> last_change_of_rows(
      const MappedWindow& window, int rows, std::chrono::steady_clock::time_point painted,
      std::chrono::milliseconds poll_interval, std::chrono::steady_clock::time_point until,
      const KeepWaiting& keep_waiting);

  // A left click at (x, y) of the screen through the XTEST extension, as a user's would come,
  // returned once the server has taken it. False with `error` set when it could not be sent.
  bool click(int x, int y, std::string& error);

  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

 private:
  struct State;
  explicit WindowWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace bench
