// Hold-to-seek: one step of 3000 ms in milliseconds, the limits at the disc's start and end,
// the time format given back, and the timer that repeats the step.

#include <string>
#include <vector>

#include "testing/support/case_name.h"
#include "ui/testing/window_fixture.h"

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// These tests press, hold and release the seek buttons while scripted answers take the drive's
// place. One helper queues the answers for a step and builds the commands that step must send;
// another does the same for the refresh that follows it. Answers are used up in the order they
// were queued, so the step is scripted before the refresh, and both before the press or tick that
// uses them.
enum class Limit { none, start, end };

// Position, start and length are the device's answers; moved_to_ms is the target once it is held
// to the limit. A rewind from 4000 on a disc starting at 2000 would reach 1000, so moved_to_ms is
// 2000 and limit is start.
struct SeekCase {
  std::string name;
  ButtonName button;
  int position_ms;
  int start_ms;
  int length_ms;
  int moved_to_ms;
  Limit limit;
};

class HoldToSeekTest : public WindowTest {
 protected:
  void SetUp() override {
    load_stopped();
    // Loading ends in a change of mode, which drops the disc facts, so a second refresh reads them
    // again and remembers still_position. Without it the refresh after a step would ask for the
    // facts too and script_still_refresh would not match.
    refresh_again("stopped", still_position);
    take();
  }

  // Scripts one step with a disc and returns the commands it sends, up to the time format
  // given back.
  std::vector<std::string> script_step(const SeekCase& row, const std::string& mode = "stopped",
                                       const std::string& saved_format = "tmsf") {
    const std::string start = std::to_string(row.start_ms);
    const std::string length = std::to_string(row.length_ms);
    std::vector<std::string> sent = {"status <ID> media present", "status <ID> time format",
                                     "set <ID> time format milliseconds", "status <ID> position",
                                     "status <ID> start position"};
    replies({"true", saved_format, "", std::to_string(row.position_ms), start});
    const std::vector<std::string> length_commands = {"status <ID> time format",
                                                      "status <ID> length"};
    // A rewind stopped at the start asks the start again and never the length. Any other step asks
    // the length once, and once more when it stops at the end. Before each length request the time
    // format is read, which by then is milliseconds.
    if (row.limit == Limit::start) {
      sent.push_back("status <ID> start position");
      replies({start});
    } else {
      sent.insert(sent.end(), length_commands.begin(), length_commands.end());
      replies({"milliseconds", length});
      if (row.limit == Limit::end) {
        sent.insert(sent.end(), length_commands.begin(), length_commands.end());
        replies({"milliseconds", length});
      }
    }
    sent.push_back("status <ID> mode");
    replies({mode, ""});
    sent.push_back((mode == "playing" ? "play <ID> from " : "seek <ID> to ") +
                   std::to_string(row.moved_to_ms));
    sent.push_back("set <ID> time format " + saved_format);
    replies({""});
    return sent;
  }

  // The refresh at the end of a step, finding the position it showed already.
  std::vector<std::string> script_still_refresh() {
    // The position is the one remembered in SetUp, so the refresh ends after three questions and
    // writes nothing to the form.
    replies({"stopped", "true", still_position});
    return {"status <ID> mode", "status <ID> media present", "status <ID> position"};
  }

  static std::vector<std::string> concat(std::vector<std::string> a,
                                         const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // Lies on track 2, where both cmdRW and cmdFF are enabled; at the disc's start cmdRW would be
  // off.
  const std::string still_position = "02:00:00:00";
};

class SeekStepTest : public HoldToSeekTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SeekStepTest, MovesOneStepOrStopsAtTheLimit) {
  const SeekCase& row = GetParam();
  // Kept as a statement of its own: as two arguments of concat the calls could run in either
  // order, and the refresh's answers might be queued before the step's.
  const std::vector<std::string> step = script_step(row);
  const std::vector<std::string> expected = concat(step, script_still_refresh());
  ASSERT_TRUE(form.mouse_down(row.button));
  EXPECT_THAT(commands(), ElementsAreArray(expected));

  const std::string tag = row.button == ButtonName::cmdRW ? "-3000" : "3000";
  std::vector<std::string> log = {"tmrMove.tag " + tag};
  if (row.limit != Limit::none) {
    log.push_back("tmrMove.enabled 0");
    log.push_back(std::string(row.limit == Limit::start ? "cmdRW" : "cmdFF") + ".enabled 0");
  }
  // The press switches the timer on after its first step, even when that step hit a limit and had
  // just switched it off.
  log.push_back("tmrMove.enabled 1");
  EXPECT_THAT(form_log(), ElementsAreArray(log));
}

// Reaching a limit exactly counts as hitting it: 5000 - 3000 is the start 2000, while 5001 gives
// 2001 and leaves the button on. The end is measured from the disc's start, so 297000 + 3000 =
// 300000 equals the length but is still 2000 short.
INSTANTIATE_TEST_SUITE_P(
    Steps, SeekStepTest,
    ::testing::ValuesIn(std::vector<SeekCase>{
        {"Forward", ButtonName::cmdFF, 10000, 2000, 300000, 13000, Limit::none},
        {"Rewind", ButtonName::cmdRW, 10000, 2000, 300000, 7000, Limit::none},
        {"RewindPastTheStart", ButtonName::cmdRW, 4000, 2000, 300000, 2000, Limit::start},
        {"RewindExactlyToTheStart", ButtonName::cmdRW, 5000, 2000, 300000, 2000, Limit::start},
        // The disc ends at its start plus its length: 302000.
        {"ForwardPastTheEnd", ButtonName::cmdFF, 300500, 2000, 300000, 302000, Limit::end},
        {"ForwardExactlyToTheEnd", ButtonName::cmdFF, 299000, 2000, 300000, 302000, Limit::end},
        {"ForwardOneShortOfTheEnd", ButtonName::cmdFF, 298999, 2000, 300000, 301999, Limit::none},
        {"ForwardToTheLengthIsShortOfTheEnd", ButtonName::cmdFF, 297000, 2000, 300000, 300000,
         Limit::none},
        {"ForwardPastTheEndOfADiscStartingAtZero", ButtonName::cmdFF, 298500, 0, 300000, 300000,
         Limit::end},
        {"RewindOneAboveTheStart", ButtonName::cmdRW, 5001, 2000, 300000, 2001, Limit::none},
    }),
    support::case_name);

TEST_F(HoldToSeekTest, HoldingStepsEvery100MsUntilTheEndThenStops) {
  script_step({"", ButtonName::cmdFF, 296000, 2000, 300000, 299000, Limit::none});
  script_still_refresh();
  form.mouse_down(ButtonName::cmdFF);
  EXPECT_TRUE(form.timer(TimerName::tmrMove).enabled());
  commands();

  // 299000 + 3000 meets the end at 2000 + 300000. This step comes from a tick, not a press, so
  // nothing switches the timer on again afterwards.
  const std::vector<std::string> step =
      script_step({"", ButtonName::cmdFF, 299000, 2000, 300000, 302000, Limit::end});
  const std::vector<std::string> expected = concat(step, script_still_refresh());
  form.advance_ms(100);
  EXPECT_THAT(commands(), ElementsAreArray(expected));
  EXPECT_FALSE(form.timer(TimerName::tmrMove).enabled());
  EXPECT_FALSE(enabled(ButtonName::cmdFF));
  EXPECT_FALSE(form.tick(TimerName::tmrMove));
  EXPECT_EQ(services->unused_replies(), 0u);
}

TEST_F(HoldToSeekTest, WhilePlayingEachStepPlaysOnFromTheTarget) {
  const std::vector<std::string> expected =
      script_step({"", ButtonName::cmdFF, 10000, 2000, 300000, 13000, Limit::none}, "playing");
  script_still_refresh();
  form.mouse_down(ButtonName::cmdFF);
  const std::vector<std::string> sent = commands();
  ASSERT_GE(sent.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + expected.size()), expected);
  EXPECT_THAT(sent, ::testing::Contains("play <ID> from 13000"));
}

TEST_F(HoldToSeekTest, TheStepGivesBackWhateverFormatItFound) {
  const std::vector<std::string> step = script_step(
      {"", ButtonName::cmdRW, 10000, 2000, 300000, 7000, Limit::none}, "stopped", "msf");
  script_still_refresh();
  form.mouse_down(ButtonName::cmdRW);
  const std::vector<std::string> sent = commands();
  // Looked up by index, since the refresh's commands come after the step's last one.
  EXPECT_EQ(sent[step.size() - 1], "set <ID> time format msf");
}

TEST_F(HoldToSeekTest, ReleaseStopsTheTimerAndRefreshesAtOnce) {
  script_step({"", ButtonName::cmdFF, 10000, 2000, 300000, 13000, Limit::none});
  script_still_refresh();
  form.mouse_down(ButtonName::cmdFF);
  take();
  const std::vector<std::string> refresh = script_still_refresh();
  form.mouse_up(ButtonName::cmdFF);
  EXPECT_THAT(commands(), ElementsAreArray(refresh));
  EXPECT_THAT(form_log(), ElementsAre("tmrMove.enabled 0"));
}

TEST_F(HoldToSeekTest, APressWithoutADiscLetsEventsRunAndRefreshes) {
  // The first answer tells the step there is no disc; the other two go to the refresh, which ends
  // there for the same reason.
  replies({"false", "not ready", "false"});
  int events_run = 0;
  form.on_run_pending_events([&] {
    ++events_run;
    EXPECT_FALSE(form.timer(TimerName::tmrMove).enabled());
  });
  form.mouse_down(ButtonName::cmdFF);
  EXPECT_EQ(events_run, 1);
  EXPECT_THAT(commands(), ElementsAre("status <ID> media present", "status <ID> mode",
                                      "status <ID> media present"));
  const std::vector<std::string> log = form_log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_THAT(std::vector<std::string>(log.begin(), log.begin() + 3),
              ElementsAre("tmrMove.tag 3000", "tmrMove.enabled 0", "run_pending_events"));
  EXPECT_EQ(log.back(), "tmrMove.enabled 1");
  EXPECT_EQ(form.caption(), "CD Player - not ready");

  // The press left the timer on; its next tick finds no disc either and stops it.
  replies({"false", "not ready", "false"});
  form.advance_ms(100);
  EXPECT_FALSE(form.timer(TimerName::tmrMove).enabled());
  EXPECT_EQ(events_run, 2);
}

TEST_F(HoldToSeekTest, AnErrorInMillisecondsLeavesTheFormatAndSkipsTheRefresh) {
  // This position cannot be turned into a number, which raises error 13 before any move. Setting
  // the format back, the refresh and the timer's start come later in the press and are skipped.
  replies({"true", "tmsf", "", "not a number"});
  form.mouse_down(ButtonName::cmdFF);
  EXPECT_THAT(commands(), ElementsAre("status <ID> media present", "status <ID> time format",
                                      "set <ID> time format milliseconds", "status <ID> position"));
  EXPECT_THAT(errors.str(), ::testing::HasSubstr("Error 13"));
  EXPECT_FALSE(form.timer(TimerName::tmrMove).enabled());
}

}  // namespace
}  // namespace ui::testing
