/*
 * Brings up an X server and a window manager as child processes, each start() returning an empty
 * string once its program has shown that it is ready. The server shows it by printing its display
 * number, the window manager by creating a marker file.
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
std::string VirtualDisplay::start() {
  std::string error;
  // -displayfd 1 makes Xvfb pick a free display itself and write the number to its standard
  // output, so no fixed number can clash with another server.
  server_ =
      spawn_helper({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                   QProcessEnvironment::systemEnvironment(), support::Output::pipe, error);
  if (!server_) return "Xvfb could not be started: " + error;
  const std::optional<std::string> number =
      server_->read_line(std::chrono::milliseconds{start_timeout_ms});
  if (!number || number->empty()) return "Xvfb gave no display number";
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
  window_manager_ = spawn_helper({"openbox", "--sm-disable", "--startup", "touch " + started},
                                 environment, support::Output::discarded, error);
  if (!window_manager_) return "openbox could not be started: " + error;
  bool ended = false;
  const bool up = eventually(
      [&] {
        // Noted before the marker is checked, so a manager already found dead counts as ended even
        // if the file exists.
        ended = !window_manager_->running();
        return QFileInfo::exists(started) || ended;
      },
      start_timeout_ms);
  if (ended) {
    window_manager_.reset();
    return "openbox ended at start";
  }
  // After a timeout the process is still held, until stop() or another start().
  if (!up) return "openbox did not start in time";
  return "";
}

void WindowManager::stop() { window_manager_.reset(); }

}  // namespace desktop
