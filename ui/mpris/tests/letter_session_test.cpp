// The real program on a private session bus, held to the sentences of the media player interface
// that calls in a row, seeking and the rate meet. Each call gets its reply before the next is
// sent, as a script or a media key pressed twice does; Seeked is watched with `gdbus monitor`.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "testing/support/case_name.h"
#include "ui/mpris/tests/session_rig.h"

namespace ui::mpris::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Two tracks of 30 seconds, on a clock-only output.
class LetterTest : public SessionRig {
 protected:
  void SetUp() override {
    SessionRig::SetUp();
    ASSERT_NO_FATAL_FAILURE(start_bus());
    ASSERT_TRUE(make_disc(path("disc.cue"), {"0:30", "0:30"}));
    start_player(bus_address_, {.device = path("disc.cue")});
    ASSERT_TRUE(eventually([&] { return track_number() == 1; }, start_timeout_ms));
    start_client({"gdbus", "monitor", "--session", "--dest", player_name}, "monitor.txt");
    ASSERT_TRUE(eventually([&] {
      read_monitor();
      return seen_.contains("is owned by");
    }));
  }

  void read_monitor() { seen_ = read_file("monitor.txt"); }

  // The positions of the Seeked signals seen so far, in microseconds.
  std::vector<long long> seeked() {
    read_monitor();
    static const QRegularExpression signal("Player\\.Seeked \\(int64 (-?\\d+),\\)");
    std::vector<long long> positions;
    for (auto match = signal.globalMatch(seen_); match.hasNext();) {
      positions.push_back(match.next().captured(1).toLongLong());
    }
    return positions;
  }

  // A method of the player's with arguments, expecting the empty reply.
  void invoke_with(const QString& method, const QStringList& arguments) {
    const ToolRun run = call(player_name, player_interface + "." + method, arguments);
    EXPECT_EQ(run.exit_code, 0) << method.toStdString() << ": " << run.err.toStdString();
    EXPECT_EQ(run.out, "()") << method.toStdString();
  }

  ToolRun set_property(const QString& name, const QString& value) {
    return call(player_name, "org.freedesktop.DBus.Properties.Set",
                {player_interface, name, value});
  }

  // Every call made so far has been carried out: the refresh has run twice since `mark`.
  void settle(std::size_t mark) {
    EXPECT_TRUE(eventually([&] {
      const std::vector<std::string> since = commands_since(mark);
      return std::count(since.begin(), since.end(), "status <ID> mode") >= 2;
    }));
  }

  // Transport commands sent since `mark`.
  std::vector<std::string> transport_since(std::size_t mark) const {
    std::vector<std::string> sent;
    for (const std::string& command : commands_since(mark)) {
      for (const char* start : {"play <ID>", "pause <ID>", "stop <ID>", "seek <ID>"}) {
        if (command.starts_with(start)) sent.push_back(command);
      }
    }
    return sent;
  }

  void play_and_wait() {
    invoke(player_interface, "Play");
    ASSERT_TRUE(eventually([&] { return status() == "'Playing'" && position_us() > 0; }));
  }

  QString seen_;
};

// Pause: "If playback is already paused, this has no effect." Play: "If paused, playback resumes
// from the current position."
struct InARow {
  std::string name;
  QStringList calls;
  QString status_after;
  std::vector<std::string> sent;
};

void PrintTo(const InARow& row, std::ostream* out) { *out << row.name; }

class CallsInARowTest : public LetterTest, public ::testing::WithParamInterface<InARow> {};

TEST_P(CallsInARowTest, ActOnTheDiscAsItStands) {
  const InARow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(play_and_wait());
  const std::size_t mark = commands().size();
  for (const QString& method : row.calls) invoke(player_interface, method);
  // Play and pause show at the next tick, as in the window.
  EXPECT_TRUE(eventually([&] { return status() == row.status_after; })) << status().toStdString();
  settle(commands().size());
  EXPECT_EQ(status(), row.status_after);
  EXPECT_EQ(transport_since(mark), row.sent);
}

INSTANTIATE_TEST_SUITE_P(
    FromPlaying, CallsInARowTest,
    ::testing::ValuesIn(std::vector<InARow>{
        {"PausePause", {"Pause", "Pause"}, "'Paused'", {"pause <ID>"}},
        {"PausePlay", {"Pause", "Play"}, "'Playing'", {"pause <ID>", "play <ID>"}},
        {"PausePlayPause",
         {"Pause", "Play", "Pause"},
         "'Paused'",
         {"pause <ID>", "play <ID>", "pause <ID>"}},
        {"PlayPauseTwice", {"PlayPause", "PlayPause"}, "'Playing'", {"pause <ID>", "play <ID>"}},
        {"StopStop", {"Stop", "Stop"}, "'Stopped'", {"stop <ID>", "seek <ID> to 01:00:00:00"}},
        {"PausePlayStop",
         {"Pause", "Play", "Stop"},
         "'Stopped'",
         {"pause <ID>", "play <ID>", "stop <ID>", "seek <ID> to 01:00:00:00"}},
    }),
    support::case_name);

// Seek: "Seeks forward in the current track by the specified number of microseconds. A negative
// value seeks back. If this would mean seeking back further than the start of the track, the
// position is set to 0. If the value passed in would mean seeking beyond the end of the track,
// acts like a call to Next." SetPosition: "If the Position argument is less than 0, do nothing. If
// the Position argument is greater than the track length, do nothing. If the TrackId argument is
// not the same as the current track id, the call is ignored as stale." Seeked after each move.
TEST_F(LetterTest, SeekAndSetPositionMoveWithinTheTrack) {
  EXPECT_EQ(flag("CanSeek"), "true");
  ASSERT_NO_FATAL_FAILURE(play_and_wait());
  invoke(player_interface, "Pause");
  ASSERT_TRUE(eventually([&] { return status() == "'Paused'"; }));
  const long long paused_at_us = position_us();
  EXPECT_THAT(seeked(), IsEmpty());

  invoke_with("SetPosition", {"/org/cdplayer/Track/1", "20000000"});
  EXPECT_TRUE(eventually([&] { return position_us() == 20'000'000; })) << position_us();
  EXPECT_TRUE(eventually([&] { return seeked() == std::vector<long long>{20'000'000}; }));
  EXPECT_EQ(status(), "'Paused'");

  invoke_with("Seek", {"int64 -5000000"});
  EXPECT_TRUE(eventually([&] { return position_us() == 15'000'000; })) << position_us();
  ASSERT_TRUE(eventually([&] { return seeked().size() == 2; }));
  EXPECT_EQ(seeked().back(), 15'000'000);

  // Ignored: a stale track, a negative position, one beyond the track's 30 seconds.
  std::size_t mark = commands().size();
  invoke_with("SetPosition", {"/org/cdplayer/Track/2", "1000000"});
  invoke_with("SetPosition", {"/org/cdplayer/Track/1", "int64 -1"});
  invoke_with("SetPosition", {"/org/cdplayer/Track/1", "30000001"});
  settle(mark);
  EXPECT_EQ(position_us(), 15'000'000);
  EXPECT_THAT(transport_since(mark), IsEmpty());
  EXPECT_EQ(seeked().size(), 2u);

  invoke_with("Seek", {"int64 -60000000"});
  ASSERT_TRUE(eventually([&] { return seeked().size() == 3; }));
  EXPECT_EQ(seeked().back(), 0);
  EXPECT_EQ(position_us(), 0);
  EXPECT_EQ(track_number(), 1);

  // Past the end: as Next, to the start of track 2.
  mark = commands().size();
  invoke_with("Seek", {"40000000"});
  EXPECT_TRUE(eventually([&] { return track_number() == 2; }));
  ASSERT_TRUE(eventually([&] { return seeked().size() == 4; }));
  EXPECT_EQ(seeked().back(), 0);
  EXPECT_TRUE(sent_since(mark, "seek <ID> to 02:00:00:00"));

  // While playing, the disc plays on from where it was moved.
  ASSERT_NO_FATAL_FAILURE(play_and_wait());
  mark = commands().size();
  invoke_with("SetPosition", {"/org/cdplayer/Track/2", "10000000"});
  ASSERT_TRUE(eventually([&] { return seeked().size() == 5; }));
  EXPECT_GE(seeked().back(), 10'000'000);
  EXPECT_LT(seeked().back(), 11'000'000);
  EXPECT_EQ(status(), "'Playing'");
  EXPECT_TRUE(sent_since(mark, "play <ID> from 42000"));
  EXPECT_GT(paused_at_us, 0);
}

// Seeked: "Indicates that the track position has changed in a way that is inconsistant with the
// current playing state." Playing on sends none; Next and Previous within a track's time do.
TEST_F(LetterTest, NextAndPreviousWithinATrackSendSeeked) {
  ASSERT_NO_FATAL_FAILURE(play_and_wait());
  ASSERT_TRUE(eventually([&] { return position_us() > 1'500'000; }));
  EXPECT_THAT(seeked(), IsEmpty());
  invoke(player_interface, "Next");
  ASSERT_TRUE(eventually([&] { return track_number() == 2 && seeked().size() == 1; }));
  EXPECT_LT(seeked().back(), 1'000'000);
  ASSERT_TRUE(eventually([&] { return position_us() > 1'500'000; }));
  invoke(player_interface, "Previous");
  ASSERT_TRUE(eventually([&] { return track_number() == 1 && seeked().size() == 2; }));
  EXPECT_LT(seeked().back(), 1'000'000);
}

// Rate: "A value of 0.0 should not be set by the client. If it is, the media player should act as
// though Pause was called." The player plays at 1.0 only: MinimumRate and MaximumRate are 1.0,
// and any other rate is ignored.
TEST_F(LetterTest, RateZeroPausesAndOtherRatesAreIgnored) {
  for (const char* name : {"Rate", "MinimumRate", "MaximumRate"}) {
    EXPECT_EQ(flag(name), "1.0") << name;
  }
  ASSERT_NO_FATAL_FAILURE(play_and_wait());
  std::size_t mark = commands().size();
  for (const char* rate : {"<2.0>", "<0.5>", "<1.0>"}) {
    const ToolRun run = set_property("Rate", rate);
    EXPECT_EQ(run.exit_code, 0) << rate << ": " << run.err.toStdString();
  }
  settle(mark);
  EXPECT_EQ(flag("Rate"), "1.0");
  EXPECT_EQ(status(), "'Playing'");
  EXPECT_THAT(transport_since(mark), IsEmpty());

  mark = commands().size();
  const ToolRun run = set_property("Rate", "<0.0>");
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_TRUE(eventually([&] { return status() == "'Paused'"; }));
  EXPECT_THAT(transport_since(mark), ElementsAre("pause <ID>"));
  EXPECT_EQ(flag("Rate"), "1.0");
}

// Volume: "When setting, if a negative value is passed, the volume should be set to 0.0." Linear,
// 1.0 at most; kept for the player's life, through stops, track changes and plays; each change
// goes out in PropertiesChanged.
TEST_F(LetterTest, VolumeIsKeptAndEachChangeIsReported) {
  EXPECT_EQ(flag("Volume"), "1.0");
  ASSERT_NO_FATAL_FAILURE(play_and_wait());
  struct Setting {
    const char* written;
    const char* command;
    const char* read;
  };
  for (const Setting& setting : {Setting{"<0.25>", "setaudio <ID> volume to 250", "0.25"},
                                 Setting{"<1.5>", "setaudio <ID> volume to 1000", "1.0"},
                                 Setting{"<-1.0>", "setaudio <ID> volume to 0", "0.0"},
                                 Setting{"<0.5>", "setaudio <ID> volume to 500", "0.5"}}) {
    SCOPED_TRACE(setting.written);
    const std::size_t mark = commands().size();
    const ToolRun run = set_property("Volume", setting.written);
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_TRUE(eventually([&] { return sent_since(mark, setting.command); }));
    EXPECT_TRUE(eventually([&] { return flag("Volume") == setting.read; }))
        << flag("Volume").toStdString();
    EXPECT_TRUE(eventually([&] {
      read_monitor();
      return seen_.contains(QString("'Volume': <") + setting.read + ">");
    })) << setting.read;
  }
  const std::size_t mark = commands().size();
  for (const char* method : {"Stop", "Next", "Play"}) invoke(player_interface, method);
  EXPECT_TRUE(eventually([&] { return status() == "'Playing'" && track_number() == 2; }));
  EXPECT_EQ(flag("Volume"), "0.5");
  for (const std::string& command : commands_since(mark)) {
    EXPECT_FALSE(command.starts_with("setaudio")) << command;
  }
}

}  // namespace
}  // namespace ui::mpris::testing
