// The six transport buttons: the audio check, the request each makes and the refresh after it.

#include <string>
#include <vector>

#include "testing/support/case_name.h"
#include "ui/testing/window_fixture.h"

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Presses the transport buttons against scripted driver replies and compares the commands sent, in
// order. Setup leaves the window stopped on track 2 and then discards what was recorded, so a test
// sees what its own press caused. Replies are used up in the order of the commands, which means a
// changed command order also shifts the answers that later steps receive.
class TransportTest : public WindowTest {
 protected:
  void SetUp() override {
    load_stopped();
    // Track 2 has a neighbour on both sides, so Previous and Next both have somewhere to go.
    refresh_again("stopped", "02:00:00:00", "00:30:00");  // CurrentTrack 2
    take();
  }
};

TEST_F(TransportTest, PlayChecksTheShownTrackThenPlaysWithoutRefresh) {
  replies({"audio"});
  ASSERT_TRUE(form.click(ButtonName::cmdPlay));
  EXPECT_THAT(commands(), ElementsAre("status <ID> type track 2", "play <ID>"));
  // An empty form log is the evidence that no refresh ran, since a refresh would have written to
  // the display.
  EXPECT_THAT(form_log(), IsEmpty());
}

TEST_F(TransportTest, PauseTwiceWhilePlayingPausesThenPlaysOn) {
  // Pause asks the device for its mode instead of remembering the last press: playing leads to
  // pause, stopped leads to play. That play carries no position, so the sound goes on from where
  // it was halted.
  replies({"audio", "playing"});
  form.click(ButtonName::cmdPause);
  // The driver reports a paused disc as stopped.
  replies({"audio", "stopped"});
  form.click(ButtonName::cmdPause);
  EXPECT_THAT(commands(), ElementsAre("status <ID> type track 2", "status <ID> mode", "pause <ID>",
                                      "status <ID> type track 2", "status <ID> mode", "play <ID>"));
  EXPECT_THAT(form_log(), IsEmpty());
}

TEST_F(TransportTest, StopReturnsToTheTrackStartAndRefreshes) {
  // In order: the audio check, the stop, the current track, that track's start, the mode that
  // selects seek over play, the seek, then three answers for the refresh. The refresh asks for no
  // track length because the track is still 2.
  replies({"audio", "", "2", "02:00:00:00", "stopped", "", "stopped", "true", "02:00:00:00"});
  form.press_escape();
  EXPECT_THAT(
      commands(),
      ElementsAre("status <ID> type track 2", "stop <ID>", "status <ID> current Track",
                  "status <ID> position track 2", "status <ID> mode", "seek <ID> to 02:00:00:00",
                  "status <ID> mode", "status <ID> media present", "status <ID> position"));
}

TEST_F(TransportTest, EjectOpensTheDoorWithoutAudioCheckAndRefreshes) {
  // The first reply answers the door command and the second the refresh's mode query, which ends
  // there on "open".
  replies({"", "open"});
  form.click(ButtonName::cmdEject);
  EXPECT_THAT(commands(), ElementsAre("set <ID> door open", "status <ID> mode"));
  const std::vector<std::string> log = form_log();
  EXPECT_EQ(log.front(), "picDisplay.clear");
  EXPECT_EQ(log.back(), "caption CD Player - open");
  for (ButtonName name : toolkit::all_buttons) EXPECT_FALSE(enabled(name)) << name_of(name);
}

struct StepCase {
  std::string name;
  ButtonName button;
  std::string current_track;
  std::string target_track;
  std::string target_start;
};

class TrackStepTest : public TransportTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(TrackStepTest, MovesFromTheDevicesTrackAndRefreshes) {
  const StepCase& row = GetParam();
  // The first reply sets the starting point: from device track 2, Previous asks for the start of
  // track 1 and Next for that of track 3. Neither checks for audio first. The last reply is the
  // new track's length, needed because the track has changed.
  replies({row.current_track, row.target_start, "stopped", "", "stopped", "true", row.target_start,
           "00:45:00"});
  form.click(row.button);
  EXPECT_THAT(
      commands(),
      ElementsAre("status <ID> current Track", "status <ID> position track " + row.target_track,
                  "status <ID> mode", "seek <ID> to " + row.target_start, "status <ID> mode",
                  "status <ID> media present", "status <ID> position",
                  "status <ID> length track " + row.target_track));
}

INSTANTIATE_TEST_SUITE_P(Buttons, TrackStepTest,
                         ::testing::ValuesIn(std::vector<StepCase>{
                             {"Previous", ButtonName::cmdPrev, "2", "1", "01:00:00:00"},
                             {"Next", ButtonName::cmdNext, "2", "3", "03:00:00:00"},
                         }),
                         support::case_name);

TEST_F(TransportTest, PreviousToTheFirstTrackDisablesPrevious) {
  replies({"2", "01:00:00:00", "stopped", "", "stopped", "true", "01:00:00:00", "01:00:00"});
  form.click(ButtonName::cmdPrev);
  EXPECT_FALSE(enabled(ButtonName::cmdPrev));
  EXPECT_TRUE(enabled(ButtonName::cmdNext));
  // A disabled button refuses the click, so a step to before track 1 cannot be requested.
  EXPECT_FALSE(form.click(ButtonName::cmdPrev));
}

TEST_F(TransportTest, NextWhilePlayingPlaysOnFromTheNextTrack) {
  // With the mode "playing" the step sends a play from the new start where a stopped disc gets a
  // seek.
  replies({"2", "03:00:00:00", "playing"});
  form.click(ButtonName::cmdNext);
  const std::vector<std::string> sent = commands();
  // Guards the index below: three queries come first, so the play is the fourth command.
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[3], "play <ID> from 03:00:00:00");
}

struct DataTrackCase {
  std::string name;
  ButtonName button;
};

class DataTrackTest : public TransportTest, public ::testing::WithParamInterface<DataTrackCase> {};

TEST_P(DataTrackTest, WarnsAndDoesNothingElse) {
  // Anything sent after this answer, whether the button's own request or a refresh, would lengthen
  // the command list and fail the test.
  replies({"other"});
  form.click(GetParam().button);
  EXPECT_THAT(commands(), ElementsAre("status <ID> type track 2"));
  EXPECT_THAT(form_log(),
              ElementsAre("message_box 48 CD Player: This track does not contain audio data!"));
  ASSERT_EQ(form.message_boxes().size(), 1u);
  EXPECT_EQ(form.message_boxes()[0].title, "CD Player");
}

// Eject, Previous and Next are absent because they skip the audio check.
INSTANTIATE_TEST_SUITE_P(Buttons, DataTrackTest,
                         ::testing::ValuesIn(std::vector<DataTrackCase>{
                             {"Play", ButtonName::cmdPlay},
                             {"Pause", ButtonName::cmdPause},
                             {"Stop", ButtonName::cmdStop},
                         }),
                         support::case_name);

}  // namespace
}  // namespace ui::testing
