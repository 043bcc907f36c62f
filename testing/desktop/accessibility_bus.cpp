/*
 * Runs at-spi-bus-launcher as a child process and reports it ready once org.a11y.Bus has an owner
 * on the session bus of the given environment. Failures come back as text, success as an empty
 * string.
 */
#include "testing/desktop/accessibility_bus.h"

#include <QFile>

#include "testing/desktop/process.h"
#include "testing/desktop/session_bus.h"

namespace desktop {
namespace {

constexpr const char* bus_launcher = "/usr/libexec/at-spi-bus-launcher";

}  // namespace

std::string AccessibilityBus::start(const QProcessEnvironment& environment) {
  if (!QFile::exists(bus_launcher)) return std::string(bus_launcher) + " is not installed";
  launcher_.setProcessEnvironment(environment);
  launcher_.setStandardOutputFile(QProcess::nullDevice());
  launcher_.setStandardErrorFile(QProcess::nullDevice());
  launcher_.start(bus_launcher, {"--launch-immediately"});
  if (!launcher_.waitForStarted(start_timeout_ms)) return "at-spi-bus-launcher did not start";
  // The wait also stops when the launcher dies, so an early exit does not use up the full 60
  // seconds. bus_up is true in that case too, hence the second has_ended check below.
  const bool bus_up = eventually(
      [&] { return bus_name_has_owner(environment, "org.a11y.Bus") || has_ended(launcher_); },
      start_timeout_ms);
  if (!bus_up || has_ended(launcher_)) {
    return "at-spi-bus-launcher gave no accessibility bus";
  }
  return "";
}

void AccessibilityBus::stop() { stop_process(launcher_); }

}  // namespace desktop
