#pragma once

#include <QProcessEnvironment>
#include <optional>
#include <string>

#include "testing/support/child_process.h"

namespace desktop {

// The accessibility bus of AT-SPI (at-spi-bus-launcher) on a given session bus: the bus on which
// applications and screen readers meet.
class AccessibilityBus {
 public:
  ~AccessibilityBus() { stop(); }

  // Starts the launcher in `environment`, whose DBUS_SESSION_BUS_ADDRESS names the session bus;
  // empty once the launcher owns org.a11y.Bus there, else why not.
  std::string start(const QProcessEnvironment& environment);
  void stop();

 private:
  std::optional<support::ChildProcess> launcher_;
};

}  // namespace desktop
