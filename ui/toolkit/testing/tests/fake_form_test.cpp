/*
 * Checks that the recording form keeps the toolkit's contract, so that tests of the window logic
 * can rely on it. The tests register handlers that mostly append to `events`, then play the user,
 * the clock or another thread. They compare `events` with the expected order of handlers, or
 * form.log() with the expected order of writes.
 */
#include "ui/toolkit/testing/fake_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ui::toolkit::testing {
namespace {

using ::testing::ElementsAre;

// GoogleTest builds a new fixture for each test, so the clock starts at 0 with an empty log and no
// handlers.
class FakeFormTest : public ::testing::Test {
 protected:
  FakeForm form;
  std::vector<std::string> events;
};

// The expected values are spelled out instead of taken from the constants in toolkit.h, so a
// changed design value fails here.
TEST_F(FakeFormTest, StartsWithTheDesignContents) {
  EXPECT_EQ(form.caption(), "CD Player - loading");
  EXPECT_EQ(form.label(LabelName::lblPlayInfo).caption(), "Loading cd...");
  EXPECT_EQ(form.label(LabelName::lblTrackInfo).caption(), "");
  EXPECT_EQ(form.button(ButtonName::cmdNext).caption(), ">>|");
  for (ButtonName b : all_buttons) EXPECT_TRUE(form.button(b).enabled()) << name_of(b);
  EXPECT_TRUE(form.timer(TimerName::tmrUpdate).enabled());
  EXPECT_EQ(form.timer(TimerName::tmrUpdate).interval_ms(), 500);
  EXPECT_FALSE(form.timer(TimerName::tmrMove).enabled());
  EXPECT_EQ(form.timer(TimerName::tmrMove).interval_ms(), 100);
  EXPECT_EQ(form.timer(TimerName::tmrMove).tag(), "(MILLISECONDS TO MOVE)");
  EXPECT_EQ(form.picture(PictureName::picDisplay).inner_width(), 189);
}

TEST_F(FakeFormTest, DisabledButtonsGetNoEventsAndEscapeFollowsStop) {
  Button& stop = form.button(ButtonName::cmdStop);
  Button& rw = form.button(ButtonName::cmdRW);
  stop.on_click([&] { events.push_back("stop"); });
  rw.on_mouse_down([&](const MouseEvent&) { events.push_back("rw down"); });
  rw.on_mouse_up([&](const MouseEvent&) { events.push_back("rw up"); });

  EXPECT_TRUE(form.press_escape());
  EXPECT_TRUE(form.mouse_down(ButtonName::cmdRW));
  // Disabled between press and release, the button gets no MouseUp: "rw up" is missing from the
  // events below.
  stop.set_enabled(false);
  rw.set_enabled(false);
  EXPECT_FALSE(form.press_escape());
  EXPECT_FALSE(form.click(ButtonName::cmdStop));
  EXPECT_FALSE(form.mouse_up(ButtonName::cmdRW));
  EXPECT_THAT(events, ElementsAre("stop", "rw down"));
}

// Button::click() returns nothing, so the events are the evidence: three clicks leave one "play".
// The MouseDown handler is there to show that a click by program doesn't raise it.
TEST_F(FakeFormTest, ClickByProgramActsOnlyOnAnEnabledButtonOfALiveWindow) {
  Button& play = form.button(ButtonName::cmdPlay);
  play.on_click([&] { events.push_back("play"); });
  play.on_mouse_down([&](const MouseEvent&) { events.push_back("play down"); });
  play.click();
  play.set_enabled(false);
  play.click();
  // Enabled again, so that the last click is stopped by the gone window and not by the disabled
  // button.
  play.set_enabled(true);
  form.unload();
  play.click();
  EXPECT_THAT(events, ElementsAre("play"));
}

TEST_F(FakeFormTest, CloseTakesTheUnloadPathAndRaiseRestores) {
  form.on_unload([&](UnloadEvent&) { events.push_back("unload handler"); });
  // Not a write by the window logic, so it leaves no log entry; the log starts with "raise".
  form.set_minimized(true);
  form.raise();
  EXPECT_FALSE(form.minimized());
  form.close();
  EXPECT_TRUE(form.unloaded());
  EXPECT_THAT(events, ElementsAre("unload handler"));
  EXPECT_THAT(form.log(), ElementsAre("raise", "unload", "gone"));
}

TEST_F(FakeFormTest, TimersTickInTimeOrderAndStopAtOnce) {
  Timer& update = form.timer(TimerName::tmrUpdate);
  Timer& move = form.timer(TimerName::tmrMove);
  update.on_timer([&] { events.push_back("update@" + std::to_string(form.now_ms())); });
  move.on_timer([&] {
    events.push_back("move@" + std::to_string(form.now_ms()));
    // Still on at 450, the timer switches itself off at 550. Its next due time, 650, was already
    // set by then, yet no tick comes.
    if (form.now_ms() >= 500) move.set_enabled(false);
  });
  form.advance_ms(250);
  move.set_enabled(true);  // due at 350, 450, 550
  move.set_enabled(true);  // already on: no restart
  // Runs from 250 to 1000. The end is included, so the update tick due exactly at 1000 is raised.
  form.advance_ms(750);
  EXPECT_THAT(events, ElementsAre("move@350", "move@450", "update@500", "move@550", "update@1000"));
}

TEST_F(FakeFormTest, UnloadRunsTheHandlerWhichMayKeepTheWindow) {
  int unloads = 0;
  // Assigns the result of the comparison: the first unload counts to 1 and keeps the window, the
  // second counts to 2 and lets it go.
  form.on_unload([&](UnloadEvent& event) { event.keep_open = ++unloads == 1; });
  form.close_by_user();
  EXPECT_FALSE(form.unloaded());
  EXPECT_NE(form.window_handle(), 0u);
  form.unload();
  EXPECT_TRUE(form.unloaded());
  EXPECT_EQ(form.window_handle(), 0u);
  form.unload();  // gone: nothing more
  EXPECT_EQ(unloads, 2);
  // tmrUpdate is still enabled; the tick is refused because the window has gone.
  EXPECT_FALSE(form.tick(TimerName::tmrUpdate));
}

TEST_F(FakeFormTest, RecordsWritesInOrderWithPendingEventsInside) {
  form.fake_picture(PictureName::picDisplay).set_metrics(10, 20);
  // The click happens inside run_pending_events(), so "caption clicked" must come right after that
  // entry and before the drawing.
  form.on_run_pending_events([&] { form.click(ButtonName::cmdPlay); });
  form.button(ButtonName::cmdPlay).on_click([&] { form.set_caption("clicked"); });
  form.on_load([&] {
    form.show();
    form.run_pending_events();
    PictureBox& display = form.picture(PictureName::picDisplay);
    // Centres the text: 189 / 2 - (4 * 10) / 2 = 94.5 - 20 = 74.5.
    display.set_pen(display.inner_width() / 2 - display.text_width("[00]") / 2, 2.5f);
    display.print("[00]");
    form.message_box("Hi", 0);
    form.message_box("Careful", 48, "Title");
    form.message_box("Failed", 16, std::nullopt, "the reason");
  });
  form.run();
  EXPECT_THAT(form.log(),
              ElementsAre("show", "run_pending_events", "caption clicked",
                          "picDisplay.pen 74.5 2.5", "picDisplay.print [00]",
                          "message_box 0 CD Player: Hi", "message_box 48 Title: Careful",
                          "message_box 16 CD Player: Failed | detail: the reason"));
  // The pen went down one line of 20 from 2.5. Both numbers are exact in a float, so plain
  // equality holds.
  EXPECT_EQ(form.picture(PictureName::picDisplay).pen_y(), 22.5f);
  ASSERT_EQ(form.message_boxes().size(), 3u);
  // The call keeps what was passed, no title, although the log shows "CD Player".
  EXPECT_FALSE(form.message_boxes()[0].title.has_value());
  EXPECT_EQ(form.message_boxes()[1].detail, "");
  EXPECT_EQ(form.message_boxes()[2].detail, "the reason");
}

TEST_F(FakeFormTest, AnEscapingErrorReachesTheErrorHandlerOrTheTest) {
  form.timer(TimerName::tmrUpdate).on_timer([] { throw std::runtime_error("tick failed"); });
  // Without an error handler the exception leaves tick() itself. The clock is still at 0 and the
  // next tick is due at 500.
  EXPECT_THROW(form.tick(TimerName::tmrUpdate), std::runtime_error);
  int errors = 0;
  form.on_error([&](std::exception_ptr) { ++errors; });
  form.advance_ms(1000);
  // Ticks at 500 and 1000: the first failure doesn't stop the second tick.
  EXPECT_EQ(errors, 2);
}

// Posted handlers wait for the test's turn of the event loop, as they would for Qt's.
TEST_F(FakeFormTest, HandlersPostedFromAnyThreadRunInOrderAtTheirTurnUntilGone) {
  const std::thread::id test_thread = std::this_thread::get_id();
  std::vector<bool> on_test_thread;
  std::thread poster([&] {
    for (int i = 0; i < 2; ++i) {
      // Takes i by value, since the loop variable is gone when the handler runs.
      form.post([&, i] {
        events.push_back("posted " + std::to_string(i));
        on_test_thread.push_back(std::this_thread::get_id() == test_thread);
      });
    }
  });
  // With the poster finished, both handlers are queued, and the empty events prove that post() ran
  // neither of them.
  poster.join();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(form.run_posted(), 2);
  EXPECT_THAT(events, ElementsAre("posted 0", "posted 1"));
  EXPECT_THAT(on_test_thread, ElementsAre(true, true));
  EXPECT_EQ(form.run_posted(), 0);

  int errors = 0;
  form.on_error([&](std::exception_ptr) { ++errors; });
  form.post([] { throw std::runtime_error("posted failed"); });
  // A handler that throws still counts as run.
  EXPECT_EQ(form.run_posted(), 1);
  EXPECT_EQ(errors, 1);

  // Queued while the window lives but dropped at its turn, so events keeps its two entries from
  // the first batch.
  form.post([&] { events.push_back("after the window went"); });
  form.unload();
  EXPECT_EQ(form.run_posted(), 0);
  EXPECT_EQ(events.size(), 2u);
}

}  // namespace
}  // namespace ui::toolkit::testing
