#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace ui {

// The reasons the device's driver gives for its failures ("cannot play: cannot start the sound
// system"), as the window hears of them. The error number of a failure says what failed, the
// reason why. The program hands each reason over as the driver reports it (reported()); the window
// asks for those of a command that has just failed, and hears of failures that come later, in the
// background, on the driver's own threads.
//
// The thread that makes it is the window's thread. A reason reported there while a Command lives
// belongs to that command; one reported there at any other time belongs to a command that tells
// its own failure, and is left out. A reason reported on any other thread is a failure in the
// background: it waits for take_background(), and the first to wait is announced; while no one
// listens for them (on_background), they are left out too.
class FailureReasons {
 public:
  FailureReasons();
  FailureReasons(const FailureReasons&) = delete;
  FailureReasons& operator=(const FailureReasons&) = delete;

  // Any thread, any time; never throws. Must not be called from the announcement it makes.
  void reported(std::string_view reason) noexcept;

  // On the window's thread: while it lives, the reasons reported on that thread are the
  // command's. Scopes nest; the inner one keeps what is reported while it lives. With no
  // FailureReasons it keeps nothing.
  class Command {
   public:
    explicit Command(FailureReasons* reasons);
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // The reasons so far, joined by "; "; empty when there were none.
    std::string take();

   private:
    friend class FailureReasons;
    FailureReasons* reasons_;
    Command* outer_ = nullptr;
    std::string kept_;
  };

  // `arrived` is called when a background reason begins to wait, on the thread that reported it
  // and while reported() runs there; once more only after take_background() has taken what
  // waited. It must not block on the window's thread. An empty handler removes it; once this
  // returns, the handler it replaces is neither running nor called again.
  void on_background(std::function<void()> arrived);

  // The background reasons waiting, joined by "; ", and none wait any more; empty when none.
  std::string take_background();

 private:
  const std::thread::id window_thread_;
  std::mutex mutex_;
  // The innermost Command; touched on the window's thread only.
  Command* command_ = nullptr;
  std::string background_;
  std::function<void()> arrived_;
};

}  // namespace ui
