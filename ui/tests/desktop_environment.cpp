// One QApplication for the whole test program on a virtual X display (Xvfb, depth 24) with a
// window manager (openbox), as users run the player. When either cannot start, the application
// is not made and desktop_skip_reason() says why.

#include "ui/tests/desktop_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcessEnvironment>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "testing/desktop/application.h"
#include "testing/desktop/virtual_display.h"
#include "testing/support/temp_folder.h"

// On X, Qt's platform integration talks to the desktop bus; libdbus keeps the read buffer of that
// connection to the end of the process. The leak checker of the address sanitizer build is told so
// (the hook is only called when the checker is linked in).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
// Qt's X platform reads the display on a thread of its own, and the library is not built for the
// thread sanitizer: its accesses are left out, as for the other Qt programs under test.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }

namespace ui::testing {
namespace {

std::string skip_reason_text;

class DesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    skip_reason_text = start();
    if (!skip_reason_text.empty()) {
      std::printf("Skipping the tests under a window manager: %s\n", skip_reason_text.c_str());
      return;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    application_.make();
    QApplication::setQuitOnLastWindowClosed(false);
  }

  void TearDown() override {
    application_.destroy();
    window_manager_.stop();
    display_.stop();
    folder_.reset();
  }

 private:
  // Starts the server and the window manager, and puts this program on that display; an empty
  // text on success, else the reason.
  std::string start() {
    folder_ = std::make_unique<support::TempFolder>("ui-desktop");
    if (!folder_->ok()) return "no temporary folder";
    if (std::string failure = display_.start(); !failure.empty()) return failure;
    setenv("DISPLAY", display_.name().toLocal8Bit().constData(), 1);
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
      setenv("XDG_RUNTIME_DIR", folder_->path().c_str(), 1);
    }
    return window_manager_.start(QProcessEnvironment::systemEnvironment(),
                                 QString::fromStdString(folder_->path().string()));
  }

  desktop::VirtualDisplay display_;
  desktop::WindowManager window_manager_;
  std::unique_ptr<support::TempFolder> folder_;
  desktop::ApplicationObject<QApplication> application_{"ui_desktop_tests"};
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

}  // namespace

const std::string& desktop_skip_reason() { return skip_reason_text; }

}  // namespace ui::testing
