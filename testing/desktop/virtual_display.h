#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <optional>
#include <string>

#include "testing/support/child_process.h"

namespace desktop {

// A virtual X display (Xvfb, one 1024x768 screen at depth 24, no TCP) on the first free display
// number, which the server picks itself (-displayfd) so that tests running side by side never
// meet on one display. The server and the window manager are not QProcess children, so that a test
// program may put its own QApplication on the display: in the thread sanitizer build, QProcess
// children started before the application left the main thread's locks unseen by the sanitizer.
class VirtualDisplay {
 public:
  ~VirtualDisplay() { stop(); }

  // Empty once the server has said its display number, else why not.
  std::string start();
  void stop();

  // The display as DISPLAY names it (":1"); empty until started.
  const QString& name() const { return name_; }

 private:
  std::optional<support::ChildProcess> server_;
  QString name_;
};

// A window manager (openbox) managing a display, as users have one: windows are mapped, framed
// and given the focus by it.
class WindowManager {
 public:
  ~WindowManager() { stop(); }

  // Starts it on the display that DISPLAY in `environment` names; empty once it manages the
  // screen, else why not. It leaves a mark in `folder` when it has started.
  std::string start(const QProcessEnvironment& environment, const QString& folder);
  void stop();

 private:
  std::optional<support::ChildProcess> window_manager_;
};

}  // namespace desktop
