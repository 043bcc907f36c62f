// The media player model on the window: its methods as clicks on the buttons, its properties as
// the window shows them after a refresh, and the changes it reports.

#include "ui/mpris/window_on_bus.h"

#include <algorithm>
#include <cmath>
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

// The window after its load on track 1 and one more refresh: `mode` at `position`.
struct Start {
  // The device's answer for its mode. There is no paused mode in these scripts: a paused disc
  // answers "stopped" too, and the position tells the two apart.
  std::string mode;
  // Track, minutes, seconds and frames: "02:00:10:00" is ten seconds into track 2.
  std::string position;
};

// The answers for the refresh that a button's handler runs itself. The length is empty when the
// track stays the same, as after Stop; Next and Previous land on another track and give its
// length.
struct RefreshAfter {
  std::string mode;
  std::string position;
  std::string track_length;
};

// One method of the model and the button it must act as. The replies are used up in the order of
// the handler's commands, so their order matters as much as their text.
struct MethodCase {
  std::string name = {};
  Start start = {};
  void (WindowOnBus::*method)() = nullptr;
  ButtonName button = ButtonName::cmdPlay;
  // What the button's handler is answered, and the refresh it runs after, if any.
  std::vector<std::string> replies = {};
  // Empty for play and pause, whose handlers run no refresh.
  std::optional<RefreshAfter> refresh_after = {};
  // The start of what the click sends, not all of it: the refresh that may follow is not listed.
  std::vector<std::string> first_commands = {};
};

// The three starting states differ in two answers: at the start of the track the disc is stopped,
// ten seconds in it is paused, and "playing" decides by itself.
const Start stopped_at_track_2{"stopped", "02:00:00:00"};
const Start paused_in_track_2{"stopped", "02:00:10:00"};
const Start playing_track_2{"playing", "02:00:10:00"};

const std::vector<std::string> play_commands = {"status <ID> type track 2", "play <ID>"};
// Pause asks the mode after the type, so its rows need two replies before the command itself,
// where play needs one.
const std::vector<std::string> pause_commands = {"status <ID> type track 2", "status <ID> mode",
                                                 "pause <ID>"};

// play_pause must choose the button by state: cmdPlay when stopped or paused, cmdPause when
// playing. For Next the four replies pair with the four commands: the current track is 2, track 3
// starts at 03:00:00:00, the mode is stopped, and the seek answers nothing. Stop first has two
// replies of its own, for the type and the stop, and then four of the same shape.
const std::vector<MethodCase> method_cases = {
    {.name = "Play",
     .start = stopped_at_track_2,
     .method = &WindowOnBus::play,
     .button = ButtonName::cmdPlay,
     .replies = {"audio"},
     .first_commands = play_commands},
    {.name = "PlayPauseWhenStopped",
     .start = stopped_at_track_2,
     .method = &WindowOnBus::play_pause,
     .button = ButtonName::cmdPlay,
     .replies = {"audio"},
     .first_commands = play_commands},
    {.name = "PlayPauseWhenPaused",
     .start = paused_in_track_2,
     .method = &WindowOnBus::play_pause,
     .button = ButtonName::cmdPlay,
     .replies = {"audio"},
     .first_commands = play_commands},
    {.name = "PauseWhilePlaying",
     .start = playing_track_2,
     .method = &WindowOnBus::pause,
     .button = ButtonName::cmdPause,
     .replies = {"audio", "playing"},
     .first_commands = pause_commands},
    {.name = "PlayPauseWhilePlaying",
     .start = playing_track_2,
     .method = &WindowOnBus::play_pause,
     .button = ButtonName::cmdPause,
     .replies = {"audio", "playing"},
     .first_commands = pause_commands},
    {.name = "Stop",
     .start = paused_in_track_2,
     .method = &WindowOnBus::stop,
     .button = ButtonName::cmdStop,
     .replies = {"audio", "", "2", "02:00:00:00", "stopped", ""},
     .refresh_after = RefreshAfter{"stopped", "02:00:00:00", ""},
     .first_commands = {"status <ID> type track 2", "stop <ID>"}},
    {.name = "Next",
     .start = stopped_at_track_2,
     .method = &WindowOnBus::next,
     .button = ButtonName::cmdNext,
     .replies = {"2", "03:00:00:00", "stopped", ""},
     .refresh_after = RefreshAfter{"stopped", "03:00:00:00", "00:45:00"},
     .first_commands = {"status <ID> current Track", "status <ID> position track 3",
                        "status <ID> mode", "seek <ID> to 03:00:00:00"}},
    {.name = "Previous",
     .start = stopped_at_track_2,
     .method = &WindowOnBus::previous,
     .button = ButtonName::cmdPrev,
     .replies = {"2", "01:00:00:00", "stopped", ""},
     .refresh_after = RefreshAfter{"stopped", "01:00:00:00", "01:00:00"},
     .first_commands = {"status <ID> current Track", "status <ID> position track 1",
                        "status <ID> mode", "seek <ID> to 01:00:00:00"}},
};

// Both tests below run over every row of method_cases, so a new row must hold for an enabled and
// for a disabled button.
class MethodTest : public WindowOnBusTest, public ::testing::WithParamInterface<MethodCase> {
 protected:
  // Loads on track 1 and moves to the row's state with one more refresh. take() then drops what
  // was recorded so far, so that a test sees the method's own commands.
  void arrange() {
    load_stopped();
    steady(GetParam().start.mode, GetParam().start.position, "00:30:00");
    take();
  }
};

TEST_P(MethodTest, ActsAsAClickOnItsButton) {
  const MethodCase& row = GetParam();
  arrange();
  // A disabled button would swallow the click, and the test would fail further down with a less
  // telling message.
  ASSERT_TRUE(enabled(row.button));
  // Queued ahead of the row's replies, because the model reads the disc anew before it clicks and
  // replies are handed out in order.
  script_fresh_read();
  for (const std::string& reply : row.replies) replies({reply});
  if (row.refresh_after) {
    script_refresh(row.refresh_after->mode, row.refresh_after->position,
                   row.refresh_after->track_length);
  }
  (model.*row.method)();
  // Taken as a copy, so that the fresh read can be cut off the front and the click's commands
  // compared by themselves.
  std::vector<std::string> sent = commands();
  // First the disc as it stands now, then the click.
  ASSERT_GE(sent.size(), steady_refresh.size() + row.first_commands.size());
  EXPECT_THAT(std::vector<std::string>(sent.begin(), sent.begin() + steady_refresh.size()),
              ElementsAreArray(steady_refresh));
  sent.erase(sent.begin(), sent.begin() + steady_refresh.size());
  EXPECT_THAT(std::vector<std::string>(sent.begin(), sent.begin() + row.first_commands.size()),
              ElementsAreArray(row.first_commands));
  // Play and pause leave the refresh to the next tick; the others' refresh takes its replies.
  if (!row.refresh_after) {
    // Nothing may follow the listed commands here, so an unexpected refresh after play or pause
    // fails.
    EXPECT_EQ(sent.size(), row.first_commands.size());
  }
  // Replies left over mean that the handler asked less than the script provides for.
  EXPECT_EQ(services->unused_replies(), 0u);
  EXPECT_EQ(errors.str(), "");
}

// The disc is still read anew, but no click follows: the commands end with that read and the form
// records nothing.
TEST_P(MethodTest, DoesNothingWhileItsButtonIsDisabled) {
  const MethodCase& row = GetParam();
  arrange();
  form.button(row.button).set_enabled(false);
  // Drops what disabling the button itself may have recorded, since the form's log must be empty
  // at the end.
  take();
  script_fresh_read();
  (model.*row.method)();
  EXPECT_THAT(commands(), ElementsAreArray(steady_refresh));
  EXPECT_THAT(form_log(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Methods, MethodTest, ::testing::ValuesIn(method_cases),
                         support::case_name);

// Where a media player would do nothing, the model clicks nothing: no command, and no warning
// box popping up for a data track.
struct NoEffectCase {
  // Unlike MethodCase this has no button and no replies: any command beyond the fresh read fails
  // the test.
  std::string name = {};
  // After the load on track 1: a refresh in `mode` at `position`, of a track of `track_type`.
  std::string mode = {};
  std::string position = {};
  std::string track_length = {};
  // The device's answer for the type of the track; "audio" can be played, "other" stands for a
  // data track.
  std::string track_type = {};
  void (WindowOnBus::*method)() = nullptr;
};

// At the disc's end, 03:00:15:00 is 15 seconds into a last track of 15 seconds, so nothing is left
// to play. For a data track the model already knows the type from the refresh and must hold back
// the click, as the button's handler would put up its warning box. Ten seconds inside such a track
// would count as paused if it were audio, and neither pause nor stop may act on it.
const std::vector<NoEffectCase> no_effect_cases = {
    {.name = "PlayWhilePlaying",
     .mode = "playing",
     .position = "02:00:10:00",
     .track_length = "00:30:00",
     .track_type = "audio",
     .method = &WindowOnBus::play},
    {.name = "PauseWhileStopped",
     .mode = "stopped",
     .position = "02:00:00:00",
     .track_length = "00:30:00",
     .track_type = "audio",
     .method = &WindowOnBus::pause},
    {.name = "StopWhileStopped",
     .mode = "stopped",
     .position = "02:00:00:00",
     .track_length = "00:30:00",
     .track_type = "audio",
     .method = &WindowOnBus::stop},
    {.name = "PlayAtTheDiscEnd",
     .mode = "stopped",
     .position = "03:00:15:00",
     .track_length = "00:15:00",
     .track_type = "audio",
     .method = &WindowOnBus::play},
    {.name = "PlayPauseAtTheDiscEnd",
     .mode = "stopped",
     .position = "03:00:15:00",
     .track_length = "00:15:00",
     .track_type = "audio",
     .method = &WindowOnBus::play_pause},
    {.name = "NextOnTheLastTrack",
     .mode = "stopped",
     .position = "03:00:05:00",
     .track_length = "00:15:00",
     .track_type = "audio",
     .method = &WindowOnBus::next},
    {.name = "PlayOnADataTrack",
     .mode = "stopped",
     .position = "02:00:00:00",
     .track_length = "00:30:00",
     .track_type = "other",
     .method = &WindowOnBus::play},
    {.name = "PlayPauseOnADataTrack",
     .mode = "stopped",
     .position = "02:00:00:00",
     .track_length = "00:30:00",
     .track_type = "other",
     .method = &WindowOnBus::play_pause},
    {.name = "PauseInsideADataTrack",
     .mode = "stopped",
     .position = "02:00:10:00",
     .track_length = "00:30:00",
     .track_type = "other",
     .method = &WindowOnBus::pause},
    {.name = "StopInsideADataTrack",
     .mode = "stopped",
     .position = "02:00:10:00",
     .track_length = "00:30:00",
     .track_type = "other",
     .method = &WindowOnBus::stop},
};

class NoEffectTest : public WindowOnBusTest, public ::testing::WithParamInterface<NoEffectCase> {};

TEST_P(NoEffectTest, SendsNothingAndShowsNothing) {
  const NoEffectCase& row = GetParam();
  load_stopped();
  steady(row.mode, row.position, row.track_length, row.track_type);
  // Checked before the method runs: a reply left from the arrangement would answer a later
  // question and make the failure hard to read.
  ASSERT_EQ(services->unused_replies(), 0u);
  take();
  script_fresh_read();
  (model.*row.method)();
  // Just the fresh read, without even the type question that opens a click on play, pause or stop.
  EXPECT_THAT(commands(), ElementsAreArray(steady_refresh));
  EXPECT_THAT(form_log(), IsEmpty());
  EXPECT_EQ(services->unused_replies(), 0u);
}

INSTANTIATE_TEST_SUITE_P(States, NoEffectTest, ::testing::ValuesIn(no_effect_cases),
                         support::case_name);

// Covers the state a data track shows, and then how often its type is asked for.
TEST_F(WindowOnBusTest, ADataTrackCanNeitherPlayNorPauseAndIsNeverPaused) {
  load_stopped();
  refresh("stopped", "02:00:10:00", "00:30:00", "other");
  const PlayerProperties& properties = model.properties();
  // The same answers for an audio track, ten seconds in, would read as paused.
  EXPECT_EQ(properties.playback_status, PlaybackStatus::stopped);
  EXPECT_FALSE(properties.can_play);
  EXPECT_FALSE(properties.can_pause);
  EXPECT_TRUE(properties.can_go_next);
  EXPECT_TRUE(properties.can_go_previous);
  ASSERT_TRUE(properties.metadata.has_value());
  EXPECT_EQ(properties.metadata->track_number, 2);
  // Ten seconds in microseconds: the position is followed although the track cannot be played.
  EXPECT_EQ(properties.position_us, 10'000'000);

  // The type is asked once per shown track: back on track 1, and again on track 2.
  take();
  // The type is scripted again for each change of track. The last refresh stays on track 2 and
  // names none, so a repeated question would raise the count of one.
  refresh("stopped", "01:00:00:00", "01:00:00", "audio");
  EXPECT_TRUE(model.properties().can_play);
  refresh("stopped", "02:00:00:00", "00:30:00", "other");
  refresh("stopped", "02:00:05:00", "00:30:00");
  const std::vector<std::string> sent = commands();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "status <ID> type track 1"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "status <ID> type track 2"), 1);
  EXPECT_FALSE(model.properties().can_play);
  EXPECT_EQ(services->unused_replies(), 0u);
}

// The refresh is scripted by hand here, because a failure has to take the place of one answer. The
// track stays playable and nothing is written to the errors, so a failed question does not disturb
// the user.
TEST_F(WindowOnBusTest, ATrackWhoseTypeCannotBeReadIsTakenForAudio) {
  load_stopped();
  replies({"stopped", "true"});
  facts("3", "01:00:00:00", "00:15:00");  // read again after the load's change of mode
  replies({"02:00:00:00", "00:30:00"});
  services->fail(257);  // the model's question for the type of track 2
  form.tick(TimerName::tmrUpdate);
  EXPECT_TRUE(model.properties().can_play);
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(services->unused_replies(), 0u);
}

// The device says "stopped" both before and after the step, so the paused state must be remembered
// by the model. At 03:00:00:00, the start of track 3, the position alone would read as stopped.
TEST_F(WindowOnBusTest, APausedDiscStaysPausedOnAnotherTrackUntilItIsStopped) {
  load_stopped();
  refresh("stopped", "02:00:10:00", "00:30:00");
  ASSERT_EQ(model.properties().playback_status, PlaybackStatus::paused);

  script_fresh_read();
  // The answers to Next from track 2: the current track, the start of track 3, the mode, and the
  // seek.
  replies({"2", "03:00:00:00", "stopped", ""});
  script_refresh("stopped", "03:00:00:00", "00:45:00");
  model.next();
  EXPECT_EQ(model.properties().metadata->track_number, 3);
  EXPECT_EQ(model.properties().playback_status, PlaybackStatus::paused);
  // An ordinary refresh at the same place must not lose the remembered state either.
  refresh("stopped", "03:00:00:00");
  EXPECT_EQ(model.properties().playback_status, PlaybackStatus::paused);

  take();
  script_fresh_read();
  replies({"audio", "", "3", "03:00:00:00", "stopped", ""});
  script_refresh("stopped", "03:00:00:00");
  model.stop();
  // At the start of a track a stopped disc gets no stop command from the model. This one does,
  // because it still counts as paused.
  EXPECT_THAT(commands(), ::testing::Contains("stop <ID>"));
  EXPECT_EQ(model.properties().playback_status, PlaybackStatus::stopped);
  EXPECT_EQ(services->unused_replies(), 0u);
}

// The click comes from the window and not through the model, so no fresh read is scripted. The
// model has to notice the stop by itself and forget that the disc was paused.
TEST_F(WindowOnBusTest, APausedDiscThatTheWindowStopsIsStopped) {
  load_stopped();
  refresh("stopped", "02:00:10:00", "00:30:00");
  ASSERT_EQ(model.properties().playback_status, PlaybackStatus::paused);
  replies({"audio", "", "2", "02:00:00:00", "stopped", ""});
  script_refresh("stopped", "02:00:00:00");
  form.button(ButtonName::cmdStop).click();
  EXPECT_EQ(model.properties().playback_status, PlaybackStatus::stopped);
  EXPECT_EQ(services->unused_replies(), 0u);
}

TEST_F(WindowOnBusTest, PauseDoesNotResumeADiscThatStandsStill) {
  load_stopped();
  refresh("stopped", "02:00:10:00", "00:30:00");
  take();
  // The button is enabled, so it is the model that must hold back the click.
  ASSERT_TRUE(enabled(ButtonName::cmdPause));
  ASSERT_EQ(model.properties().playback_status, PlaybackStatus::paused);
  script_fresh_read();
  model.pause();
  EXPECT_THAT(commands(), ElementsAreArray(steady_refresh));
}

// The refresh told the model that the track is audio, so it clicks; the handler then asks the
// device again and is answered "other". The warning box shows that the handler's own check was
// used.
TEST_F(WindowOnBusTest, PlayAndStopMakeTheAudioCheckOfTheirButtons) {
  load_stopped();
  refresh("stopped", "02:00:10:00", "00:30:00");
  // Both rounds can start from the same state, since a refused click leaves the disc as it was.
  for (void (WindowOnBus::*method)() : {&WindowOnBus::play, &WindowOnBus::stop}) {
    take();
    script_fresh_read();
    replies({"other"});
    (model.*method)();
    // The type question is the last command: neither play nor stop may follow it.
    std::vector<std::string> expected = steady_refresh;
    expected.push_back("status <ID> type track 2");
    EXPECT_THAT(commands(), ElementsAreArray(expected));
    EXPECT_THAT(form_log(),
                ElementsAre("message_box 48 CD Player: This track does not contain audio data!"));
  }
}

// Nothing has been loaded and no reply is scripted, so not even the fresh read may be attempted.
TEST_F(WindowOnBusTest, MethodsDoNothingUntilThePlayerExists) {
  model.play();
  model.next();
  EXPECT_THAT(commands(), IsEmpty());
  EXPECT_THAT(form_log(), IsEmpty());
}

TEST_F(WindowOnBusTest, RaiseBringsTheWindowUpAndQuitClosesItAsTheCloseBoxDoes) {
  load_stopped();
  form.set_minimized(true);
  model.raise();
  EXPECT_FALSE(form.minimized());
  model.quit();
  EXPECT_TRUE(form.unloaded());
  // The order counts: the unload begins, both timers are switched off, and then the window is
  // gone.
  EXPECT_THAT(form_log(),
              ElementsAre("raise", "unload", "tmrMove.enabled 0", "tmrUpdate.enabled 0", "gone"));
  EXPECT_THAT(commands(), IsEmpty());
}

// All false by default, so that a row names just what is possible in its state.
struct Abilities {
  bool go_next = false;
  bool go_previous = false;
  bool play = false;
  bool pause = false;
};

// A refresh's answers and the properties that must follow from them.
struct PropertiesCase {
  std::string name;
  std::string mode;
  std::string position;
  std::string track_length;
  PlaybackStatus status;
  TrackMetadata metadata;
  // Counted from the start of the track, not of the disc.
  std::int64_t position_us;
  Abilities can;
};

class PropertiesTest : public WindowOnBusTest,
                       public ::testing::WithParamInterface<PropertiesCase> {};

TEST_P(PropertiesTest, FollowTheWindowAtItsRefresh) {
  const PropertiesCase& row = GetParam();
  load_stopped();
  refresh(row.mode, row.position, row.track_length);
  // An unused or missing reply would mean that the window read something other than the row
  // describes.
  ASSERT_EQ(services->unused_replies(), 0u);
  const PlayerProperties& properties = model.properties();
  EXPECT_EQ(name_of(properties.playback_status), name_of(row.status));
  // Stops the test here, as the lines below dereference the metadata.
  ASSERT_TRUE(properties.metadata.has_value());
  EXPECT_EQ(properties.metadata->track_number, row.metadata.track_number);
  // There are 75 frames to a second, and the fraction is cut off: 04:10:05 is 250 * 75 + 5 = 18755
  // frames, and 18755 * 1000000 / 75 gives 250066666.
  EXPECT_EQ(properties.metadata->length_us, row.metadata.length_us);
  EXPECT_EQ(properties.metadata->title, row.metadata.title);
  // 01:07:42 is 67 * 75 + 42 = 5067 frames, which is 67.56 seconds or 67560000 microseconds.
  EXPECT_EQ(properties.position_us, row.position_us);
  EXPECT_EQ(properties.can_go_next, row.can.go_next);
  EXPECT_EQ(properties.can_go_previous, row.can.go_previous);
  EXPECT_EQ(properties.can_play, row.can.play);
  // Differs from can_play in one row: in the mode "seeking" the track can be played but not
  // paused.
  EXPECT_EQ(properties.can_pause, row.can.pause);
}

// The disc: three tracks from 01:00:00:00 to 03:00:15:00. Frames: 04:10:05 is 18755, 01:07:42
// is 5067.
const std::vector<PropertiesCase> properties_cases = {
    {.name = "StoppedAtATrackStart",
     .mode = "stopped",
     .position = "02:00:00:00",
     .track_length = "00:30:00",
     .status = PlaybackStatus::stopped,
     .metadata = {2, 30'000'000, "Track 2"},
     .position_us = 0,
     .can = {.go_next = true, .go_previous = true, .play = true, .pause = true}},
    {.name = "PausedInsideATrack",
     .mode = "stopped",
     .position = "02:01:07:42",
     .track_length = "04:10:05",
     .status = PlaybackStatus::paused,
     .metadata = {2, 250'066'666, "Track 2"},
     .position_us = 67'560'000,
     .can = {.go_next = true, .go_previous = true, .play = true, .pause = true}},
    // Playing or not, a track that can be played can be played and paused.
    {.name = "PlayingTheFirstTrack",
     .mode = "playing",
     .position = "01:00:02:00",
     .track_length = "01:00:00",
     .status = PlaybackStatus::playing,
     .metadata = {1, 60'000'000, "Track 1"},
     .position_us = 2'000'000,
     .can = {.go_next = true, .play = true, .pause = true}},
    // Played to the end: nothing is left to play, and the disc is stopped, not paused.
    {.name = "StoppedAtTheDiscEnd",
     .mode = "stopped",
     .position = "03:00:15:00",
     .track_length = "00:15:00",
     .status = PlaybackStatus::stopped,
     .metadata = {3, 15'000'000, "Track 3"},
     .position_us = 15'000'000,
     .can = {.go_previous = true}},
    {.name = "AnotherModeWithADisc",
     .mode = "seeking",
     .position = "02:00:30:00",
     .track_length = "00:30:00",
     .status = PlaybackStatus::stopped,
     .metadata = {2, 30'000'000, "Track 2"},
     .position_us = 30'000'000,
     .can = {.go_next = true, .go_previous = true, .play = true}},
};

// The end of a track is not the end of the disc: at 02:00:30:00, the end of track 2 of 3, play is
// still possible, while at 03:00:15:00 it is not.
INSTANTIATE_TEST_SUITE_P(Refreshes, PropertiesTest, ::testing::ValuesIn(properties_cases),
                         support::case_name);

TEST_F(WindowOnBusTest, WithoutADiscThereIsNoTrackAndNothingToDo) {
  // Used for both ways of having no disc; the trace names the scene in a failure.
  auto expect_no_disc = [this](const std::string& scene) {
    SCOPED_TRACE(scene);
    const PlayerProperties& properties = model.properties();
    EXPECT_EQ(properties.playback_status, PlaybackStatus::stopped);
    EXPECT_FALSE(properties.metadata.has_value());
    EXPECT_EQ(properties.position_us, 0);
    EXPECT_FALSE(properties.can_go_next || properties.can_go_previous || properties.can_play ||
                 properties.can_pause);
  };
  load_stopped();
  // Makes sure that there was a track to lose, so its absence below is a change.
  ASSERT_TRUE(model.properties().metadata.has_value());
  // The mode is as with a disc in place; the second answer alone says that there is none.
  replies({"stopped", "false"});
  form.tick(TimerName::tmrUpdate);
  expect_no_disc("door closed, no disc");
  refresh("open");
  expect_no_disc("door open");
  EXPECT_EQ(services->unused_replies(), 0u);
}

// The disc's CD-Text, as the window read it once for the disc, names the tracks; a track it does
// not title is "Track N" still, and its artist is the disc's.
TEST_F(WindowOnBusTest, MetadataCarriesTheDiscsTitles) {
  // Must come before the form runs, since the titles are read during the load. That is also why
  // the load is scripted by hand here.
  window->show_disc_titles();
  replies({"", "", "stopped", "true"});
  facts("3", "01:00:00:00", "00:15:00");
  replies({"01:00:00:00", "01:00:00"});
  // The disc's title and artist, then each track's, in Latin-1 as MCI answers them.
  replies({"Tones", "The Generators", "First", "", "Caf\xe9", "Guest", "", ""});
  // The model's question for the type of track 1 comes after the whole of the text.
  replies({"audio"});
  form.run();
  ASSERT_EQ(services->unused_replies(), 0u);
  ASSERT_TRUE(model.properties().metadata.has_value());
  TrackMetadata first = *model.properties().metadata;
  EXPECT_EQ(first.title, "First");
  EXPECT_EQ(first.album, "Tones");
  // Track 1 has a title but an empty artist, so the disc's artist stands in.
  EXPECT_THAT(first.artists, ElementsAre("The Generators"));
  EXPECT_THAT(first.album_artists, ElementsAre("The Generators"));

  // A tick since the load: the window has the disc's facts again.
  refresh("stopped", "01:00:00:00", "01:00:00");
  script_fresh_read();
  // The answers to Next from track 1. No text is scripted again: the titles read at the load serve
  // for the later tracks.
  replies({"1", "02:00:00:00", "stopped", ""});
  script_refresh("stopped", "02:00:00:00", "00:30:00");
  model.next();
  const TrackMetadata second = *model.properties().metadata;
  // The single Latin-1 byte E9 has become the two UTF-8 bytes C3 A9.
  EXPECT_EQ(second.title, "Caf\xc3\xa9");
  EXPECT_THAT(second.artists, ElementsAre("Guest"));
  // A guest replaces the artist of the track but not that of the album.
  EXPECT_THAT(second.album_artists, ElementsAre("The Generators"));

  script_fresh_read();
  replies({"2", "03:00:00:00", "stopped", ""});
  script_refresh("stopped", "03:00:00:00", "00:15:00");
  model.next();
  const TrackMetadata third = *model.properties().metadata;
  // Title and artist are both empty for track 3: the title falls back to the number, the artist to
  // the disc's.
  EXPECT_EQ(third.title, "Track 3");
  EXPECT_EQ(third.album, "Tones");
  EXPECT_THAT(third.artists, ElementsAre("The Generators"));
  EXPECT_EQ(services->unused_replies(), 0u);
}

TEST_F(WindowOnBusTest, ADiscWithoutCdTextIsNamedAsBefore) {
  window->show_disc_titles();
  replies({"", "", "stopped", "true"});
  facts("3", "01:00:00:00", "00:15:00");
  // Eight empty answers: title and artist for the disc and for each of its three tracks. The type
  // of track 1 follows.
  replies({"01:00:00:00", "01:00:00", "", "", "", "", "", "", "", "", "audio"});
  form.run();
  ASSERT_EQ(services->unused_replies(), 0u);
  // Compares the whole metadata, so album, artists and art must be left at their defaults too.
  EXPECT_EQ(model.properties().metadata, (TrackMetadata{1, 60'000'000, "Track 1"}));
}

// A finder whose titles arrive when the test says.
class LateTitles final : public TitleFinder {
 public:
  // Keeps the callback for later and answers at once with the CD-Text, so the window has something
  // to show meanwhile.
  DiscTitles disc_in(cdaudio::MciCDPlayer&, const DiscTitles& cd_text, Found found) override {
    found_ = std::move(found);
    return cd_text;
  }
  // Once the disc is out the callback is dropped, and titles that arrive after that go nowhere.
  void disc_out() override { found_ = nullptr; }
  void arrive(const DiscTitles& titles) {
    if (found_) found_(titles);
  }

 private:
  Found found_;
};

// Titles that arrive after the refresh that found the disc reach Metadata at once, with one
// change reported, and the tool tips; the window's captions and drawing stay as they were.
TEST_F(WindowOnBusTest, TitlesThatArriveLaterChangeMetadataAlone) {
  // Shared, because the test needs the finder to deliver the titles after the window has been
  // given it.
  const auto finder = std::make_shared<LateTitles>();
  window->show_disc_titles(finder);
  replies({"", "", "stopped", "true"});
  facts("3", "01:00:00:00", "00:15:00");
  replies({"01:00:00:00", "01:00:00", "", "", "", "", "", "", "", "", "audio"});
  form.run();
  ASSERT_EQ(services->unused_replies(), 0u);
  // The disc has no CD-Text and the finder has delivered nothing yet, so the track goes by its
  // number.
  EXPECT_EQ(model.properties().metadata, (TrackMetadata{1, 60'000'000, "Track 1"}));
  changes.clear();
  take();

  // Titles for two of the three tracks; the first has no artist of its own and takes the album's.
  const DiscTitles titles{.album = "Tones",
                          .album_artist = "The Generators",
                          .tracks = {{"First", ""}, {"Second", "Guest"}},
                          .art_url = "file:///cache/covers/r.jpg"};
  finder->arrive(titles);
  EXPECT_THAT(changes, ElementsAre(ElementsAre(Property::Metadata)));
  const TrackMetadata shown = *model.properties().metadata;
  EXPECT_EQ(shown.title, "First");
  EXPECT_EQ(shown.album, "Tones");
  EXPECT_THAT(shown.artists, ElementsAre("The Generators"));
  EXPECT_EQ(shown.art_url, "file:///cache/covers/r.jpg");
  // What was read from the device stays beside the new titles.
  EXPECT_EQ(shown.length_us, 60'000'000);
  EXPECT_EQ(form.picture(toolkit::PictureName::picDisplay).tool_tip(), "First, by The Generators");
  EXPECT_EQ(form.picture(toolkit::PictureName::picDisplay).detail(), "First, by The Generators");
  EXPECT_EQ(form.label(toolkit::LabelName::lblPlayInfo).tool_tip(), "Tones, by The Generators");
  // The tool tips change without an entry in this log; a changed caption or a redraw would show up
  // here.
  EXPECT_THAT(form_log(), IsEmpty());
  EXPECT_THAT(commands(), IsEmpty());

  // The same titles again change nothing.
  changes.clear();
  // The callback is still held, so the titles do reach the window again; being equal, they must
  // not be reported.
  finder->arrive(titles);
  EXPECT_THAT(changes, IsEmpty());
}

TEST_F(WindowOnBusTest, ReportsOnlyWhatARefreshChanged) {
  load_stopped();  // track 1 of 3, stopped at its start
  // One report for the whole load, naming what differs from the empty state. PlaybackStatus is
  // missing because it was stopped already, and CanGoPrevious because track 1 has none before it.
  EXPECT_THAT(changes,
              ElementsAre(ElementsAre(Property::Metadata, Property::CanGoNext, Property::CanPlay,
                                      Property::CanPause, Property::CanSeek)));
  changes.clear();

  refresh("stopped", "01:00:00:00", "01:00:00");  // the line printed again, nothing new
  EXPECT_THAT(changes, IsEmpty());

  refresh("playing", "01:00:01:00", "01:00:00");
  // The position has moved on by a second as well, but it is not among the reported changes.
  EXPECT_THAT(changes, ElementsAre(ElementsAre(Property::PlaybackStatus)));
  changes.clear();
  refresh("playing", "01:00:01:00", "01:00:00");  // the facts again after the change of mode
  EXPECT_THAT(changes, IsEmpty());

  script_fresh_read();
  // The disc is playing, so the last, empty answer is for the command that moves on to track 2.
  replies({"1", "02:00:00:00", "playing", ""});
  script_refresh("playing", "02:00:00:00", "00:30:00");
  model.next();
  // Track 2 of 3 still has a next one, so CanGoNext does not change; a previous one is new.
  EXPECT_THAT(changes, ElementsAre(ElementsAre(Property::Metadata, Property::CanGoPrevious)));
  EXPECT_EQ(model.properties().metadata->track_number, 2);
  changes.clear();

  refresh("open");
  // The door takes away everything that depends on a disc, in one report. Volume is not in it.
  EXPECT_THAT(changes,
              ElementsAre(ElementsAre(Property::PlaybackStatus, Property::Metadata,
                                      Property::CanGoNext, Property::CanGoPrevious,
                                      Property::CanPlay, Property::CanPause, Property::CanSeek)));
  EXPECT_EQ(services->unused_replies(), 0u);
}

// Volume: "The volume level. When setting, if a negative value is passed, the volume should be
// set to 0.0." Linear, 1.0 at most, in the device's steps of a thousandth.
struct VolumeCase {
  std::string name;
  double set;
  // The whole command, with the gain in thousandths: 0.5 is sent as 500.
  std::string sent;
  // What the property gives back, in the device's steps: 0.1234 is sent as 123 and read as 0.123.
  double read;
  // From 1.0, where it starts.
  bool changed = true;
};

class VolumeTest : public WindowOnBusTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeTest, SetsTheOutputsGainAndReportsTheChange) {
  const VolumeCase& row = GetParam();
  load_stopped();
  changes.clear();
  // The device's empty answer to the one setaudio command.
  replies({""});
  model.set_volume(row.set);
  EXPECT_THAT(commands(), ElementsAre(row.sent));
  EXPECT_EQ(model.properties().volume, row.read);
  // 1.5 is limited to 1.0, where the volume already was: the command is sent, but there is no
  // change to report.
  if (row.changed) {
    EXPECT_THAT(changes, ElementsAre(ElementsAre(Property::Volume)));
  } else {
    EXPECT_THAT(changes, IsEmpty());
  }
  // Kept through the refreshes that follow, and set again to the same, not reported again.
  refresh("playing", "01:00:01:00", "01:00:00");
  EXPECT_EQ(model.properties().volume, row.read);
  // The refresh has reported that the disc plays; only what the second setting reports is of
  // interest.
  changes.clear();
  replies({""});
  model.set_volume(row.set);
  // The same value goes to the device again and uses up the reply, but is not reported.
  EXPECT_THAT(changes, IsEmpty());
  EXPECT_EQ(services->unused_replies(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeTest,
                         ::testing::ValuesIn(std::vector<VolumeCase>{
                             {"Half", 0.5, "setaudio <ID> volume to 500", 0.5},
                             {"Silent", 0.0, "setaudio <ID> volume to 0", 0.0},
                             {"Thousandths", 0.1234, "setaudio <ID> volume to 123", 0.123},
                             {"AboveOneIsOne", 1.5, "setaudio <ID> volume to 1000", 1.0, false},
                             {"NegativeIsSilent", -0.5, "setaudio <ID> volume to 0", 0.0},
                         }),
                         support::case_name);

TEST_F(WindowOnBusTest, AVolumeThatIsNoNumberOrThatTheDeviceRefusesChangesNothing) {
  load_stopped();
  changes.clear();
  // No reply is scripted, as a value that is not a number must be dropped before it reaches the
  // device.
  model.set_volume(std::nan(""));
  EXPECT_THAT(commands(), IsEmpty());
  services->fail(282);
  model.set_volume(0.5);
  EXPECT_THAT(commands(), ElementsAre("setaudio <ID> volume to 500"));
  // The command was sent and refused, so the property keeps its old value and does not run ahead
  // of the device.
  EXPECT_EQ(model.properties().volume, 1.0);
  EXPECT_THAT(changes, IsEmpty());
  // This failure is written to the errors, unlike a failed question for a track's type.
  EXPECT_NE(errors.str(), "");
}

}  // namespace
}  // namespace ui::mpris::testing
