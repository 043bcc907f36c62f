// A disc image opened while a player runs goes into that player: the second `cdplayer FILE`
// hands it over the session bus and ends, and OpenUri takes file: URIs of images. The real
// program on a virtual X display under a window manager, with a private session bus; what the
// device did is read back from the MCI trace.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "testing/desktop/virtual_display.h"
#include "testing/support/child_process.h"
#include "ui/mpris/tests/session_rig.h"

namespace ui::mpris::testing {
namespace {

using ::testing::HasSubstr;

class HandOverTest : public SessionRig {
 protected:
  void SetUp() override {
    SessionRig::SetUp();
    if (std::string failure = display_.start(); !failure.empty()) GTEST_SKIP() << failure;
    QProcessEnvironment on_display = environment(std::nullopt);
    on_display.insert("DISPLAY", display_.name());
    if (std::string failure = window_manager_.start(on_display, folder()); !failure.empty())
      GTEST_SKIP() << failure;
    ASSERT_NO_FATAL_FAILURE(start_bus());
    extra_.insert("DISPLAY", display_.name());
    extra_.insert("QT_QPA_PLATFORM", "xcb");
    ASSERT_TRUE(make_disc(path("first.cue"), {"0:20", "0:10", "0:05"}));
    ASSERT_TRUE(make_disc(path("second.cue"), {"0:30", "0:30"}));
  }
  void TearDown() override {
    SessionRig::TearDown();
    window_manager_.stop();
    display_.stop();
  }

  // The player on first.cue, once it is on the bus and shows the disc.
  support::ChildProcess& start_first() {
    support::ChildProcess& player =
        start_player(bus_address_, {.device = path("first.cue"), .extra = extra_});
    EXPECT_TRUE(eventually([&] { return name_has_owner(player_name); }, start_timeout_ms));
    EXPECT_TRUE(eventually([&] { return traced("number of tracks -> 0 \"3\""); }));
    return player;
  }

  // Whether a line of the MCI trace holds `text`.
  bool traced(const std::string& text) const {
    QFile file(trace_path());
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(text.c_str());
  }
  // The number of tracks the player read last.
  std::string tracks_read_last() const { return last_reply("number of tracks"); }
  // The last successful reply to "status <ID> `item`".
  std::string last_reply(const std::string& item) const {
    QFile file(trace_path());
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray trace = file.readAll();
    const QByteArray item_reply = QByteArray::fromStdString(" " + item + " -> 0 \"");
    const qsizetype at = trace.lastIndexOf(item_reply);
    if (at < 0) return {};
    const qsizetype start = at + item_reply.size();
    return trace.mid(start, trace.indexOf('"', start) - start).toStdString();
  }

  // The trace's last lines without the refreshes' status requests, for a failure's message.
  std::string trace_tail() const {
    QFile file(trace_path());
    if (!file.open(QIODevice::ReadOnly)) return {};
    std::string tail;
    QByteArray last;
    for (const QByteArray& line : file.readAll().split('\n')) {
      // A refresh that changes nothing repeats the same three lines.
      if (line == last) continue;
      tail += line.toStdString() + "\n";
      last = line;
    }
    return tail.size() > 3000 ? tail.substr(tail.size() - 3000) : tail;
  }

  static QString uri_of(const QString& file) {
    return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
  }

  // The second program's run, with `arguments`, to its end.
  ToolRun second_program(const QStringList& arguments) {
    QProcessEnvironment on_display = environment(bus_address_);
    on_display.insert(extra_);
    on_display.remove("MCI_TRACE");
    return run_tool(CDPLAYER_PATH, arguments, on_display);
  }

  desktop::VirtualDisplay display_;
  desktop::WindowManager window_manager_;
  QProcessEnvironment extra_;
};

TEST_F(HandOverTest, ASecondProgramHandsItsImageToTheRunningPlayerAndEnds) {
  support::ChildProcess& player = start_first();
  EXPECT_EQ(property(root_interface, "SupportedUriSchemes"), "['file']");
  EXPECT_THAT(property(root_interface, "SupportedMimeTypes").toStdString(),
              HasSubstr("'application/x-cue'"));

  const ToolRun second = second_program({path("second.cue")});
  EXPECT_EQ(second.exit_code, 0) << second.err.toStdString();
  ASSERT_TRUE(eventually([&] { return tracks_read_last() == "2"; }));
  EXPECT_TRUE(traced("load disc_changer_1 \"" + path("second.cue").toStdString() + "\" -> 0"));
  // Opened as OpenUri opens it: the new disc plays.
  EXPECT_TRUE(eventually([&] { return last_reply("mode") == "playing"; })) << trace_tail();
  // The first player goes on with the new disc; no second one came up.
  EXPECT_TRUE(player.running());
  EXPECT_TRUE(name_has_owner(player_name));
  EXPECT_EQ(track_number(), 1);
  EXPECT_EQ(flag("CanGoNext"), "true");
  quit_and_expect_closed(player);
}

TEST_F(HandOverTest, OpenUriPutsAnImageIntoTheRunningPlayer) {
  support::ChildProcess& player = start_first();
  const ToolRun open =
      call(player_name, player_interface + ".OpenUri", {uri_of(path("second.cue"))});
  EXPECT_EQ(open.exit_code, 0) << open.err.toStdString();
  EXPECT_EQ(open.out, "()");
  ASSERT_TRUE(eventually([&] { return tracks_read_last() == "2"; }));
  // "If the playback is stopped, starts playing": the new disc comes in stopped, and plays.
  EXPECT_TRUE(eventually([&] { return last_reply("mode") == "playing"; })) << trace_tail();
  // The same machine named as localhost, percent-encoded: back to the first disc.
  const QString first = "file://localhost" + QUrl::toPercentEncoding(path("first.cue"), "/");
  const ToolRun again = call(player_name, player_interface + ".OpenUri", {first});
  EXPECT_EQ(again.exit_code, 0) << again.err.toStdString();
  ASSERT_TRUE(eventually([&] { return tracks_read_last() == "3"; })) << trace_tail();
  ASSERT_TRUE(eventually([&] { return flag("CanPlay") == "true"; }));
  quit_and_expect_closed(player);
}

TEST_F(HandOverTest, OpenUriOfAnythingButALocalFileIsRefused) {
  support::ChildProcess& player = start_first();
  for (const QString& uri :
       {QString("http://example.org/disc.cue"), QString("file://elsewhere/disc.cue"),
        QString("not a uri at all"), uri_of(path("first.cue")) + "?query"}) {
    const ToolRun open = call(player_name, player_interface + ".OpenUri", {uri});
    EXPECT_NE(open.exit_code, 0) << uri.toStdString();
    EXPECT_THAT(open.err.toStdString(), HasSubstr("InvalidArgs")) << uri.toStdString();
  }
  EXPECT_FALSE(traced("load "));
  quit_and_expect_closed(player);
}

TEST_F(HandOverTest, AFileThatIsNoImageIsRefusedAndTheDiscStays) {
  support::ChildProcess& player = start_first();
  const QString notes = path("notes.txt");
  std::ofstream(notes.toStdString()) << "nothing to hear\n";
  const ToolRun open = call(player_name, player_interface + ".OpenUri", {uri_of(notes)});
  EXPECT_EQ(open.exit_code, 0) << open.err.toStdString();
  // The device refuses it (MCIERR_INVALID_FILE) with its reason; the window's box is up.
  ASSERT_TRUE(eventually(
      [&] { return traced("load disc_changer_1 \"" + notes.toStdString() + "\" -> 296"); }));
  EXPECT_FALSE(traced("door open"));
  // Refreshes go on under the box, on the same disc.
  const std::size_t mark = commands().size();
  ASSERT_TRUE(eventually([&] { return commands().size() > mark + 3; }));
  EXPECT_EQ(last_reply("mode"), "stopped");
  EXPECT_EQ(tracks_read_last(), "3");
  EXPECT_TRUE(player.running());
  player.terminate(std::chrono::milliseconds{wait_timeout_ms});
}

TEST_F(HandOverTest, ASecondProgramOnABrokenImageEndsAndTheRunningPlayerKeepsItsDisc) {
  support::ChildProcess& player = start_first();
  const QString broken = path("broken.cue");
  std::ofstream(broken.toStdString()) << "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n";
  const ToolRun second = second_program({broken});
  EXPECT_EQ(second.exit_code, 0) << second.err.toStdString();
  // The running player refuses it with its reason, in its box; the disc stays in.
  ASSERT_TRUE(eventually([&] {
    return traced("load disc_changer_1 \"" + broken.toStdString() + "\" -> 296");
  })) << trace_tail();
  EXPECT_TRUE(traced("gone.bin"));
  const std::size_t mark = commands().size();
  ASSERT_TRUE(eventually([&] { return commands().size() > mark + 3; }));
  EXPECT_FALSE(traced("door open"));
  EXPECT_EQ(last_reply("mode"), "stopped");
  EXPECT_EQ(tracks_read_last(), "3");
  player.terminate(std::chrono::milliseconds{wait_timeout_ms});
}

// A drive keeps its own tray: its player takes no files, and a second program on an image shows
// a window of its own.
TEST_F(HandOverTest, APlayerOfACdDriveTakesNoFiles) {
  support::ChildProcess& player =
      start_player(bus_address_, {.device = "/dev/sr0",
                                  .wrapper = {VIRTUAL_DRIVE_PATH, path("first.cue"), "--"},
                                  .extra = extra_});
  ASSERT_TRUE(eventually([&] { return track_number() == 1; }, start_timeout_ms)) << said(player);
  EXPECT_EQ(property(root_interface, "SupportedUriSchemes"), "@as []");
  EXPECT_EQ(property(root_interface, "SupportedMimeTypes"), "@as []");
  const ToolRun open =
      call(player_name, player_interface + ".OpenUri", {uri_of(path("second.cue"))});
  EXPECT_THAT(open.err.toStdString(), HasSubstr("NotSupported"));

  QProcessEnvironment on_display = environment(bus_address_);
  on_display.insert(extra_);
  on_display.remove("MCI_TRACE");
  std::string error;
  std::optional<support::ChildProcess> second =
      support::ChildProcess::spawn({CDPLAYER_PATH, path("second.cue").toStdString()},
                                   {.environment = desktop::child_environment(on_display),
                                    .output = support::Output::discarded,
                                    .errors = support::Errors::discarded,
                                    .grace_ms = std::chrono::milliseconds{wait_timeout_ms}},
                                   error);
  ASSERT_TRUE(second) << error;
  const QString second_name = player_name + ".instance" + QString::number(second->pid());
  EXPECT_TRUE(eventually([&] { return name_has_owner(second_name); }, start_timeout_ms));
  EXPECT_FALSE(traced("load "));
  second->terminate(std::chrono::milliseconds{wait_timeout_ms});
  quit_and_expect_closed(player);
}

}  // namespace
}  // namespace ui::mpris::testing
