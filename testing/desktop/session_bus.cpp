/*
 * Runs a dbus-daemon as a child and takes the address it prints both as the sign that it is up and
 * as what clients connect to.
 */
#include "testing/desktop/session_bus.h"

#include <chrono>
#include <optional>

#include "testing/desktop/process.h"

namespace desktop {

std::string SessionBus::start(const QString& folder) {
  std::string error;
  // With --nofork the daemon stays the very process that daemon_ holds, so resetting daemon_ ends
  // the bus.
  daemon_ = spawn_helper({"dbus-daemon", "--session", "--nofork", "--print-address=1",
                          "--address=unix:path=" + folder + "/bus"},
                         QProcessEnvironment::systemEnvironment(), support::Output::pipe, error);
  if (!daemon_) return "dbus-daemon could not be started: " + error;
  const std::optional<std::string> address =
      daemon_->read_line(std::chrono::milliseconds{start_timeout_ms});
  if (!address || address->empty()) return "dbus-daemon gave no address";
  address_ = QString::fromStdString(*address).trimmed();
  return "";
}

void SessionBus::stop() {
  daemon_.reset();
  address_.clear();
}

bool bus_name_has_owner(const QProcessEnvironment& environment, const QString& name) {
  const ToolRun run =
      run_tool("gdbus",
               {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name},
               environment);
  // gdbus prints the boolean reply as a tuple. A call that fails or times out prints something
  // else and counts as "no owner", so pollers simply ask again.
  return run.out == "(true,)";
}

}  // namespace desktop
