// The window's refresh hook, which the media player model follows.

#include <string>
#include <vector>

#include "ui/tests/window_fixture.h"

namespace ui::testing {
namespace {

using ::testing::ElementsAre;

class RefreshedHookTest : public WindowTest {
 protected:
  RefreshedHookTest() {
    window->on_refreshed([this](const cdaudio::PositionValue& position) {
      runs.push_back(position.is_empty() ? "no position" : position.to_text());
    });
  }

  std::vector<std::string> runs;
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
