// One QApplication for the whole test program on a virtual X display (Xvfb, depth 24) with a
// window manager (openbox), as users run the player. When either cannot start, the application
// is not made and skip_reason() says why.

#include "ui/tests/desktop_environment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// On X, Qt's platform integration talks to the desktop bus; libdbus keeps the read buffer of that
// connection to the end of the process. The leak checker of the address sanitizer build is told so
// (the hook is only called when the checker is linked in).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
// Qt's X platform reads the display on a thread of its own, and the library is not built for the
// thread sanitizer: its accesses are left out, as for the other Qt programs under test.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }

namespace ui::testing {
namespace {

constexpr int start_timeout_ms = 20000;
constexpr auto poll_interval = std::chrono::milliseconds{20};

std::string skip_reason_text;

pid_t spawn(std::vector<std::string> arguments, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

bool exited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

class DesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    skip_reason_text = start();
    if (!skip_reason_text.empty()) {
      std::printf("Skipping the tests under a window manager: %s\n", skip_reason_text.c_str());
      return;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    application_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setQuitOnLastWindowClosed(false);
  }

  void TearDown() override {
    application_.reset();
    stop(window_manager_);
    stop(server_);
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  // Starts the server and the window manager; an empty text on success, else the reason.
  std::string start() {
    int display_pipe[2];
    if (pipe2(display_pipe, O_CLOEXEC) != 0) return "no pipe for the display number";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, display_pipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    server_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                    &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(display_pipe[1]);
    if (server_ <= 0) {
      close(display_pipe[0]);
      return "Xvfb could not be started";
    }
    std::string number;
    pollfd ready{.fd = display_pipe[0], .events = POLLIN, .revents = 0};
    while (poll(&ready, 1, start_timeout_ms) == 1) {
      char c = 0;
      if (read(display_pipe[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(display_pipe[0]);
    if (number.empty()) return "Xvfb gave no display number";
    setenv("DISPLAY", (":" + number).c_str(), 1);

    folder_ = ::testing::TempDir() + "desktop-" + std::to_string(getpid());
    std::filesystem::create_directories(folder_);
    chmod(folder_.c_str(), 0700);
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    // openbox runs its startup command once it manages the screen.
    const std::string started = folder_ + "/window-manager-started";
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    window_manager_ = spawn({"openbox", "--sm-disable", "--startup", "touch " + started}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (window_manager_ <= 0) return "openbox could not be started";
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds{start_timeout_ms};
    while (!std::filesystem::exists(started)) {
      if (exited(window_manager_)) {
        window_manager_ = -1;
        return "openbox ended at start";
      }
      if (std::chrono::steady_clock::now() > deadline) return "openbox did not start in time";
      std::this_thread::sleep_for(poll_interval);
    }
    return "";
  }

  pid_t server_ = -1;
  pid_t window_manager_ = -1;
  std::string folder_;
  int argc_ = 1;
  char name_[24] = "ui_desktop_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

}  // namespace

const std::string& desktop_skip_reason() { return skip_reason_text; }

}  // namespace ui::testing
