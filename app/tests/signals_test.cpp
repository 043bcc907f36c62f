// The real program ended by a signal while it plays: SIGTERM, SIGINT and SIGHUP close the window
// as its close box does, so the device is stopped and closed (the MCI trace ends with the close)
// and the program exits normally. Play is pressed through the media-player interface on a private
// session bus, as a media key would.

#include <signal.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <string>

#include "app/tests/player_run.h"
#include "testing/desktop/disc.h"
#include "testing/desktop/process.h"
#include "testing/desktop/session_bus.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace {

using desktop::eventually;
using desktop::start_timeout_ms;
using desktop::wait_timeout_ms;

// How long a press of Play that was taken may take to show in the trace: two refreshes.
constexpr int play_seen_within_ms = 1000;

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
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(desktop::make_disc(disc(), {"0:30", "0:30"}));
    const std::string bus_error = bus_.start(folder());
    ASSERT_EQ(bus_error, "");
  }
  void TearDown() override {
    desktop::stop_process(player_);
    bus_.stop();
  }

  QString folder() const { return QString::fromStdString(folder_.path().string()); }
  QString path(const std::string& name) const { return QString::fromStdString(folder_.file(name)); }
  QString disc() const { return path("disc.cue"); }
  QString trace_path() const { return path("trace.log"); }
  QString trace() const { return app::testing::read_text(trace_path()); }

  QProcessEnvironment environment() const {
    QProcessEnvironment environment = app::testing::player_environment(folder(), trace_path());
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus_.address());
    environment.insert("MCI_CDAUDIO_DEVICE", disc());
    return environment;
  }

  bool press_play() {
    return desktop::run_tool(
               "gdbus",
               {"call", "--session", "--dest", "org.mpris.MediaPlayer2.cdplayer", "--object-path",
                "/org/mpris/MediaPlayer2", "--method", "org.mpris.MediaPlayer2.Player.Play"},
               environment())
               .exit_code == 0;
  }

  support::TempFolder folder_{"app-signals"};
  desktop::SessionBus bus_;
  QProcess player_;
};

TEST_P(ClosingSignal, WhilePlayingClosesTheDeviceAndExitsNormally) {
  player_.setProcessEnvironment(environment());
  player_.start(CDPLAYER_PATH, {});
  ASSERT_TRUE(player_.waitForStarted(start_timeout_ms));
  // Play is offered once the player has looked at the disc: until then a press does nothing.
  const auto playing = [&] { return trace().contains(" mode -> 0 \"playing\""); };
  ASSERT_TRUE(eventually([&] { return press_play() && eventually(playing, play_seen_within_ms); },
                         start_timeout_ms))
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

// The open fails on a file that is no disc image, and the window waits on its error box: the
// signal dismisses the box, and the window ends as after it.
TEST_P(ClosingSignal, WhileAnErrorBoxWaitsEndsTheProgram) {
  const QString notes = path("notes.txt");
  QFile file(notes);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("not a disc\n") > 0);
  file.close();
  QProcessEnvironment with_notes = environment();
  with_notes.insert("MCI_CDAUDIO_DEVICE", notes);
  player_.setProcessEnvironment(with_notes);
  player_.start(CDPLAYER_PATH, {});
  ASSERT_TRUE(player_.waitForStarted(start_timeout_ms));
  ASSERT_TRUE(eventually([&] { return trace().contains("open cdaudio"); }, start_timeout_ms))
      << trace().toStdString();

  ASSERT_EQ(::kill(static_cast<pid_t>(player_.processId()), GetParam().number), 0);
  ASSERT_TRUE(player_.waitForFinished(wait_timeout_ms)) << "the error box kept the player";
  EXPECT_EQ(player_.exitStatus(), QProcess::NormalExit) << "killed by the signal";
}

INSTANTIATE_TEST_SUITE_P(Signals, ClosingSignal,
                         ::testing::Values(Signal{"Term", SIGTERM}, Signal{"Interrupt", SIGINT},
                                           Signal{"HangUp", SIGHUP}),
                         support::case_name);

}  // namespace
