/*
 * Runs a private dbus-daemon whose printed address becomes the address clients use, and asks a
 * session bus through gdbus whether a name is owned.
 */
#include "testing/desktop/session_bus.h"

#include <optional>

#include "testing/desktop/process.h"

namespace desktop {

std::string SessionBus::start(const QString& folder) {
  // With --nofork the daemon stays the very process that daemon_ holds, so stop() can end it;
  // --print-address=1 sends the address to the standard output being read here.
  const std::optional<QString> address = start_for_first_line(
      daemon_, "dbus-daemon",
      {"--session", "--nofork", "--print-address=1", "--address=unix:path=" + folder + "/bus"});
  if (!address) return "dbus-daemon could not be started";
  address_ = *address;
  return "";
}

void SessionBus::stop() {
  stop_process(daemon_);
  address_.clear();
}

bool bus_name_has_owner(const QProcessEnvironment& environment, const QString& name) {
  const ToolRun run =
      run_tool("gdbus",
               {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name},
               environment);
  // gdbus prints the reply as a tuple. Any other output, including none after a failed call,
  // counts as no owner.
  return run.out == "(true,)";
}

}  // namespace desktop
