// The window's refresh hook, which the media player model follows.

#include <string>
#include <vector>

#include "ui/testing/window_fixture.h"

namespace ui::testing {
namespace {

using ::testing::ElementsAre;

class RefreshedHookTest : public WindowTest {
 protected:
  RefreshedHookTest() {
    window->on_refreshed([this](const frmCDPlayer::Refreshed& refreshed) {
      runs.push_back(refreshed.position.is_empty() ? "no position" : refreshed.position.to_text());
      facts.push_back(refreshed);
    });
  }

  std::vector<std::string> runs;
  std::vector<frmCDPlayer::Refreshed> facts;
};

TEST_F(RefreshedHookTest, FollowsEveryCompletedRunWithThePositionItRead) {
  load_stopped("01:00:02:00");
  refresh_again("stopped", "01:00:02:00");
  replies({"stopped", "true", "01:00:02:00"});  // unchanged: nothing written, still a run
  form.tick(TimerName::tmrUpdate);
  replies({"open"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_THAT(runs, ElementsAre("01:00:02:00", "01:00:02:00", "01:00:02:00", "no position"));
  EXPECT_EQ(services->unused_replies(), 0u);
}

// The facts come from what the run read and set, not from the captions it wrote: a run that
// writes no label still carries the track time shown.
TEST_F(RefreshedHookTest, CarriesWhatTheRunReadAndSet) {
  load_stopped("01:00:02:00", "01:00:00");
  refresh_again("stopped", "01:00:02:00", "01:00:00");
  replies({"stopped", "true", "01:00:02:00"});
  form.tick(TimerName::tmrUpdate);
  form.button(ButtonName::cmdFF).set_enabled(false);  // as hold-to-seek does at the disc's end
  replies({"stopped", "true", "01:00:02:00"});
  form.tick(TimerName::tmrUpdate);
  replies({"open"});
  form.tick(TimerName::tmrUpdate);
  ASSERT_EQ(facts.size(), 5u);
  EXPECT_EQ(services->unused_replies(), 0u);

  for (std::size_t run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(facts[run].mode, "stopped");
    EXPECT_EQ(facts[run].track, 1);
    EXPECT_EQ(facts[run].track_length, "01:00:00");
    EXPECT_FALSE(facts[run].is_enabled(ButtonName::cmdPrev));
    EXPECT_TRUE(facts[run].is_enabled(ButtonName::cmdNext));
    EXPECT_TRUE(facts[run].is_enabled(ButtonName::cmdPlay));
    EXPECT_TRUE(facts[run].is_enabled(ButtonName::cmdPause));
    EXPECT_EQ(facts[run].is_enabled(ButtonName::cmdFF), run < 3);
  }
  EXPECT_EQ(facts[4].mode, "open");
  EXPECT_TRUE(facts[4].position.is_empty());
  EXPECT_EQ(facts[4].track_length, "");
  for (ButtonName button : toolkit::all_buttons) EXPECT_FALSE(facts[4].is_enabled(button));
}

TEST_F(RefreshedHookTest, MissesARunThatRaised) {
  load_stopped();
  replies({"stopped", "true"});
  services->fail(257);  // the disc facts cannot be read
  form.tick(TimerName::tmrUpdate);
  EXPECT_THAT(runs, ElementsAre("01:00:00:00"));
  EXPECT_NE(errors.str(), "");
  window->on_refreshed({});
  replies({"open"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_EQ(runs.size(), 1u);
}

}  // namespace
}  // namespace ui::testing
