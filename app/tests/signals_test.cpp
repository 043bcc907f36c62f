// The real program ended by a signal while it plays: SIGTERM, SIGINT and SIGHUP close the window
// as its close box does, so the device is stopped and closed (the MCI trace ends with the close)
// and the program exits normally. Play is pressed through the media-player interface on a private
// session bus, as a media key would.

#include <signal.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int start_timeout_ms = 60'000;  // sanitizer builds start slowly
constexpr int wait_timeout_ms = 30'000;
constexpr int poll_interval_ms = 50;

class CoreApplication : public ::testing::Environment {
 public:
  void SetUp() override { application_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "app_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> application_;
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new CoreApplication);

bool eventually(const std::function<bool()>& condition, int timeout_ms = wait_timeout_ms) {
  QDeadlineTimer deadline(timeout_ms);
  for (;;) {
    if (condition()) return true;
    if (deadline.hasExpired()) return false;
    QThread::msleep(poll_interval_ms);
  }
}

void stop_process(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.kill();
  process.waitForFinished(wait_timeout_ms);
}

struct Signal {
  std::string name;
  int number;
};

class ClosingSignal : public ::testing::TestWithParam<Signal> {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty() ||
        QStandardPaths::findExecutable("gdbus").isEmpty()) {
      GTEST_SKIP() << "needs dbus-daemon and gdbus to press Play";
    }
    ASSERT_TRUE(folder_.isValid());
    QProcess mkdisc;
    mkdisc.start(MKDISC_PATH, {"--pattern", "silence", disc(), "0:30", "0:30"});
    ASSERT_TRUE(mkdisc.waitForFinished(start_timeout_ms));
    ASSERT_EQ(mkdisc.exitCode(), 0);

    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                               "--address=unix:path=" + folder_.filePath("bus")});
    ASSERT_TRUE(bus_.waitForStarted(start_timeout_ms));
    QString output;
    ASSERT_TRUE(eventually(
        [&] {
          bus_.waitForReadyRead(poll_interval_ms);
          output += QString::fromUtf8(bus_.readAllStandardOutput());
          return output.contains('\n');
        },
        start_timeout_ms));
    bus_address_ = output.section('\n', 0, 0).trimmed();
  }
  void TearDown() override {
    stop_process(player_);
    stop_process(bus_);
  }

  QString disc() const { return folder_.filePath("disc.cue"); }
  QString trace_path() const { return folder_.filePath("trace.log"); }
  QString trace() const {
    QFile file(trace_path());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus_address_);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", folder_.path());
    environment.insert("MCI_CDAUDIO_OUTPUT", "none");
    environment.insert("MCI_CDAUDIO_DEVICE", disc());
    environment.insert("MCI_TRACE", trace_path());
    const QString tsan_options = environment.value("TSAN_OPTIONS");
    environment.insert("TSAN_OPTIONS", tsan_options + (tsan_options.isEmpty() ? "" : " ") +
                                           "ignore_noninstrumented_modules=1");
    return environment;
  }

  bool press_play() {
    QProcess gdbus;
    gdbus.setProcessEnvironment(environment());
    gdbus.start("gdbus",
                {"call", "--session", "--dest", "org.mpris.MediaPlayer2.cdplayer", "--object-path",
                 "/org/mpris/MediaPlayer2", "--method", "org.mpris.MediaPlayer2.Player.Play"});
    return gdbus.waitForFinished(wait_timeout_ms) && gdbus.exitStatus() == QProcess::NormalExit &&
           gdbus.exitCode() == 0;
  }

  QTemporaryDir folder_;
  QProcess bus_;
  QString bus_address_;
  QProcess player_;
};

TEST_P(ClosingSignal, WhilePlayingClosesTheDeviceAndExitsNormally) {
  player_.setProcessEnvironment(environment());
  player_.start(CDPLAYER_PATH, {});
  ASSERT_TRUE(player_.waitForStarted(start_timeout_ms));
  ASSERT_TRUE(eventually([&] { return press_play(); }, start_timeout_ms));
  ASSERT_TRUE(eventually([&] { return trace().contains(" mode -> 0 \"playing\""); }))
      << trace().toStdString();

  ASSERT_EQ(::kill(static_cast<pid_t>(player_.processId()), GetParam().number), 0);
  ASSERT_TRUE(player_.waitForFinished(wait_timeout_ms)) << "the player went on running";
  EXPECT_EQ(player_.exitStatus(), QProcess::NormalExit) << "killed by the signal";
  EXPECT_EQ(player_.exitCode(), 0);
  const QStringList lines = trace().split('\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.back().startsWith("close ")) << lines.back().toStdString();
  EXPECT_TRUE(trace().contains("stop ")) << "the disc was not stopped";
}

INSTANTIATE_TEST_SUITE_P(Signals, ClosingSignal,
                         ::testing::Values(Signal{"Term", SIGTERM}, Signal{"Interrupt", SIGINT},
                                           Signal{"HangUp", SIGHUP}),
                         [](const ::testing::TestParamInfo<Signal>& info) {
                           return info.param.name;
                         });

}  // namespace
