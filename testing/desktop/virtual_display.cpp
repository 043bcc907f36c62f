/*
 * Brings up an Xvfb server and an openbox window manager as support::ChildProcess objects for
 * tests that need a real display. The display starts first, since the window manager needs an
 * environment whose DISPLAY names it. Each start waits for a sign of readiness from the program
 * itself: a line on a pipe for Xvfb, a file for openbox.
 */
#include "testing/desktop/virtual_display.h"

#include <QFileInfo>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "testing/desktop/process.h"
#include "testing/support/child_process.h"

namespace desktop {
namespace {

// Started with its output dropped (or a pipe, to read from), stopped by the owner.
std::optional<support::ChildProcess> spawn(const QStringList& arguments,
                                           const QProcessEnvironment& environment,
                                           support::Output output, std::string& error) {
  return support::ChildProcess::spawn(child_argv(arguments),
                                      {.environment = child_environment(environment),
                                       .output = output,
                                       .errors = support::Errors::discarded,
                                       .grace_ms = std::chrono::milliseconds{wait_timeout_ms}},
                                      error);
}

}  // namespace

std::string VirtualDisplay::start() {
  std::string error;
  // The 1 after -displayfd is the server's standard output, which is why this child gets a pipe
  // while openbox has its output discarded.
  server_ = spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                  QProcessEnvironment::systemEnvironment(), support::Output::pipe, error);
  if (!server_) return "Xvfb could not be started: " + error;
  const std::optional<std::string> number =
      server_->read_line(std::chrono::milliseconds{start_timeout_ms});
  if (!number || number->empty()) return "Xvfb gave no display number";
  // A display number of 1 becomes the name ":1". The name is set only on success, so it stays
  // empty when a first start fails.
  name_ = ":" + QString::fromStdString(*number);
  return "";
}

void VirtualDisplay::stop() {
  server_.reset();
  name_.clear();
}

std::string WindowManager::start(const QProcessEnvironment& environment, const QString& folder) {
  // openbox runs its startup command once it manages the screen.
  const QString started = folder + "/window-manager-started";
  std::string error;
  window_manager_ = spawn({"openbox", "--sm-disable", "--startup", "touch " + started}, environment,
                          support::Output::discarded, error);
  if (!window_manager_) return "openbox could not be started: " + error;
  bool ended = false;
  const bool up = eventually(
      [&] {
        // The end of the process is noted along with the mark, so a crash stops the wait early
        // instead of running into the 60 second limit.
        ended = !window_manager_->running();
        return QFileInfo::exists(started) || ended;
      },
      start_timeout_ms);
  // This comes before the check of up, which is also true when openbox ended; an exit counts as
  // failure even if the mark was written.
  if (ended) {
    window_manager_.reset();
    return "openbox ended at start";
  }
  if (!up) return "openbox did not start in time";
  return "";
}

void WindowManager::stop() { window_manager_.reset(); }

}  // namespace desktop
