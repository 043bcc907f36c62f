// RefreshStatus: the exact requests of each kind of run and what it writes to the window.

#include <string>
#include <vector>

#include "testing/support/case_name.h"
#include "ui/testing/window_fixture.h"

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The requests of a run that has no disc facts loaded, in the order they are sent. The last one
// names track 3 because the tests answer the track count with 3, and the 00:15:00 it is answered
// with gives the end of the disc, 03:00:15:00.
const std::vector<std::string> disc_facts_commands = {
    "status <ID> number of tracks", "status <ID> start position", "status <ID> time format",
    "status <ID> number of tracks", "status <ID> length track 3"};

// The log is compared element by element, so this is the order in which the window writes the
// buttons. It differs from the order of the flags in ButtonCase, where previous and next come
// before rewind and fast forward.
std::vector<std::string> all_buttons_disabled() {
  return {"cmdPlay.enabled 0", "cmdPause.enabled 0", "cmdStop.enabled 0", "cmdRW.enabled 0",
          "cmdFF.enabled 0",   "cmdPrev.enabled 0",  "cmdNext.enabled 0", "cmdEject.enabled 0"};
}

// Takes `a` by value and appends to that copy, so a shared list such as disc_facts_commands stays
// unchanged and calls can be nested.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Replies are queued in the order of the requests: open, set, mode and media present, then the
// disc facts, then the position and the length of the track it lies in. A request added to or
// dropped from the run would shift the later answers, so the list of commands is checked in full.
TEST_F(WindowTest, LoadOpensSelectsTmsfAndRefreshesOnce) {
  replies({"", "", "stopped", "true"});
  facts("3", "01:00:00:00", "00:15:00");
  replies({"01:00:00:00", "01:00:00"});
  form.run();

  EXPECT_THAT(commands(),
              ElementsAreArray(
                  concat(concat({"open cdaudio alias <ID> shareable", "set <ID> time format tmsf",
                                 "status <ID> mode", "status <ID> media present"},
                                disc_facts_commands),
                         {"status <ID> position", "status <ID> length track 1"})));
  // The fake's font is 14 pixels a character and 33 high in a 189 x 45 box: (189 - 182) / 2 is
  // 3.5, which goes to 4.
  EXPECT_THAT(
      form_log(),
      ElementsAre("show", "run_pending_events",
                  "lblPlayInfo.caption  Tracks: 3      Total Time: 03:00:15:00",
                  "picDisplay.pen 4 6", "picDisplay.print [01] 00:00:00  ", "cmdRW.enabled 0",
                  "cmdFF.enabled 1", "cmdPrev.enabled 0", "cmdNext.enabled 1", "cmdPlay.enabled 1",
                  "cmdPause.enabled 1", "cmdStop.enabled 1", "cmdEject.enabled 1",
                  "lblTrackInfo.caption  Track Time: 01:00:00",
                  "lblPlayInfo.caption  Tracks: 3      Total Time: 03:00:15:00",
                  "caption CD Player - stopped"));
  // The change of mode at the end of the run forgets the disc facts for the next run.
  EXPECT_FALSE(window->state().DiscInfoLoaded);
  EXPECT_EQ(window->state().TrackCount, 0);
  EXPECT_EQ(window->state().CurrentTrack, 1);
  // With no position remembered, the next run takes even an unmoved position as new and prints it
  // again.
  EXPECT_TRUE(window->refresh_memory().LastPosition.is_empty());
  // The mode is remembered although the facts are forgotten, so a next run that also answers
  // "stopped" sees no change of mode and can keep the facts it reads.
  EXPECT_EQ(window->refresh_memory().LastState, "stopped");
}

// The mode "open" settles the run by itself: media present is not asked, so three replies are
// enough.
TEST_F(WindowTest, DoorOpenAtLoadSetsTheCaptionAndAsksNothingMore) {
  replies({"", "", "open"});
  form.run();
  EXPECT_THAT(commands(), ElementsAre("open cdaudio alias <ID> shareable",
                                      "set <ID> time format tmsf", "status <ID> mode"));
  EXPECT_THAT(form_log(),
              ElementsAreArray(concat(concat({"show", "run_pending_events", "picDisplay.clear"},
                                             all_buttons_disabled()),
                                      {"lblPlayInfo.caption Please insert an audio cd",
                                       "lblTrackInfo.caption ", "caption CD Player - open"})));
}

TEST_F(WindowTest, DoorOpenClearsTheDisplayOnlyInTheFirstRunThatSeesIt) {
  load_stopped();
  replies({"open"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_THAT(commands(), ElementsAre("status <ID> mode"));
  EXPECT_THAT(form_log(),
              ElementsAreArray(concat(concat({"picDisplay.clear"}, all_buttons_disabled()),
                                      {"lblPlayInfo.caption Please insert an audio cd",
                                       "lblTrackInfo.caption ", "caption CD Player - open"})));

  // The mode is now the same as in the run before, so the clearing of the display and the window
  // caption drop out of the log, while the buttons and both labels are written again.
  replies({"open"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_THAT(commands(), ElementsAre("status <ID> mode"));
  EXPECT_THAT(form_log(), ElementsAreArray(concat(all_buttons_disabled(),
                                                  {"lblPlayInfo.caption Please insert an audio cd",
                                                   "lblTrackInfo.caption "})));
}

TEST_F(WindowTest, NoDiscDisablesTheButtonsButKeepsTheDisplay) {
  load_stopped();
  // Unlike an open door, "not ready" does not say whether there is a disc, so the run asks for
  // media present as well; "false" leads to the request to insert one.
  replies({"not ready", "false"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_THAT(commands(), ElementsAre("status <ID> mode", "status <ID> media present"));
  EXPECT_THAT(form_log(),
              ElementsAreArray(concat(all_buttons_disabled(),
                                      {"lblPlayInfo.caption Please insert an audio cd",
                                       "lblTrackInfo.caption ", "caption CD Player - not ready"})));
  // The line printed at load is still the only one, and the log above holds no picDisplay.clear.
  EXPECT_THAT(form.fake_picture(PictureName::picDisplay).printed(), ElementsAre("[01] 00:00:00  "));
}

// A disc that is there but still spinning up: the window waits with it, asks for no disc and
// reads none of its facts, each of which would wait for the disc.
TEST_F(WindowTest, ADiscSpinningUpIsLoadingNotMissing) {
  load_stopped();
  // The mode is the same as in the test without a disc; the "true" for media present alone turns
  // the message into the loading one.
  replies({"not ready", "true"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_THAT(commands(), ElementsAre("status <ID> mode", "status <ID> media present"));
  EXPECT_THAT(form_log(),
              ElementsAreArray(concat(all_buttons_disabled(),
                                      {"lblPlayInfo.caption Loading cd...", "lblTrackInfo.caption ",
                                       "caption CD Player - not ready"})));

  // Ready: the disc's facts are read as after any change of mode.
  replies({"stopped", "true"});
  // The step from "not ready" to "stopped" is itself a change of mode, yet the facts are read
  // within this same run.
  facts("3", "01:00:00:00", "00:15:00");
  replies({"01:00:00:00", "01:00:00"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_THAT(form_log(),
              ::testing::Contains("lblPlayInfo.caption  Tracks: 3      Total Time: 03:00:15:00"));
}

TEST_F(WindowTest, AnUnchangedPositionWritesNothing) {
  load_stopped();
  // Loading ends with the facts forgotten, so one more run is needed to load them and remember the
  // position; take() then drops what that run recorded.
  refresh_again("stopped", "01:00:00:00");
  take();
  // Three replies are enough: the facts are loaded, and an unmoved position asks for no track
  // length.
  replies({"stopped", "true", "01:00:00:00"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_THAT(commands(),
              ElementsAre("status <ID> mode", "status <ID> media present", "status <ID> position"));
  EXPECT_THAT(form_log(), IsEmpty());
  EXPECT_EQ(window->state().CurrentTrack, 1);
}

// A change of mode takes two runs to show in full. The first writes the caption and forgets the
// facts and the position; the second reads them anew, prints the line and sets the buttons for the
// new mode.
TEST_F(WindowTest, AChangeOfModeReprintsAStillPositionAndSetsTheButtons) {
  load_stopped();
  refresh_again("stopped", "01:00:00:00");
  take();
  // The facts are still loaded; only the mode differs.
  replies({"playing", "true", "01:00:00:00"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_THAT(form_log(), ElementsAre("caption CD Player - playing"));
  // The next run reads the facts again and prints the still position once more.
  refresh_again("playing", "01:00:00:00");
  const std::vector<std::string> log = form_log();
  EXPECT_THAT(log, ::testing::Contains("picDisplay.print [01] 00:00:00  "));
  EXPECT_THAT(log, ::testing::Contains("cmdPlay.enabled 0"));
  // An answer left over would mean that a run skipped a request these two runs are meant to make.
  EXPECT_EQ(services->unused_replies(), 0u);
}

// One form of position reply, with the line it must print and the track the window must take from
// it.
struct LineCase {
  std::string name;
  std::string position;
  std::string track_reply;  // empty when the track is not asked
  std::string printed;
  std::int32_t current_track;
};

class DisplayLineTest : public WindowTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DisplayLineTest, PrintsTrackAndTime) {
  const LineCase& row = GetParam();
  load_stopped();
  replies({"stopped", "true"});
  facts("3", "01:00:00:00", "00:15:00");
  replies({row.position});
  // Queued just for the rows in which the window asks for the track; in the others the length
  // request that follows would receive this answer instead of 00:30:00.
  if (!row.track_reply.empty()) replies({row.track_reply});
  replies({"00:30:00"});
  form.tick(TimerName::tmrUpdate);

  std::vector<std::string> expected =
      concat(concat({"status <ID> mode", "status <ID> media present"}, disc_facts_commands),
             {"status <ID> position"});
  if (!row.track_reply.empty()) expected.push_back("status <ID> current Track");
  expected.push_back("status <ID> length track " + std::to_string(row.current_track));
  EXPECT_THAT(commands(), ElementsAreArray(expected));
  // The first line comes from load_stopped, the second from the run under test.
  EXPECT_THAT(form.fake_picture(PictureName::picDisplay).printed(),
              ElementsAre("[01] 00:00:00  ", row.printed));
  EXPECT_EQ(window->state().CurrentTrack, row.current_track);
}

// A TMSF position carries its track in front, so 12:03:04:05 prints as [12] 03:04:05 with no
// further request. Other forms print whole, after a track number that is asked for and padded to
// two digits. The last two rows also have eleven characters and three colons, but not as the
// third, sixth and ninth characters, so they are not split.
INSTANTIATE_TEST_SUITE_P(
    Positions, DisplayLineTest,
    ::testing::ValuesIn(std::vector<LineCase>{
        {"Tmsf", "01:00:02:00", "", "[01] 00:02:00  ", 1},
        {"TmsfOnTrackTwelve", "12:03:04:05", "", "[12] 03:04:05  ", 12},
        {"Msf", "02:03:04", "3", "[03] 02:03:04  ", 3},
        {"Milliseconds", "123456", "2", "[02] 123456  ", 2},
        {"ThreeDigitTrackIsNotTmsf", "100:00:00:0", "100", "[100] 100:00:00:0  ", 100},
        {"ColonElsewhereIsNotTmsf", "1:00:00:000", "1", "[01] 1:00:00:000  ", 1},
    }),
    support::case_name);

// The reply has its colons where TMSF has them, so the window tries to read "x1" as a track
// number. The failure is reported on the error stream and the run stops there: the track length is
// not requested and the stop button is not enabled.
TEST_F(WindowTest, ATmsfPositionWithoutDigitsInItsTrackFieldEndsTheRun) {
  load_stopped();
  replies({"stopped", "true"});
  facts("3", "01:00:00:00", "00:15:00");
  replies({"x1:00:00:00"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_THAT(errors.str(), ::testing::HasSubstr("Error 13"));
  EXPECT_EQ(commands().back(), "status <ID> position");
  EXPECT_THAT(form_log(), ::testing::Not(::testing::Contains("cmdStop.enabled 1")));
}

struct ButtonCase {
  std::string name;
  std::string mode;
  std::string position;
  // cmdPlay, cmdPause, cmdStop, cmdPrev, cmdNext, cmdRW, cmdFF, cmdEject
  std::vector<bool> enabled;
};

class ButtonRulesTest : public WindowTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonRulesTest, FollowTrackPositionAndMode) {
  load_stopped();
  // Starts with every button off, so a 1 in the row shows that this run switched the button on and
  // is not left over from loading.
  for (ButtonName name : toolkit::all_buttons) form.button(name).set_enabled(false);
  refresh_again(GetParam().mode, GetParam().position);
  std::vector<bool> enabled;
  // Collected in the order of toolkit::all_buttons, which the flags of each row must follow.
  for (ButtonName name : toolkit::all_buttons) enabled.push_back(form.button(name).enabled());
  EXPECT_EQ(enabled, GetParam().enabled);
}

// Previous is off on track 1 and next on track 3, the last. Rewind is off at the start of the
// disc; play and fast forward are off from its end, 03:00:15:00, onwards. At 75 frames a second
// 03:00:14:74 is one frame short of that, so both are still on. Play is also off while playing,
// and pause is off in a mode such as "seeking".
INSTANTIATE_TEST_SUITE_P(
    DiscOfThreeTracks, ButtonRulesTest,
    ::testing::ValuesIn(std::vector<ButtonCase>{
        {"FirstTrackAtDiscStart", "stopped", "01:00:00:00", {1, 1, 1, 0, 1, 0, 1, 1}},
        {"MiddleTrackPlaying", "playing", "02:00:10:00", {0, 1, 1, 1, 1, 1, 1, 1}},
        {"LastTrackBeforeTheEnd", "stopped", "03:00:14:74", {1, 1, 1, 1, 0, 1, 1, 1}},
        {"AtTheDiscEnd", "stopped", "03:00:15:00", {0, 1, 1, 1, 0, 1, 0, 1}},
        {"BeyondTheDiscEnd", "stopped", "03:00:16:00", {0, 1, 1, 1, 0, 1, 0, 1}},
        {"OtherModeDisablesPause", "seeking", "02:00:00:00", {1, 0, 1, 1, 1, 1, 1, 1}},
    }),
    support::case_name);

// While minimised the window remembers the position but leaves the track alone, because the track
// is updated along with the printed line.
TEST_F(WindowTest, MinimisedPrintsNothingButFollowsThePosition) {
  load_stopped();
  form.set_minimized(true);
  refresh_again("stopped", "02:00:05:00");
  EXPECT_THAT(commands(), ::testing::Not(::testing::Contains("status <ID> current Track")));
  const std::vector<std::string> log = form_log();
  EXPECT_THAT(log, ::testing::Not(::testing::Contains(::testing::StartsWith("picDisplay"))));
  // Rewind goes by the position, which has left the start of the disc, and not by the track last
  // printed.
  EXPECT_THAT(log, ::testing::Contains("cmdRW.enabled 1"));
  // The track stays the one last printed, so previous stays off.
  EXPECT_THAT(log, ::testing::Contains("cmdPrev.enabled 0"));
  EXPECT_EQ(window->state().CurrentTrack, 1);
  EXPECT_EQ(window->refresh_memory().LastPosition, cdaudio::PositionValue("02:00:05:00"));

  form.set_minimized(false);
  // The position equals the one remembered while minimised, so restoring the window does not print
  // by itself and the display still shows track 1.
  replies({"stopped", "true", "02:00:05:00"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_THAT(form.fake_picture(PictureName::picDisplay).printed(), ElementsAre("[01] 00:00:00  "));
  // One second further on the position is new again: the line is printed, the track becomes 2 and
  // its length is requested, which takes the fourth reply.
  replies({"stopped", "true", "02:00:06:00", "00:30:00"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_THAT(form.fake_picture(PictureName::picDisplay).printed(),
              ElementsAre("[01] 00:00:00  ", "[02] 00:06:00  "));
  EXPECT_EQ(window->state().CurrentTrack, 2);
}

}  // namespace
}  // namespace ui::testing
