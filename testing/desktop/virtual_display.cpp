#include "testing/desktop/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <vector>

#include "testing/desktop/process.h"

namespace desktop {
namespace {

// Spawns `arguments` in `environment` with its output dropped, and the display number pipe on
// descriptor 3 when `display_fd` is given; -1 when it cannot be started.
pid_t spawn(const QStringList& arguments, const QProcessEnvironment& environment,
            int display_fd = -1) {
  std::vector<std::string> strings;
  for (const QString& argument : arguments) strings.push_back(argument.toStdString());
  std::vector<std::string> variables;
  for (const QString& variable : environment.toStringList()) {
    variables.push_back(variable.toStdString());
  }
  std::vector<char*> argv;
  for (std::string& argument : strings) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (display_fd >= 0) posix_spawn_file_actions_adddup2(&actions, display_fd, 3);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

bool exited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

// SIGTERM, then SIGKILL when it lingers; reaps it.
void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const bool ended = eventually([&] { return exited(pid); });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

}  // namespace

std::string VirtualDisplay::start() {
  int display_pipe[2];
  if (pipe2(display_pipe, O_CLOEXEC) != 0) return "no pipe for the display number";
  server_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                  QProcessEnvironment::systemEnvironment(), display_pipe[1]);
  close(display_pipe[1]);
  if (server_ <= 0) {
    close(display_pipe[0]);
    return "Xvfb could not be started";
  }
  QString number;
  pollfd ready{.fd = display_pipe[0], .events = POLLIN, .revents = 0};
  while (poll(&ready, 1, start_timeout_ms) == 1) {
    char c = 0;
    if (read(display_pipe[0], &c, 1) != 1 || c == '\n') break;
    number += QChar(c);
  }
  close(display_pipe[0]);
  if (number.isEmpty()) return "Xvfb gave no display number";
  name_ = ":" + number;
  return "";
}

void VirtualDisplay::stop() {
  desktop::stop(server_);
  name_.clear();
}

std::string WindowManager::start(const QProcessEnvironment& environment, const QString& folder) {
  // openbox runs its startup command once it manages the screen.
  const QString started = folder + "/window-manager-started";
  window_manager_ =
      spawn({"openbox", "--sm-disable", "--startup", "touch " + started}, environment);
  if (window_manager_ <= 0) return "openbox could not be started";
  bool ended = false;
  const bool up = eventually(
      [&] {
        ended = exited(window_manager_);
        return QFileInfo::exists(started) || ended;
      },
      start_timeout_ms);
  if (ended) {
    window_manager_ = -1;
    return "openbox ended at start";
  }
  if (!up) return "openbox did not start in time";
  return "";
}

void WindowManager::stop() { desktop::stop(window_manager_); }

}  // namespace desktop
