// Events as the window logic receives them: clicks, presses and releases, the Esc key, timer
// ticks, the banner's click, and exceptions escaping a handler.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "ui/qt/qt_form.h"

namespace ui::qt {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using toolkit::ButtonName;
using toolkit::MouseButton;
using toolkit::MouseEvent;
using toolkit::TimerName;

// The tests feed a form simulated mouse and key input, or let its timers run, and compare what its
// handlers recorded with the exact expected list or count. The fixture logs events of cmdStop and
// cmdRW only, so what happens on another button shows up only through its effect on those two.
// Timer tests wait inside the Qt event loop until a counter reaches its target, with this limit as
// the cut-off, and so do not depend on exact timing.
constexpr int wait_timeout_ms = 5000;

class EventsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Switched off before the window shows, so that none of its ticks fall into tests that run the
    // event loop; the timer tests enable it again themselves.
    form.timer(TimerName::tmrUpdate).set_enabled(false);
    form.show();
    for (ButtonName name : {ButtonName::cmdStop, ButtonName::cmdRW}) {
      toolkit::Button& button = form.button(name);
      // The handlers run long after this loop has ended, so they capture the prefix by value.
      const std::string prefix(toolkit::name_of(name));
      button.on_click([this, prefix] { events.push_back(prefix + " click"); });
      button.on_mouse_down([this, prefix](const MouseEvent& event) {
        events.push_back(prefix + (event.button == MouseButton::right ? " down right" : " down"));
      });
      button.on_mouse_up([this, prefix](const MouseEvent&) { events.push_back(prefix + " up"); });
    }
  }

  // Must stay ahead of the two references, which are bound to its buttons as the members are
  // initialised in this order.
  QtForm form;
  PushButton& stop = form.push_button(ButtonName::cmdStop);
  PushButton& rw = form.push_button(ButtonName::cmdRW);
  std::vector<std::string> events;
};

// The right button yields "down right" and a plain "up", as the release handler does not look at
// the button, and no click follows.
TEST_F(EventsTest, PressAndReleaseComeBeforeTheClick) {
  QTest::mouseClick(&rw, Qt::LeftButton);
  QTest::mousePress(&rw, Qt::RightButton);
  QTest::mouseRelease(&rw, Qt::RightButton);
  EXPECT_THAT(events,
              ElementsAre("cmdRW down", "cmdRW up", "cmdRW click", "cmdRW down right", "cmdRW up"));
}

TEST_F(EventsTest, DisabledButtonsGetNoEvents) {
  rw.set_enabled(false);
  stop.set_enabled(false);
  EXPECT_FALSE(rw.enabled());
  QTest::mouseClick(&rw, Qt::LeftButton);
  QTest::mouseClick(&stop, Qt::LeftButton);
  // Esc counts as a click on cmdStop, so it has to stay silent too while that button is disabled.
  QTest::keyClick(&form.window(), Qt::Key_Escape);
  EXPECT_THAT(events, IsEmpty());
  rw.set_enabled(true);
  EXPECT_TRUE(rw.enabled());
  // The same handlers log again once the button is enabled, which shows that the earlier silence
  // came from the disabled state.
  QTest::mouseClick(&rw, Qt::LeftButton);
  EXPECT_THAT(events, ElementsAre("cmdRW down", "cmdRW up", "cmdRW click"));
}

TEST_F(EventsTest, ClickByProgramRaisesClickAloneAndOnlyWhileEnabled) {
  toolkit::Button& button = rw;
  button.click();
  rw.set_enabled(false);
  // This call must be dropped: the log keeps the one entry from the first click, with no "down" or
  // "up" beside it.
  button.click();
  EXPECT_THAT(events, ElementsAre("cmdRW click"));
}

TEST_F(EventsTest, EscapeClicksStopOnlyWhileItIsEnabled) {
  // Focus sits on another button, so cmdStop gets its click from the key and not from being
  // focused.
  form.push_button(ButtonName::cmdPlay).setFocus();
  QTest::keyClick(&form.window(), Qt::Key_Escape);
  QTest::keyClick(&form.push_button(ButtonName::cmdPlay), Qt::Key_Escape);
  stop.set_enabled(false);
  QTest::keyClick(&form.window(), Qt::Key_Escape);
  EXPECT_THAT(events, ElementsAre("cmdStop click", "cmdStop click"));
}

TEST_F(EventsTest, KeysPressedInTheWindowReachThePlatformKeyboardOnce) {
  PushButton& play = form.push_button(ButtonName::cmdPlay);
  form.window().activateWindow();
  // Qt names a focus widget only in the active window, so the focus check below depends on this
  // wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window(), wait_timeout_ms));
  play.setFocus();
  ASSERT_EQ(QApplication::focusWidget(), &play);
  // Discards a press that may be left from earlier, so that the first check below can only be met
  // by the key sent next.
  platform::win32::take_key_press(platform::win32::VK_CANCEL);
  QTest::keyClick(&play, Qt::Key_Pause, Qt::ControlModifier);  // Ctrl+Break
  EXPECT_TRUE(platform::win32::take_key_press(platform::win32::VK_CANCEL));
  // Taking a press also clears it, so a second take finds nothing unless the key was recorded
  // twice.
  EXPECT_FALSE(platform::win32::take_key_press(platform::win32::VK_CANCEL));
  QTest::keyClick(&play, Qt::Key_Escape);
  EXPECT_TRUE(platform::win32::take_key_press(0x1B));
  QTest::keyClick(&play, Qt::Key_Q);
  EXPECT_TRUE(platform::win32::take_key_press('Q'));
  // Of the three keys only Esc clicks cmdStop; it is recorded as a key press as well.
  EXPECT_THAT(events, ElementsAre("cmdStop click"));
}

TEST_F(EventsTest, TimersTickWhileEnabledAndCarryTheirTag) {
  toolkit::Timer& move = form.timer(TimerName::tmrMove);
  toolkit::Timer& update = form.timer(TimerName::tmrUpdate);
  EXPECT_EQ(move.tag(), "(MILLISECONDS TO MOVE)");
  EXPECT_EQ(update.interval_ms(), 500);
  EXPECT_EQ(move.interval_ms(), 100);
  move.set_tag("-3000");
  EXPECT_EQ(move.tag(), "-3000");

  int move_ticks = 0;
  int update_ticks = 0;
  move.on_timer([&] {
    // The handler disables its own timer from within the third tick, and no fourth may follow.
    if (++move_ticks == 3) move.set_enabled(false);
  });
  update.on_timer([&] { ++update_ticks; });
  move.set_interval_ms(10);
  move.set_enabled(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return move_ticks == 3; }, wait_timeout_ms));
  EXPECT_FALSE(move.enabled());
  // A slower timer started afterwards ticks twice; the stopped one stays silent meanwhile.
  update.set_interval_ms(30);
  update.set_enabled(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return update_ticks == 2; }, wait_timeout_ms));
  // Two ticks at 30 ms take about 60 ms, in which a timer still running at 10 ms would have ticked
  // about six times.
  EXPECT_EQ(move_ticks, 3);
}

TEST_F(EventsTest, AnIntervalOfZeroStopsTheTicks) {
  toolkit::Timer& move = form.timer(TimerName::tmrMove);
  toolkit::Timer& update = form.timer(TimerName::tmrUpdate);
  int move_ticks = 0;
  int update_ticks = 0;
  move.on_timer([&] { ++move_ticks; });
  update.on_timer([&] { ++update_ticks; });
  move.set_enabled(true);
  move.set_interval_ms(0);
  update.set_interval_ms(20);
  update.set_enabled(true);
  // Eight ticks at 20 ms take about 160 ms, longer than the designed 100 ms of the other timer, so
  // a zero that was merely ignored would show up as a tick.
  ASSERT_TRUE(QTest::qWaitFor([&] { return update_ticks == 8; }, wait_timeout_ms));
  EXPECT_EQ(move_ticks, 0);
  // Zero silences the timer without changing its enabled state.
  EXPECT_TRUE(move.enabled());
}

TEST_F(EventsTest, BannerClickIsALeftClickOnTheStrip) {
  int clicks = 0;
  form.picture(toolkit::PictureName::picBanner).on_click([&] { ++clicks; });
  PictureBox& banner = form.picture_box(toolkit::PictureName::picBanner);
  // x = 300 lies to the right of the 260 pixel wide picture but inside the strip of 374, so the
  // whole strip takes clicks.
  QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(300, 20));
  QTest::mouseClick(&banner, Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_EQ(clicks, 1);
  form.run_pending_events();  // the pointer comes after the first paint
  EXPECT_EQ(banner.cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(banner.cursor().pixmap().size(), QSize(32, 32));
}

TEST_F(EventsTest, AnEscapingErrorGoesToTheErrorHandlerAndEventsGoOn) {
  std::vector<std::string> errors;
  form.on_error([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::runtime_error& e) {
      errors.push_back(e.what());
    }
  });
  // Takes the place of the fixture's click handler, which is why the expected log has no "cmdStop
  // click".
  form.button(ButtonName::cmdStop).on_click([] { throw std::runtime_error("no disc"); });
  QTest::mouseClick(&stop, Qt::LeftButton);
  // A click on the other button after the error shows that events are still delivered.
  QTest::mouseClick(&rw, Qt::LeftButton);
  EXPECT_THAT(errors, ElementsAre("no disc"));
  EXPECT_THAT(events,
              ElementsAre("cmdStop down", "cmdStop up", "cmdRW down", "cmdRW up", "cmdRW click"));
}

}  // namespace
}  // namespace ui::qt
