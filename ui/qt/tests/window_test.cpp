// The form's life: Load and Unload around the event loop, closing by the user, the window handle
// that IsWindow knows, messages posted to it from other threads, message boxes, minimising.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32.h"
#include "testing/support/case_name.h"
#include "ui/qt/qt_form.h"

namespace ui::qt {
namespace {

using testing::ElementsAre;

// A bound on failure, not a delay: the waits below end as soon as their condition holds.
constexpr int wait_timeout_ms = 5000;

// run() raises Load before it makes its event loop, so an unload from there finds no loop to quit.
// run() has to notice that the form is gone and return, or this test would hang.
TEST(FormLifeTest, RunReturnsOnceLoadHasUnloadedTheWindow) {
  QtForm form;
  std::vector<std::string> events;
  form.on_unload([&](toolkit::UnloadEvent&) { events.push_back("unload"); });
  form.on_load([&] {
    events.push_back("load");
    form.show();
    form.run_pending_events();
    form.unload();
    events.push_back("load done");
  });
  form.run();
  // Unload is raised inside the unload() call, hence before the rest of the Load handler.
  EXPECT_THAT(events, ElementsAre("load", "unload", "load done"));
  EXPECT_TRUE(form.unloaded());
  EXPECT_FALSE(form.window().isVisible());
}

TEST(FormLifeTest, ClosingByTheUserRaisesUnloadWhichMayKeepTheWindow) {
  QtForm form;
  int unloads = 0;
  // True for the first unload only: the count goes to 1 and keeps the window, then to 2 and lets
  // it go.
  form.on_unload([&](toolkit::UnloadEvent& event) { event.keep_open = ++unloads == 1; });
  form.on_load([&] {
    form.show();
    // Queued from Load, so that it runs once the event loop of run() has started.
    QTimer::singleShot(0, &form.window(), [&] {
      form.window().close();
      EXPECT_TRUE(form.window().isVisible());
      EXPECT_FALSE(form.unloaded());
      form.window().close();
    });
  });
  form.run();  // returns only once the second close went through
  EXPECT_EQ(unloads, 2);
  EXPECT_TRUE(form.unloaded());
}

// Here the unload comes while the loop is running, so it is unload() quitting that loop that lets
// run() return.
TEST(FormLifeTest, CloseUnloadsAsTheCloseBoxDoes) {
  QtForm form;
  int unloads = 0;
  form.on_unload([&](toolkit::UnloadEvent&) { ++unloads; });
  form.on_load([&] {
    form.show();
    QTimer::singleShot(0, &form.window(), [&] { form.close(); });
  });
  form.run();  // returns once the window has gone
  EXPECT_EQ(unloads, 1);
  EXPECT_TRUE(form.unloaded());
  EXPECT_FALSE(form.window().isVisible());
}

// Covers both branches of raise(): a window never shown goes through show(), a minimised one
// through showNormal().
TEST(FormLifeTest, RaiseShowsAHiddenOrMinimisedWindow) {
  QtForm form;
  form.raise();
  EXPECT_TRUE(form.window().isVisible());
  form.window().showMinimized();
  // The window system may report a change of state later, so both directions are waited for rather
  // than read at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.minimized(); }, wait_timeout_ms));
  form.raise();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.minimized(); }, wait_timeout_ms));
  EXPECT_TRUE(form.window().isVisible());
}

// Both timers are set running at 10 ms before the unload, so that silence afterwards can only come
// from their having been stopped.
TEST(FormLifeTest, TimersStopWhenTheWindowGoes) {
  QtForm form;
  int ticks = 0;
  for (toolkit::TimerName name : toolkit::all_timers) {
    toolkit::Timer& timer = form.timer(name);
    timer.on_timer([&] { ++ticks; });
    timer.set_interval_ms(10);
    timer.set_enabled(true);
  }
  form.unload();
  // A new interval must not start a timer again once the window has gone.
  form.timer(toolkit::TimerName::tmrMove).set_interval_ms(5);
  // A witness on the same interval ticks three times; the form's timers must stay silent.
  int witness_ticks = 0;
  QTimer witness;
  QObject::connect(&witness, &QTimer::timeout, [&] { ++witness_ticks; });
  witness.start(10);
  // Three ticks take about 30 ms, in which a timer still running at 5 or 10 ms would have ticked
  // as well.
  ASSERT_TRUE(QTest::qWaitFor([&] { return witness_ticks == 3; }, wait_timeout_ms));
  EXPECT_EQ(ticks, 0);
}

// Covers the two ways a handle ends: unload() unregisters it at once, while the form object still
// exists, and the destructor does so for a form that was never unloaded.
TEST(WindowHandleTest, IsAWindowWhileTheFormLives) {
  platform::win32::HWND unloaded_handle = 0;
  platform::win32::HWND destroyed_handle = 0;
  {
    QtForm unloaded;
    unloaded_handle = unloaded.window_handle();
    ASSERT_NE(unloaded_handle, 0u);
    EXPECT_TRUE(platform::win32::IsWindow(unloaded_handle));
    unloaded.unload();
    EXPECT_EQ(unloaded.window_handle(), 0u);
    EXPECT_FALSE(platform::win32::IsWindow(unloaded_handle));

    QtForm destroyed;
    destroyed_handle = destroyed.window_handle();
    // The first handle is already unregistered here, and yet its value is not given out again to
    // the next form.
    EXPECT_NE(destroyed_handle, unloaded_handle);
    EXPECT_TRUE(platform::win32::IsWindow(destroyed_handle));
  }
  EXPECT_FALSE(platform::win32::IsWindow(destroyed_handle));
}

TEST(WindowHandleTest, MessagesPostedFromAnotherThreadArriveOnTheGuiThread) {
  QtForm form;
  struct Received {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    bool on_gui_thread;
  };
  std::optional<Received> received;
  // Notes the thread inside the handler, since that is what the relay's queued call has to change.
  form.on_message([&](uint32_t message, uintptr_t wparam, intptr_t lparam) {
    received = Received{message, wparam, lparam, QThread::currentThread() == qApp->thread()};
  });
  const platform::win32::HWND handle = form.window_handle();
  std::thread poster([handle] { platform::win32::PostMessageA(handle, 0x3B9, 1, 7); });
  // Joined before the wait, so the post has been made by the time this thread runs its events. The
  // handler then writes received on the same thread that reads it.
  poster.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, wait_timeout_ms));
  EXPECT_EQ(received->message, 0x3B9u);
  EXPECT_EQ(received->wparam, 1u);
  EXPECT_EQ(received->lparam, 7);
  EXPECT_TRUE(received->on_gui_thread);
}

// The second of the three handlers throws. The dispatcher passes the exception to the error
// handler, and the third must still run.
TEST(PostTest, HandlersPostedFromAnotherThreadRunOnTheGuiThreadInOrder) {
  QtForm form;
  std::vector<bool> on_gui_thread;
  int errors = 0;
  form.on_error([&](std::exception_ptr) { ++errors; });
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) {
      // Takes i by value: the handler runs after the loop, and its i, have ended.
      form.post([&, i] {
        // Recorded before the throw, so the failing handler counts among the three too.
        on_gui_thread.push_back(QThread::currentThread() == qApp->thread());
        if (i == 1) throw std::runtime_error("posted failed");
      });
    }
  });
  poster.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return on_gui_thread.size() == 3; }, wait_timeout_ms));
  EXPECT_THAT(on_gui_thread, ElementsAre(true, true, true));
  EXPECT_EQ(errors, 1);
}

TEST(PostTest, AHandlerPostedBeforeTheUnloadIsDropped) {
  QtForm form;
  bool ran = false;
  // Already queued on the window when unload() detaches the relay, so detaching cannot stop it. It
  // is dropped on delivery, where deliver() finds the form gone.
  form.post([&] { ran = true; });
  form.unload();
  // A witness queued after it on the same window runs after it would have.
  bool witness = false;
  // Goes to the window directly, because form.post() drops everything once the relay is detached.
  QMetaObject::invokeMethod(
      &form.window(), [&] { witness = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(QTest::qWaitFor([&] { return witness; }, wait_timeout_ms));
  EXPECT_FALSE(ran);
}

TEST(WindowStateTest, CaptionAndMinimisedFollowTheWindow) {
  QtForm form;
  form.show();
  form.set_caption("CD Player - stopped");
  EXPECT_EQ(form.window().windowTitle(), "CD Player - stopped");
  EXPECT_FALSE(form.minimized());
  // Changes the window behind the form's back: minimized() has to ask the window each time, not
  // remember a state.
  form.window().setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(form.minimized());
  form.window().setWindowState(Qt::WindowNoState);
  EXPECT_FALSE(form.minimized());
}

TEST(FocusTest, StartsOnPlaySoThatSpacePlays) {
  QtForm form;
  int clicks = 0;
  form.button(toolkit::ButtonName::cmdPlay).on_click([&] { ++clicks; });
  form.show();
  // Until the window is active the application has no focus widget, and the next lines would find
  // null.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window(), wait_timeout_ms));
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->objectName().toStdString(), "cmdPlay");
  // Sends a press and a release; Qt's buttons click on the release of Space.
  QTest::keyClick(focus, Qt::Key_Space);
  EXPECT_EQ(clicks, 1);
}

// The keys that press the focused push button, as on the platform the window was designed for:
// Space and Enter (either key); with a modifier, Enter is not a press.
struct PressKey {
  std::string name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  // Clicks expected from one stroke of the key, 0 for a stroke that must not press the button.
  int clicks = 1;
};

void PrintTo(const PressKey& row, std::ostream* out) { *out << row.name; }

class PressKeyTest : public testing::TestWithParam<PressKey> {};

// Tries the key on two buttons in turn, with a counter for each, so a press that went to the wrong
// button shows.
TEST_P(PressKeyTest, PressesTheFocusedButton) {
  const PressKey& row = GetParam();
  QtForm form;
  int play_clicks = 0;
  int pause_clicks = 0;
  form.button(toolkit::ButtonName::cmdPlay).on_click([&] { ++play_clicks; });
  form.button(toolkit::ButtonName::cmdPause).on_click([&] { ++pause_clicks; });
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window(), wait_timeout_ms));
  QTest::keyClick(QApplication::focusWidget(), row.key, row.modifiers);
  EXPECT_EQ(play_clicks, row.clicks);
  // Tab moves the focus on to the next button, which the same key then presses.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget()->objectName().toStdString(), "cmdPause");
  QTest::keyClick(QApplication::focusWidget(), row.key, row.modifiers);
  EXPECT_EQ(pause_clicks, row.clicks);
  // Still the count from the first stroke: the second one must not have reached Play again.
  EXPECT_EQ(play_clicks, row.clicks);
}

INSTANTIATE_TEST_SUITE_P(Keys, PressKeyTest,
                         testing::ValuesIn(std::vector<PressKey>{
                             {"Space", Qt::Key_Space},
                             {"Return", Qt::Key_Return},
                             {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier},
                             {"ControlReturn", Qt::Key_Return, Qt::ControlModifier, 0},
                         }),
                         support::case_name);

TEST(FocusTest, EnterHeldDownPressesOnce) {
  QtForm form;
  int clicks = 0;
  form.button(toolkit::ButtonName::cmdPlay).on_click([&] { ++clicks; });
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window(), wait_timeout_ms));
  QWidget* focus = QApplication::focusWidget();
  QTest::keyPress(focus, Qt::Key_Return);
  for (int repeat = 0; repeat < 3; ++repeat) {
    // The last argument marks the event as an auto-repeat, as a held key sends them. One real
    // press and three repeats must make one click, not four.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString("\r"), true);
    QApplication::sendEvent(focus, &again);
  }
  QTest::keyRelease(focus, Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
}

// The focused button is drawn with its focus mark from the moment the window opens, before any
// key has been pressed: the same button looks different once the focus has left it.
TEST(FocusTest, TheFocusedButtonShowsItsMarkFromTheStart) {
  QtForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window(), wait_timeout_ms));
  PushButton& play = form.push_button(toolkit::ButtonName::cmdPlay);
  ASSERT_TRUE(play.hasFocus());
  // Grabbed before the focus moves, as the picture to compare with; nothing but the focus is
  // changed between the two grabs.
  const QImage focused = play.grab().toImage();
  form.push_button(toolkit::ButtonName::cmdPause).setFocus(Qt::OtherFocusReason);
  ASSERT_FALSE(play.hasFocus());
  const QImage unfocused = play.grab().toImage();
  EXPECT_NE(focused, unfocused);
}

// The icon, the banner's picture and its pointer are not part of the first frame: they come in
// the turn after it, at once when the pending events are run, else from the event loop.
struct ArtworkRun {
  std::string name;
  bool run_pending_events = false;
};

void PrintTo(const ArtworkRun& run, std::ostream* out) { *out << run.name; }

class ArtworkTest : public testing::TestWithParam<ArtworkRun> {
 protected:
  // Each of the three, as a count: all come together or none.
  int artwork_shown() {
    // Compares the banner with an image of the same size and format filled with its background,
    // which is what the box holds before any picture is set. The icon counts as present once it
    // offers three sizes.
    const PictureBox& banner = form.picture_box(toolkit::PictureName::picBanner);
    QImage bare(banner.image().size(), banner.image().format());
    bare.fill(banner.palette().color(QPalette::Base));
    return (form.window().windowIcon().availableSizes().size() == 3 ? 1 : 0) +
           (banner.cursor().shape() == Qt::BitmapCursor ? 1 : 0) + (banner.image() != bare ? 1 : 0);
  }

  // Made anew for each test, so every run starts before the first paint.
  QtForm form;
};

TEST_P(ArtworkTest, ComesInTheTurnAfterTheFirstPaint) {
  const bool run_pending_events = GetParam().run_pending_events;
  EXPECT_EQ(artwork_shown(), 0);
  form.show();
  // Showing the window must not draw the artwork itself, which would hold up the first frame.
  EXPECT_EQ(artwork_shown(), 0);
  if (run_pending_events) {
    form.run_pending_events();
    // No wait is needed: run_pending_events() finishes the artwork itself before it returns.
    EXPECT_EQ(artwork_shown(), 3);
  } else {
    // Waits for any of the three and then expects all of them, so artwork arriving in pieces would
    // fail here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return artwork_shown() != 0; }, wait_timeout_ms));
    EXPECT_EQ(artwork_shown(), 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ArtworkTest,
                         testing::Values(ArtworkRun{"EventLoopOnly", false},
                                         ArtworkRun{"PendingEventsRun", true}),
                         support::case_name);

struct MessageBoxCase {
  std::string name;
  uint32_t style;
  // Without a value the caller gives no title, and the box is expected to show the default one.
  std::optional<std::string> title;
  QMessageBox::Icon icon;
  QString shown_title;
  std::string detail = {};  // none when empty
};

void PrintTo(const MessageBoxCase& row, std::ostream* out) { *out << row.name; }

class MessageBoxTest : public testing::TestWithParam<MessageBoxCase> {};

// message_box() blocks until the box is closed, so a timer running in the box's own event loop has
// to look at it and press OK. What it saw is kept and checked after the call, when the box has
// gone.
TEST_P(MessageBoxTest, IsModalWithItsIconAndTitleAndReturnsOk) {
  const MessageBoxCase& expected = GetParam();
  QtForm form;
  form.show();
  struct Seen {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QString detail;
    QMessageBox::StandardButtons buttons;
    bool modal;
  };
  std::optional<Seen> seen;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The timer may fire before the box is up; it then tries again 10 ms later.
    if (box == nullptr) return;
    seen = Seen{box->icon(),         box->windowTitle(),     box->text(),
                box->detailedText(), box->standardButtons(), box->isModal()};
    box->button(QMessageBox::Ok)->click();
  });
  closer.start(10);
  std::optional<std::string_view> title;
  // A view into the test's parameter, which outlives the call.
  if (expected.title) title = *expected.title;
  const int answer = form.message_box("first\r\n\r\nlast", expected.style, title, expected.detail);
  EXPECT_EQ(answer, toolkit::id_ok);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->icon, expected.icon);
  EXPECT_EQ(seen->title, expected.shown_title);
  // Each CRLF of the text given above is shown as a single line feed, so the two in a row leave
  // one empty line.
  EXPECT_EQ(seen->text, "first\n\nlast");
  EXPECT_EQ(seen->detail.toStdString(), expected.detail);
  EXPECT_EQ(seen->buttons, QMessageBox::Ok);
  EXPECT_TRUE(seen->modal);
}

// A missing title and the title "CD Player" must look the same; OwnTitle shows that a different
// one is used. The two rows with style 65552 differ in their detail only, so a detail must not
// change the icon or the title.
INSTANTIATE_TEST_SUITE_P(StyleWords, MessageBoxTest,
                         testing::ValuesIn(std::vector<MessageBoxCase>{
                             {"AboutBox", 0, std::nullopt, QMessageBox::NoIcon, "CD Player"},
                             {"Warning", 48, "CD Player", QMessageBox::Warning, "CD Player"},
                             {"ErrorInForeground", 65552, std::nullopt, QMessageBox::Critical,
                              "CD Player"},
                             {"OwnTitle", 0, "About", QMessageBox::NoIcon, "About"},
                             {"ErrorWithDetail", 65552, std::nullopt, QMessageBox::Critical,
                              "CD Player", "cannot play: no sound output"},
                         }),
                         support::case_name);

}  // namespace
}  // namespace ui::qt
