#include "testing/desktop/virtual_display.h"

#include <QFileInfo>
#include <optional>

#include "testing/desktop/process.h"

namespace desktop {

std::string VirtualDisplay::start() {
  const std::optional<QString> number = start_for_first_line(
      server_, "Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
  if (!number) return "Xvfb could not be started";
  name_ = ":" + *number;
  return "";
}

void VirtualDisplay::stop() {
  stop_process(server_);
  name_.clear();
}

std::string WindowManager::start(const QProcessEnvironment& environment, const QString& folder) {
  // openbox runs its startup command once it manages the screen.
  const QString started = folder + "/window-manager-started";
  window_manager_.setProcessEnvironment(environment);
  window_manager_.setStandardOutputFile(QProcess::nullDevice());
  window_manager_.setStandardErrorFile(QProcess::nullDevice());
  window_manager_.start("openbox", {"--sm-disable", "--startup", "touch " + started});
  if (!window_manager_.waitForStarted(start_timeout_ms)) return "openbox could not be started";
  const bool up = eventually(
      [&] { return QFileInfo::exists(started) || has_ended(window_manager_); }, start_timeout_ms);
  if (has_ended(window_manager_)) return "openbox ended at start";
  if (!up) return "openbox did not start in time";
  return "";
}

void WindowManager::stop() { stop_process(window_manager_); }

}  // namespace desktop
