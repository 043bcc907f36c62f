/*
 * Launches the AT-SPI bus launcher as a child process and polls the session bus through gdbus
 * until its name is owned; failures come back as text, success as an empty string.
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
  std::string error;
  launcher_ = spawn_helper({bus_launcher, "--launch-immediately"}, environment,
                           support::Output::discarded, error);
  if (!launcher_) return "at-spi-bus-launcher did not start: " + error;
  // The launcher's exit also ends the wait, so an early death is reported without using up
  // start_timeout_ms.
  const bool bus_up = eventually(
      [&] { return bus_name_has_owner(environment, "org.a11y.Bus") || !launcher_->running(); },
      start_timeout_ms);
  if (!bus_up || !launcher_->running()) {
    return "at-spi-bus-launcher gave no accessibility bus";
  }
  return "";
}

void AccessibilityBus::stop() { launcher_.reset(); }

}  // namespace desktop
