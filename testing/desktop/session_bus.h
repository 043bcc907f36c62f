#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <optional>
#include <string>

#include "testing/support/child_process.h"

namespace desktop {

// A private D-Bus session bus (dbus-daemon) for one test or one test program, so that nothing of
// the user's desktop answers and nothing the test does reaches it.
class SessionBus {
 public:
  ~SessionBus() { stop(); }

  // Starts the bus listening on a socket in `folder`; empty once it has printed its address,
  // else why it could not start.
  std::string start(const QString& folder);
  void stop();

  // The address clients connect to (DBUS_SESSION_BUS_ADDRESS); empty until started.
  const QString& address() const { return address_; }

 private:
  std::optional<support::ChildProcess> daemon_;
  QString address_;
};

// Whether `name` has an owner on the session bus of `environment`, asked with gdbus.
bool bus_name_has_owner(const QProcessEnvironment& environment, const QString& name);

}  // namespace desktop
