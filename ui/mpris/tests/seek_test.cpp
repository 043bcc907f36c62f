// The model's position on the bus: Seeked when the position moved otherwise than the playing
// state lets it, Seek and SetPosition by the device requests of hold-to-seek, and Rate. From the
// interface's text: Seeked "Indicates that the track position has changed in a way that is
// inconsistant with the current playing state"; Seek "If this would mean seeking back further
// than the start of the track, the position is set to 0. If the value passed in would mean
// seeking beyond the end of the track, acts like a call to Next"; SetPosition "If the Position
// argument is less than 0, do nothing. If the Position argument is greater than the track length,
// do nothing. If the TrackId argument is not the same as the current track id, the call is
// ignored as stale"; Rate "A value of 0.0 should not be set by the client. If it is, the media
// player should act as though Pause was called."

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/support/case_name.h"
#include "ui/mpris/tests/mpris_fixture.h"

namespace ui::mpris::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// A refresh of the disc of three tracks (see WindowOnBusTest): the mode and the tmsf position.
struct Seen {
  std::string mode;
  std::string position;
  std::string track_length = "00:30:00";
};

struct SeekedCase {
  std::string name;
  Seen before;
  std::chrono::milliseconds elapsed;
  Seen after;
  // The position that Seeked carries; none when there is none.
  std::optional<std::int64_t> seeked_us;
};

class SeekedTest : public WindowOnBusTest, public ::testing::WithParamInterface<SeekedCase> {};

TEST_P(SeekedTest, ComesWhenThePositionMovedAgainstTheClock) {
  const SeekedCase& row = GetParam();
  load_stopped();
  steady(row.before.mode, row.before.position, row.before.track_length);
  seeked.clear();
  now += row.elapsed;
  refresh(row.after.mode, row.after.position, row.after.track_length);
  ASSERT_EQ(services->unused_replies(), 0u);
  if (row.seeked_us) {
    EXPECT_THAT(seeked, ElementsAre(*row.seeked_us));
  } else {
    EXPECT_THAT(seeked, IsEmpty());
  }
}

const std::vector<SeekedCase> seeked_cases = {
    {"PlayingOnWithTheClock", {"playing", "02:00:10:00"}, 500ms, {"playing", "02:00:10:37"}, {}},
    {"PlayingOnAfterALateTick", {"playing", "02:00:10:00"}, 2500ms, {"playing", "02:00:12:37"}, {}},
    // Hold-to-seek in the window: a step of 3 s, and several.
    {"PlayingMovedForward",
     {"playing", "02:00:10:00"},
     500ms,
     {"playing", "02:00:13:37"},
     13'493'333},
    {"PlayingMovedBack", {"playing", "02:00:20:00"}, 500ms, {"playing", "02:00:14:00"}, 14'000'000},
    {"PausedStandsStill", {"stopped", "02:00:10:00"}, 5000ms, {"stopped", "02:00:10:00"}, {}},
    {"PausedMoved", {"stopped", "02:00:10:00"}, 500ms, {"stopped", "02:00:04:00"}, 4'000'000},
    {"PlayedIntoTheNextTrack",
     {"playing", "02:00:29:60"},
     500ms,
     {"playing", "03:00:00:22", "00:15:00"},
     {}},
    // Next or Previous within a track's time.
    {"NextInsideATrack",
     {"playing", "01:00:05:00", "01:00:00"},
     300ms,
     {"playing", "02:00:00:10"},
     133'333},
    {"PreviousWhilePaused",
     {"stopped", "02:00:10:00"},
     300ms,
     {"stopped", "01:00:00:00", "01:00:00"},
     0},
    // A start or a pause: the disc played for some of the time between.
    {"PausedByTheWindow", {"playing", "02:00:10:00"}, 500ms, {"stopped", "02:00:10:20"}, {}},
    {"StartedPlaying", {"stopped", "02:00:00:00"}, 500ms, {"playing", "02:00:00:30"}, {}},
    {"StoppedToTheTrackStart", {"playing", "02:00:10:00"}, 500ms, {"stopped", "02:00:00:00"}, 0},
};

INSTANTIATE_TEST_SUITE_P(Refreshes, SeekedTest, ::testing::ValuesIn(seeked_cases),
                         support::case_name);

TEST_F(WindowOnBusTest, NoSeekedWhenTheDiscComesOrGoes) {
  load_stopped();
  steady("playing", "02:00:10:00", "00:30:00");
  seeked.clear();
  now += 500ms;
  refresh("open");
  now += 5s;
  refresh("stopped", "01:00:00:00", "01:00:00");
  EXPECT_TRUE(model.properties().metadata.has_value());
  EXPECT_THAT(seeked, IsEmpty());
  EXPECT_EQ(services->unused_replies(), 0u);
}

// What one call does, after the refresh it begins with: the device commands up to the refresh
// it leads to (none when it does nothing), and the Seeked that follows.
struct MoveCase {
  std::string name;
  Seen at;
  std::string track_type = "audio";
  std::function<void(WindowOnBus&)> call;
  // Replies to the requests before the refresh; the track's start in milliseconds is 62000.
  std::vector<std::string> replies = {};
  std::vector<std::string> sent = {};
  // The refresh that follows, and the Seeked it leads to.
  std::optional<Seen> refreshed = {};
  std::optional<std::int64_t> seeked_us = {};
  // Whether the call begins with a refresh: those that may act do.
  bool reads_afresh = true;
};

// The requests of a move in track 2, in milliseconds and back, as hold-to-seek makes them.
std::vector<std::string> move_in_track_2(const std::string& mode, int target_ms) {
  return {"status <ID> time format",
          "set <ID> time format milliseconds",
          "status <ID> position track 2",
          "status <ID> mode",
          (mode == "playing" ? "play <ID> from " : "seek <ID> to ") + std::to_string(target_ms),
          "set <ID> time format tmsf"};
}

const std::vector<std::string> move_replies = {"tmsf", "", "62000", "stopped", "", ""};
const std::vector<std::string> move_replies_playing = {"tmsf", "", "62000", "playing", "", ""};

const Seen paused_at_10{"stopped", "02:00:10:00"};
const Seen playing_at_10{"playing", "02:00:10:00"};

const std::vector<MoveCase> move_cases = {
    {.name = "SeekForwardWhilePaused",
     .at = paused_at_10,
     .call = [](WindowOnBus& model) { model.seek(5'000'000); },
     .replies = move_replies,
     .sent = move_in_track_2("stopped", 77000),
     .refreshed = Seen{"stopped", "02:00:15:00"},
     .seeked_us = 15'000'000},
    {.name = "SeekForwardWhilePlaying",
     .at = playing_at_10,
     .call = [](WindowOnBus& model) { model.seek(5'000'000); },
     .replies = move_replies_playing,
     .sent = move_in_track_2("playing", 77000),
     .refreshed = Seen{"playing", "02:00:15:00"},
     .seeked_us = 15'000'000},
    {.name = "SeekBack",
     .at = paused_at_10,
     .call = [](WindowOnBus& model) { model.seek(-2'500'000); },
     .replies = move_replies,
     .sent = move_in_track_2("stopped", 69500),
     .refreshed = Seen{"stopped", "02:00:07:37"},
     .seeked_us = 7'493'333},
    {.name = "SeekBackBeyondTheTrackStart",
     .at = paused_at_10,
     .call = [](WindowOnBus& model) { model.seek(-60'000'000); },
     .replies = move_replies,
     .sent = move_in_track_2("stopped", 62000),
     .refreshed = Seen{"stopped", "02:00:00:00"},
     .seeked_us = 0},
    {.name = "SeekBeyondTheTrackEndActsAsNext",
     .at = paused_at_10,
     .call = [](WindowOnBus& model) { model.seek(20'000'000); },
     .replies = {"2", "03:00:00:00", "stopped", ""},
     .sent = {"status <ID> current Track", "status <ID> position track 3", "status <ID> mode",
              "seek <ID> to 03:00:00:00"},
     .refreshed = Seen{"stopped", "03:00:00:00", "00:15:00"},
     .seeked_us = 0},
    {.name = "SeekAsFarAsItCanGo",
     .at = paused_at_10,
     .call = [](WindowOnBus& model) { model.seek(INT64_MAX); },
     .replies = {"2", "03:00:00:00", "stopped", ""},
     .sent = {"status <ID> current Track", "status <ID> position track 3", "status <ID> mode",
              "seek <ID> to 03:00:00:00"},
     .refreshed = Seen{"stopped", "03:00:00:00", "00:15:00"},
     .seeked_us = 0},
    {.name = "SeekBackAsFarAsItCanGo",
     .at = paused_at_10,
     .call = [](WindowOnBus& model) { model.seek(INT64_MIN); },
     .replies = move_replies,
     .sent = move_in_track_2("stopped", 62000),
     .refreshed = Seen{"stopped", "02:00:00:00"},
     .seeked_us = 0},
    {.name = "SeekOnADataTrack",
     .at = paused_at_10,
     .track_type = "other",
     .call = [](WindowOnBus& model) { model.seek(5'000'000); }},
    {.name = "SetPosition",
     .at = playing_at_10,
     .call = [](WindowOnBus& model) { model.set_position("/org/cdplayer/Track/2", 20'000'000); },
     .replies = move_replies_playing,
     .sent = move_in_track_2("playing", 82000),
     .refreshed = Seen{"playing", "02:00:20:00"},
     .seeked_us = 20'000'000},
    {.name = "SetPositionToTheTrackLength",
     .at = paused_at_10,
     .call = [](WindowOnBus& model) { model.set_position("/org/cdplayer/Track/2", 30'000'000); },
     .replies = move_replies,
     .sent = move_in_track_2("stopped", 92000),
     .refreshed = Seen{"stopped", "03:00:00:00", "00:15:00"},
     .seeked_us = 0},
    {.name = "SetPositionOfAnotherTrackIsStale",
     .at = playing_at_10,
     .call = [](WindowOnBus& model) { model.set_position("/org/cdplayer/Track/1", 20'000'000); }},
    {.name = "SetPositionNegative",
     .at = playing_at_10,
     .call = [](WindowOnBus& model) { model.set_position("/org/cdplayer/Track/2", -1); }},
    {.name = "SetPositionBeyondTheTrackLength",
     .at = playing_at_10,
     .call = [](WindowOnBus& model) { model.set_position("/org/cdplayer/Track/2", 30'000'001); }},
    {.name = "SetPositionOnADataTrack",
     .at = paused_at_10,
     .track_type = "other",
     .call = [](WindowOnBus& model) { model.set_position("/org/cdplayer/Track/2", 0); }},
    {.name = "RateZeroPauses",
     .at = playing_at_10,
     .call = [](WindowOnBus& model) { model.set_rate(0.0); },
     .replies = {"audio", "playing", ""},
     .sent = {"status <ID> type track 2", "status <ID> mode", "pause <ID>"}},
    {.name = "RateZeroWhilePaused",
     .at = paused_at_10,
     .call = [](WindowOnBus& model) { model.set_rate(0.0); }},
    {.name = "RateOfTwoIsIgnored",
     .at = playing_at_10,
     .call = [](WindowOnBus& model) { model.set_rate(2.0); },
     .reads_afresh = false},
    {.name = "RateOfOneChangesNothing",
     .at = paused_at_10,
     .call = [](WindowOnBus& model) { model.set_rate(1.0); },
     .reads_afresh = false},
};

class MoveTest : public WindowOnBusTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, MovesToTheLetter) {
  const MoveCase& row = GetParam();
  load_stopped();
  steady(row.at.mode, row.at.position, row.at.track_length, row.track_type);
  seeked.clear();
  take();
  if (row.reads_afresh) script_fresh_read();
  for (const std::string& reply : row.replies) replies({reply});
  if (row.refreshed) {
    script_refresh(row.refreshed->mode, row.refreshed->position, row.refreshed->track_length);
  }
  row.call(model);
  EXPECT_EQ(services->unused_replies(), 0u);
  std::vector<std::string> sent = commands();
  if (row.reads_afresh) {
    ASSERT_GE(sent.size(), steady_refresh.size());
    EXPECT_THAT(std::vector<std::string>(sent.begin(), sent.begin() + steady_refresh.size()),
                ElementsAreArray(steady_refresh));
    sent.erase(sent.begin(), sent.begin() + steady_refresh.size());
  }
  ASSERT_GE(sent.size(), row.sent.size());
  EXPECT_THAT(std::vector<std::string>(sent.begin(), sent.begin() + row.sent.size()),
              ElementsAreArray(row.sent));
  if (!row.refreshed) {
    EXPECT_EQ(sent.size(), row.sent.size());
  }
  if (row.seeked_us) {
    EXPECT_THAT(seeked, ElementsAre(*row.seeked_us));
  } else {
    EXPECT_THAT(seeked, IsEmpty());
  }
  EXPECT_EQ(errors.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Calls, MoveTest, ::testing::ValuesIn(move_cases), support::case_name);

// A seek that the device refuses is reported as any other error of the window, and no Seeked
// comes.
TEST_F(WindowOnBusTest, ASeekTheDeviceRefusesIsReported) {
  load_stopped();
  steady("stopped", "02:00:10:00", "00:30:00");
  seeked.clear();
  take();
  script_fresh_read();
  replies({"tmsf", ""});
  services->fail(263);  // the track's start
  model.seek(5'000'000);
  EXPECT_THAT(seeked, IsEmpty());
  EXPECT_NE(errors.str(), "");
  EXPECT_EQ(services->unused_replies(), 0u);
}

TEST_F(WindowOnBusTest, CanSeekInAnAudioTrackOnly) {
  load_stopped();
  EXPECT_TRUE(model.properties().can_seek);
  refresh("stopped", "02:00:10:00", "00:30:00", "other");
  EXPECT_FALSE(model.properties().can_seek);
  refresh("open");
  EXPECT_FALSE(model.properties().can_seek);
  EXPECT_EQ(services->unused_replies(), 0u);
}

}  // namespace
}  // namespace ui::mpris::testing
