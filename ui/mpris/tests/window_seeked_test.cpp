// The real window (the Qt form over the MCI runtime on a disc image) offered on a private session
// bus, its hold buttons pressed with the mouse as a user does, and the bus watched with
// `gdbus monitor`: Seeked "Indicates that the track position has changed in a way that is
// inconsistant with the current playing state", so holding fast-forward or rewind sends it, and
// playing on does not.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "testing/desktop/application.h"
#include "testing/desktop/disc.h"
#include "testing/desktop/process.h"
#include "testing/desktop/session_bus.h"
#include "testing/support/child_process.h"
#include "testing/support/temp_folder.h"
#include "ui/frm_cd_player.h"
#include "ui/mpris/service.h"
#include "ui/qt/qt_form.h"

// QtDBus runs the connection on a thread of its own, synchronised inside Qt and libdbus, which
// are not built for the thread sanitizer: their accesses are left out, as for the other Qt
// programs under test.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }

namespace ui::mpris::testing {
namespace {

using ::testing::Each;
using ::testing::Ge;
using ::testing::IsEmpty;

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(
    new desktop::OffscreenApplicationEnvironment<QApplication>("ui_mpris_window_tests"));

constexpr int hold_ms = 250;

class WindowSeekedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    const QString folder = QString::fromStdString(folder_.path().string());
    const std::string failure = bus_.start(folder);
    ASSERT_TRUE(failure.empty()) << failure;
    const QString disc = folder + "/disc.cue";
    ASSERT_TRUE(desktop::make_disc(disc, {"1:00", "1:00"}));
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toLocal8Bit().constData(), 1);
    setenv("MCI_CDAUDIO_DEVICE", disc.toLocal8Bit().constData(), 1);
    setenv("MCI_CDAUDIO_OUTPUT", "none", 1);
  }

  void TearDown() override {
    monitor_.reset();
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    bus_.stop();
  }

  // Runs the window with the service on the bus; `script` runs once the drive is open, with the
  // event loop turning beneath it while it waits, and the window closes after it.
  void run_window(const std::function<void(qt::QtForm&, frmCDPlayer&)>& script) {
    qt::QtForm form;
    frmCDPlayer window(form, [] { return cdaudio::MciCDPlayer::Create(mci::platform_services()); });
    std::unique_ptr<Service> service = Service::start(form, window);
    ASSERT_TRUE(service);
    bool ran = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (ran || form.unloaded() || !window.state().Player) return;
      ran = true;
      script(form, window);
      form.unload();
    });
    check.start(10);
    form.run();
    EXPECT_TRUE(ran);
  }

  void watch_signals() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus_.address());
    std::string error;
    monitor_ = support::ChildProcess::spawn(
        {"gdbus", "monitor", "--session", "--dest", Service::bus_name},
        {.environment = desktop::child_environment(environment),
         .output = support::Output::file,
         .output_file = monitor_file(),
         .errors = support::Errors::discarded,
         .grace_ms = std::chrono::milliseconds{desktop::wait_timeout_ms}},
        error);
    ASSERT_TRUE(monitor_) << error;
    ASSERT_TRUE(wait_for([&] { return seen_.contains("is owned by"); }));
  }

  // Waits with the event loop turning, reading the monitor, until `condition` holds.
  bool wait_for(const std::function<bool()>& condition, int timeout_ms = desktop::wait_timeout_ms) {
    return QTest::qWaitFor(
        [&] {
          QFile file(QString::fromStdString(monitor_file()));
          if (file.open(QIODevice::ReadOnly)) seen_ = QString::fromUtf8(file.readAll());
          return condition();
        },
        timeout_ms);
  }

  // The positions of the Seeked signals seen so far, in microseconds.
  std::vector<long long> seeked() const {
    static const QRegularExpression signal("Player\\.Seeked \\(int64 (-?\\d+),\\)");
    std::vector<long long> positions;
    for (auto match = signal.globalMatch(seen_); match.hasNext();) {
      positions.push_back(match.next().captured(1).toLongLong());
    }
    return positions;
  }

  // Holds `button` down for `hold_ms`, with the event loop turning meanwhile.
  static void hold(qt::QtForm& form, toolkit::ButtonName button) {
    QWidget* widget = &form.push_button(button);
    QTest::mousePress(widget, Qt::LeftButton);
    QTest::qWait(hold_ms);
    QTest::mouseRelease(widget, Qt::LeftButton);
  }

  std::string monitor_file() const { return folder_.file("monitor.txt"); }

  support::TempFolder folder_{"mpris-window"};
  desktop::SessionBus bus_;
  std::optional<support::ChildProcess> monitor_;
  QString seen_;
};

TEST_F(WindowSeekedTest, HoldingFastForwardOrRewindSendsSeeked) {
  run_window([&](qt::QtForm& form, frmCDPlayer& window) {
    ASSERT_NO_FATAL_FAILURE(watch_signals());
    form.button(toolkit::ButtonName::cmdPlay).click();
    ASSERT_TRUE(wait_for([&] { return window.state().CurrentState == "playing"; }));
    // Playing on for a while moves the position with the clock: no Seeked.
    QTest::qWait(1500);
    wait_for([] { return true; });
    EXPECT_THAT(seeked(), IsEmpty()) << seen_.toStdString();

    // A step of 3 s at once, then one every 100 ms while held: some 9 s forward.
    hold(form, toolkit::ButtonName::cmdFF);
    // Each step is one: the first 3 s past where the disc played to.
    ASSERT_TRUE(wait_for([&] { return !seeked().empty() && seeked().back() >= 7'000'000; }))
        << seen_.toStdString();
    EXPECT_THAT(seeked(), Each(Ge(3'000'000)));
    const std::size_t after_forward = seeked().size();
    const long long forward_us = seeked().back();

    hold(form, toolkit::ButtonName::cmdRW);
    ASSERT_TRUE(wait_for([&] { return seeked().size() > after_forward; })) << seen_.toStdString();
    EXPECT_LT(seeked().back(), forward_us - 4'000'000);
    EXPECT_EQ(window.state().CurrentState, "playing");
  });
}

}  // namespace
}  // namespace ui::mpris::testing
