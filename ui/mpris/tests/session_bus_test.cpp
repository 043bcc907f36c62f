// The real program on a private session bus, driven as media keys and desktop widgets drive it:
// method calls and property reads with gdbus, the device's commands read back from the MCI
// trace, and the end of the program through Quit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "testing/support/case_name.h"
#include "testing/support/child_process.h"
#include "testing/support/temp_folder.h"
#include "ui/mpris/tests/session_rig.h"

namespace ui::mpris::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Three tracks of 30 seconds.
class SessionBusTest : public SessionRig {
 protected:
  // Runs once before the first test of a suite, so its tests share one disc. NoBusTest inherits it
  // and, being a suite of its own, gets a new folder.
  static void SetUpTestSuite() {
    discs_ = std::make_unique<support::TempFolder>("mpris-discs");
    ASSERT_TRUE(discs_->ok());
    ASSERT_TRUE(make_disc(disc_path(), {"0:30", "0:30", "0:30"}));
  }

  static void TearDownTestSuite() { discs_.reset(); }

  // Reads discs_ without a check, so it may be called only between the suite's set-up and its
  // tear-down.
  static QString disc_path() { return QString::fromStdString(discs_->file("disc.cue")); }

  support::ChildProcess& start_player(const std::optional<QString>& bus_address) {
    return SessionRig::start_player(bus_address, {.device = disc_path()});
  }

 private:
  // Static because the suite's set-up runs before any fixture object exists.
  static inline std::unique_ptr<support::TempFolder> discs_;
};

TEST_F(SessionBusTest, MediaKeysDriveThePlayerAndQuitEndsIt) {
  start_bus();
  support::ChildProcess& player = start_player(bus_address_);
  ASSERT_TRUE(eventually([&] { return name_has_owner(player_name); }, start_timeout_ms));

  const ToolRun root =
      call(player_name, "org.freedesktop.DBus.Properties.GetAll", {root_interface});
  for (const char* expected :
       {"'Identity': <'CD Player'>", "'DesktopEntry': <'org.cdplayer.CDPlayer'>",
        "'CanQuit': <true>", "'CanRaise': <true>", "'HasTrackList': <false>",
        "'SupportedUriSchemes': <['file']>",
        "'SupportedMimeTypes': <['application/x-cue', 'application/x-cdrdao-toc']>"}) {
    EXPECT_THAT(root.out.toStdString(), HasSubstr(expected));
  }
  EXPECT_EQ(flag("CanSeek"), "true");
  EXPECT_EQ(flag("CanControl"), "true");

  // Watches the change signals from here on.
  support::ChildProcess& monitor =
      start_client({"gdbus", "monitor", "--session", "--dest", player_name}, "monitor.txt");
  QString signals_seen;
  auto read_monitor = [&] { signals_seen = read_file("monitor.txt"); };
  ASSERT_TRUE(eventually([&] {
    read_monitor();
    return signals_seen.contains("is owned by");
  }));

  // The first refresh: stopped at the start of track 1 of 3, each 30 seconds long.
  ASSERT_TRUE(eventually([&] { return track_number() == 1; }));
  EXPECT_EQ(status(), "'Stopped'");
  EXPECT_EQ(flag("CanGoPrevious"), "false");
  EXPECT_EQ(flag("CanGoNext"), "true");
  EXPECT_THAT(property(player_interface, "Metadata").toStdString(),
              HasSubstr("'mpris:length': <int64 30000000>"));
  EXPECT_THAT(property(player_interface, "Metadata").toStdString(),
              HasSubstr("'mpris:trackid': <objectpath '/org/cdplayer/Track/1'>"));

  std::size_t mark = commands().size();
  invoke(player_interface, "Play");
  EXPECT_TRUE(eventually([&] { return status() == "'Playing'"; }));
  EXPECT_TRUE(sent_since(mark, "play <ID>"));
  // Playing or not, the track can be played and paused.
  EXPECT_EQ(flag("CanPlay"), "true");
  EXPECT_EQ(flag("CanPause"), "true");
  // Paused needs a position inside the track.
  ASSERT_TRUE(eventually([&] { return position_us() > 0; }));

  mark = commands().size();
  invoke(player_interface, "Pause");
  EXPECT_TRUE(eventually([&] { return status() == "'Paused'"; }));
  EXPECT_TRUE(sent_since(mark, "pause <ID>"));

  // Pause does not resume a paused disc; PlayPause does, through the play button.
  mark = commands().size();
  invoke(player_interface, "Pause");
  invoke(player_interface, "PlayPause");
  EXPECT_TRUE(eventually([&] { return status() == "'Playing'"; }));
  EXPECT_TRUE(sent_since(mark, "play <ID>"));
  EXPECT_FALSE(sent_since(mark, "pause <ID>"));

  mark = commands().size();
  invoke(player_interface, "Next");
  EXPECT_TRUE(eventually([&] { return track_number() == 2; }));
  EXPECT_TRUE(sent_since(mark, "play <ID> from 02:00:00:00"));
  EXPECT_TRUE(eventually([&] { return flag("CanGoPrevious") == "true"; }));
  invoke(player_interface, "Next");
  EXPECT_TRUE(eventually([&] { return track_number() == 3; }));
  EXPECT_TRUE(eventually([&] { return flag("CanGoNext") == "false"; }));

  // On the last track Next does nothing, nor does a SetPosition that names another track, and
  // the player opens no address but a local file's (HandOverTest has those): only Previous
  // reaches the device.
  mark = commands().size();
  invoke(player_interface, "Next");
  for (const QStringList& no_effect : {QStringList{"SetPosition", "/org/cdplayer/Track/2", "0"}}) {
    const ToolRun run =
        call(player_name, player_interface + "." + no_effect.first(), no_effect.mid(1));
    EXPECT_EQ(run.out, "()") << run.err.toStdString();
  }
  const ToolRun remote =
      call(player_name, player_interface + ".OpenUri", {"http://example.org/disc.cue"});
  EXPECT_THAT(remote.err.toStdString(), ::testing::HasSubstr("InvalidArgs"));
  invoke(player_interface, "Previous");
  EXPECT_TRUE(eventually([&] { return track_number() == 2; }));
  EXPECT_TRUE(eventually([&] { return flag("CanGoNext") == "true"; }));
  const std::vector<std::string> stepped = commands_since(mark);
  EXPECT_EQ(std::count(stepped.begin(), stepped.end(), "status <ID> current Track"), 1);
  EXPECT_THAT(stepped, Contains("play <ID> from 02:00:00:00"));
  EXPECT_THAT(stepped, Not(Contains(::testing::StartsWith("seek "))));
  EXPECT_EQ(status(), "'Playing'");

  mark = commands().size();
  invoke(player_interface, "Stop");
  EXPECT_TRUE(eventually([&] { return status() == "'Stopped'"; }));
  EXPECT_TRUE(sent_since(mark, "stop <ID>"));
  EXPECT_EQ(position_us(), 0);
  EXPECT_EQ(track_number(), 2);

  ASSERT_NO_FATAL_FAILURE(quit_and_expect_closed(player));

  EXPECT_TRUE(eventually([&] {
    read_monitor();
    return signals_seen.contains("does not have an owner");
  }));
  monitor.terminate(std::chrono::milliseconds{wait_timeout_ms});
  // Each change went out once, with only what changed: starting to play leaves the track alone.
  const QStringList changes = signals_seen.split('\n').filter("PropertiesChanged");
  const QStringList playing = changes.filter("'PlaybackStatus': <'Playing'>");
  ASSERT_FALSE(playing.isEmpty()) << signals_seen.toStdString();
  EXPECT_THAT(playing.first().toStdString(), Not(HasSubstr("Metadata")));
  EXPECT_FALSE(changes.filter("'PlaybackStatus': <'Paused'>").isEmpty());
  EXPECT_FALSE(changes.filter("'xesam:trackNumber': <3>").isEmpty());
}

TEST_F(SessionBusTest, ASecondPlayerTakesANameOfItsOwn) {
  start_bus();
  support::ChildProcess& first = start_player(bus_address_);
  ASSERT_TRUE(eventually([&] { return name_has_owner(player_name); }, start_timeout_ms));
  support::ChildProcess& second = start_player(bus_address_);
  const QString second_name = player_name + ".instance" + QString::number(second.pid());
  ASSERT_TRUE(eventually([&] { return name_has_owner(second_name); }, start_timeout_ms));

  for (const QString& name : {second_name, player_name}) {
    const ToolRun run = call(name, root_interface + ".Quit");
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  }
  for (support::ChildProcess* player : {&first, &second}) {
    const std::optional<int> status = player->wait(std::chrono::milliseconds{wait_timeout_ms});
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status, 0) << said(*player);
  }
}

struct NoBusCase {
  std::string name;
  // Only whether it holds a value counts. The test puts in a path from its own folder, which is
  // not known when the table is built.
  std::optional<QString> bus_address;
};

// googletest finds this by argument type and prints the row's name in failure output.
void PrintTo(const NoBusCase& row, std::ostream* out) { *out << row.name; }

// SessionBusTest is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class NoBusTest : public SessionBusTest, public ::testing::WithParamInterface<NoBusCase> {};

TEST_P(NoBusTest, ThePlayerRunsAsBeforeAndSaysNothing) {
  support::ChildProcess& player = start_player(
      GetParam().bus_address.has_value() ? std::optional<QString>(path("no-bus")) : std::nullopt);
  // Loaded and refreshing: the second status round has begun.
  ASSERT_TRUE(eventually(
      [&] {
        const std::vector<std::string> sent = commands();
        return std::count(sent.begin(), sent.end(), "status <ID> mode") >= 2;
      },
      start_timeout_ms));
  EXPECT_TRUE(player.running());
  ASSERT_EQ(::kill(player.pid(), SIGTERM), 0);
  ASSERT_TRUE(player.wait(std::chrono::milliseconds{wait_timeout_ms}).has_value());
  // Other parts may have their say; nothing about a bus.
  const QString said = QString::fromStdString(this->said(player));
  static const QRegularExpression bus_words("d-?bus|session bus",
                                            QRegularExpression::CaseInsensitiveOption);
  EXPECT_FALSE(said.contains(bus_words)) << said.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Buses, NoBusTest,
                         ::testing::ValuesIn(std::vector<NoBusCase>{
                             {"NoAddress", std::nullopt},
                             {"NothingListening", QString()},
                         }),
                         support::case_name);

}  // namespace
}  // namespace ui::mpris::testing
