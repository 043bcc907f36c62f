// The real program ended by a signal while it plays: SIGTERM, SIGINT and SIGHUP close the window
// as its close box does, so the device is stopped and closed (the MCI trace ends with the close)
// and the program exits normally. Play is pressed through the media-player interface on a private
// session bus, as a media key would.

#include <signal.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <chrono>
#include <optional>
#include <string>

#include "app/tests/player_run.h"
#include "testing/desktop/disc.h"
#include "testing/desktop/process.h"
#include "testing/desktop/session_bus.h"
#include "testing/support/case_name.h"
#include "testing/support/child_process.h"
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
    player_.reset();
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

  // The player, stopped when the test ends; its standard error stays the test's.
  void start_player(const QProcessEnvironment& environment) {
    std::string error;
    player_ = support::ChildProcess::spawn({CDPLAYER_PATH},
                                           {.environment = desktop::child_environment(environment),
                                            .output = support::Output::discarded,
                                            .grace_ms = std::chrono::milliseconds{wait_timeout_ms}},
                                           error);
    ASSERT_TRUE(player_) << error;
  }

  // Sends the case's signal and waits for the player to end: false when it goes on running.
  bool signal_and_wait() {
    if (::kill(player_->pid(), GetParam().number) != 0) return false;
    exit_status_ = player_->wait(std::chrono::milliseconds{wait_timeout_ms});
    return exit_status_.has_value();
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
  std::optional<support::ChildProcess> player_;
  std::optional<int> exit_status_;
};

TEST_P(ClosingSignal, WhilePlayingClosesTheDeviceAndExitsNormally) {
  ASSERT_NO_FATAL_FAILURE(start_player(environment()));
  // Play is offered once the player has looked at the disc: until then a press does nothing.
  const auto playing = [&] { return trace().contains(" mode -> 0 \"playing\""); };
  ASSERT_TRUE(eventually([&] { return press_play() && eventually(playing, play_seen_within_ms); },
                         start_timeout_ms))
      << trace().toStdString();

  ASSERT_TRUE(signal_and_wait()) << "the player went on running";
  EXPECT_EQ(player_->end_signal(), 0) << "killed by the signal";
  EXPECT_EQ(exit_status_, 0);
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
  ASSERT_NO_FATAL_FAILURE(start_player(with_notes));
  ASSERT_TRUE(eventually([&] { return trace().contains("open cdaudio"); }, start_timeout_ms))
      << trace().toStdString();

  ASSERT_TRUE(signal_and_wait()) << "the error box kept the player";
  EXPECT_EQ(player_->end_signal(), 0) << "killed by the signal";
}

INSTANTIATE_TEST_SUITE_P(Signals, ClosingSignal,
                         ::testing::Values(Signal{"Term", SIGTERM}, Signal{"Interrupt", SIGINT},
                                           Signal{"HangUp", SIGHUP}),
                         support::case_name);

}  // namespace
