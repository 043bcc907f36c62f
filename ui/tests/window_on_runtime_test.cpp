// The window on the real MCI runtime and cdaudio driver over an in-memory disc, on the recording
// toolkit: the paths a user takes, end to end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "ui/tests/window_on_drive.h"

namespace ui::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using toolkit::ButtonName;
using toolkit::LabelName;
using toolkit::PictureName;
using toolkit::TimerName;
using toolkit::testing::FakeForm;

// Each test gets its own drive, form and window. The form's clock and drive.clock() are separate:
// advancing the disc raises no timer, so a test moves the drive on first and then calls tick() to
// have the window read it.
class WindowOnRuntimeTest : public ::testing::Test, protected WindowOnDrive {
 protected:
  void SetUp() override { form.run(); }
  // The window goes before errors is read, so anything it writes there while being destroyed is
  // checked too. A test that has already reset it loses nothing, as a second reset does nothing.
  void TearDown() override {
    window.reset();
    EXPECT_THAT(errors.str(), IsEmpty());
  }

  const std::vector<std::string>& printed() {
    return form.fake_picture(PictureName::picDisplay).printed();
  }
  // The guard is needed because back() on an empty vector is undefined, and the display holds no
  // lines after an eject.
  std::string last_line() { return printed().empty() ? "" : printed().back(); }
  std::string label(LabelName name) { return form.label(name).caption(); }
  bool enabled(ButtonName name) { return form.button(name).enabled(); }
  // One refresh as the 500 ms timer gives it.
  void tick() { ASSERT_TRUE(WindowOnDrive::tick()); }
};

TEST_F(WindowOnRuntimeTest, LoadShowsTheStoppedDiscAtItsStart) {
  EXPECT_EQ(form.caption(), "CD Player - stopped");
  EXPECT_THAT(printed(), ElementsAre("[01] 00:00:00  "));
  // The total is in tmsf (track, minute, second, frame), so it names the end of the disc as 15
  // seconds into track 3. It is not the running time, which is 60 + 30 + 15 = 105 seconds.
  EXPECT_EQ(label(LabelName::lblPlayInfo), " Tracks: 3      Total Time: 03:00:15:00");
  EXPECT_EQ(label(LabelName::lblTrackInfo), " Track Time: 01:00:00");
  EXPECT_FALSE(enabled(ButtonName::cmdRW));
  EXPECT_FALSE(enabled(ButtonName::cmdPrev));
  EXPECT_TRUE(enabled(ButtonName::cmdFF));
  EXPECT_TRUE(enabled(ButtonName::cmdPlay));
  EXPECT_TRUE(enabled(ButtonName::cmdNext));
  EXPECT_EQ(player().TimeFormat(), cdaudio::TimeFormatCode::tmsf);
}

TEST_F(WindowOnRuntimeTest, PlayThenTheClockMovesTheDisplay) {
  ASSERT_TRUE(form.click(ButtonName::cmdPlay));
  tick();
  EXPECT_EQ(form.caption(), "CD Player - playing");
  EXPECT_FALSE(enabled(ButtonName::cmdPlay));

  drive.clock()->advance(std::chrono::seconds{5});
  // Waits for the player to report the new position before refreshing; a tick taken too early
  // would print an older time.
  ASSERT_TRUE(eventually([&] { return player().Position() >= "01:00:05:00"; }));
  tick();
  EXPECT_EQ(last_line(), "[01] 00:05:00  ");
  EXPECT_TRUE(enabled(ButtonName::cmdRW));
}

TEST_F(WindowOnRuntimeTest, StopReturnsToTheStartOfThePlayingTrack) {
  // The display and track label follow the click at once, with no tick in between; the same holds
  // for cmdStop below.
  ASSERT_TRUE(form.click(ButtonName::cmdNext));
  EXPECT_EQ(last_line(), "[02] 00:00:00  ");
  EXPECT_EQ(label(LabelName::lblTrackInfo), " Track Time: 00:30:00");
  ASSERT_TRUE(form.click(ButtonName::cmdPlay));
  drive.clock()->advance(std::chrono::seconds{3});
  ASSERT_TRUE(eventually([&] { return player().Position() >= "02:00:03:00"; }));
  tick();
  EXPECT_EQ(last_line(), "[02] 00:03:00  ");

  ASSERT_TRUE(form.click(ButtonName::cmdStop));
  EXPECT_EQ(form.caption(), "CD Player - stopped");
  EXPECT_EQ(last_line(), "[02] 00:00:00  ");
  EXPECT_EQ(player().Position(), cdaudio::PositionValue("02:00:00:00"));
}

TEST_F(WindowOnRuntimeTest, HoldingFastForwardEndsExactlyOnTheEndOfTheDisc) {
  // Milliseconds make positions plain numbers that can be added. The format goes back to tmsf
  // before the tick, since that is the format the window works in after loading.
  player().TimeFormat(cdaudio::TimeFormatCode::milliseconds);
  const cdaudio::PositionValue start = player().Start();
  const cdaudio::PositionValue length = player().Length();
  ASSERT_EQ(start, cdaudio::PositionValue(2000.0));
  ASSERT_EQ(length, cdaudio::PositionValue(105000.0));
  // Positions count from the disc's start at 2000, not from zero, so the end is 2000 + 105000 =
  // 107000. Setting 102000 lands 10 seconds into track 3, which begins at 2000 + 60000 + 30000 =
  // 92000.
  const double end_ms = start.number() + length.number();
  player().Position(cdaudio::PositionValue(end_ms - 5000));
  player().TimeFormat(cdaudio::TimeFormatCode::tmsf);
  tick();
  EXPECT_EQ(last_line(), "[03] 00:10:00  ");

  ASSERT_TRUE(form.mouse_down(ButtonName::cmdFF));
  // The press counts as the first step and each 100 ms advance as one more. The limit of 10 ends
  // the loop even if tmrMove never switches off; two steps are expected for the 5 seconds left.
  int steps = 1;
  for (; steps < 10 && form.timer(TimerName::tmrMove).enabled(); ++steps) form.advance_ms(100);
  form.mouse_up(ButtonName::cmdFF);
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(form.timer(TimerName::tmrMove).enabled());

  // The refresh after the step and the ticks after it find the disc at its end, where the tmsf
  // position equals the length: fast-forward and play stay off.
  EXPECT_EQ(last_line(), "[03] 00:15:00  ");
  EXPECT_FALSE(enabled(ButtonName::cmdFF));
  EXPECT_FALSE(enabled(ButtonName::cmdPlay));
  EXPECT_TRUE(enabled(ButtonName::cmdRW));
  tick();
  EXPECT_FALSE(enabled(ButtonName::cmdFF));
  EXPECT_EQ(player().TimeFormat(), cdaudio::TimeFormatCode::tmsf);
  EXPECT_EQ(player().Position(), player().Length());
  // Equal tmsf values could hide a difference smaller than a frame, so the end is compared in
  // milliseconds as well.
  player().TimeFormat(cdaudio::TimeFormatCode::milliseconds);
  EXPECT_EQ(player().Position(), cdaudio::PositionValue(end_ms));
}

TEST_F(WindowOnRuntimeTest, HoldingRewindEndsExactlyOnTheStart) {
  player().Track(1);
  player().TimeFormat(cdaudio::TimeFormatCode::milliseconds);
  const cdaudio::PositionValue start = player().Start();
  player().Position(cdaudio::PositionValue(start.number() + 4000));
  player().TimeFormat(cdaudio::TimeFormatCode::tmsf);
  tick();
  EXPECT_EQ(last_line(), "[01] 00:04:00  ");

  // The press itself steps back 3 seconds, from 4 to 1. The next step has just 1 second left, so
  // it must stop at the start of the disc and switch tmrMove off.
  ASSERT_TRUE(form.mouse_down(ButtonName::cmdRW));
  EXPECT_EQ(last_line(), "[01] 00:01:00  ");
  form.advance_ms(100);
  EXPECT_FALSE(form.timer(TimerName::tmrMove).enabled());
  EXPECT_FALSE(enabled(ButtonName::cmdRW));
  EXPECT_EQ(last_line(), "[01] 00:00:00  ");
  // cmdRW is disabled by now, so the fake raises no mouse-up event; the hold has to end without
  // one.
  form.mouse_up(ButtonName::cmdRW);
}

TEST_F(WindowOnRuntimeTest, EjectOpensTheDoorAndDisablesEverything) {
  // Without wait, as the window sends it: the refresh right after the click sees the open door.
  ASSERT_TRUE(form.click(ButtonName::cmdEject));
  EXPECT_EQ(form.caption(), "CD Player - open");
  EXPECT_THAT(printed(), IsEmpty());
  EXPECT_EQ(label(LabelName::lblPlayInfo), "Please insert an audio cd");
  for (ButtonName name : toolkit::all_buttons) EXPECT_FALSE(enabled(name)) << name_of(name);
  // The window already shows the open door, but the tray itself may finish opening later, hence
  // the wait.
  EXPECT_TRUE(eventually([&] { return drive.disc()->tray_is_open(); }));
}

TEST_F(WindowOnRuntimeTest, ClosingWhilePlayingStopsTheDisc) {
  // A second device on the same drive sees the mode after the window's player has gone.
  const std::string watch_id = send_command("open cdaudio alias watch shareable");
  // Searching backwards from position 0 can match just at the start, so this tests for the prefix
  // "error".
  ASSERT_EQ(watch_id.rfind("error", 0), std::string::npos) << watch_id;
  ASSERT_TRUE(form.click(ButtonName::cmdPlay));
  EXPECT_EQ(send_command("status watch mode"), "playing");

  // Unloading the form leaves the disc playing; it stops when the window object is destroyed.
  // player() must not be used after that reset, as it dereferences window.
  form.close_by_user();
  EXPECT_TRUE(form.unloaded());
  EXPECT_EQ(send_command("status watch mode"), "playing");
  window.reset();
  EXPECT_EQ(send_command("status watch mode"), "stopped");
  EXPECT_EQ(send_command("close watch"), "");
}

}  // namespace
}  // namespace ui::testing
