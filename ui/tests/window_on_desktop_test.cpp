// The window on the real Qt form under a window manager on a virtual X display, over the real
// runtime: it is on the screen with its design contents before the drive is opened.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QTest>
#include <QWindow>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "ui/qt/qt_form.h"
#include "ui/tests/desktop_environment.h"
#include "ui/tests/memory_runtime.h"
#include "ui/tests/qt_form_run.h"

namespace ui::testing {
namespace {

constexpr int give_up_ms = 10000;

// Counts the paints that reach one widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints() const { return paints_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    return false;
  }

 private:
  int paints_ = 0;
};

class WindowOnDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop_skip_reason().empty()) GTEST_SKIP() << desktop_skip_reason();
  }
};

struct SeenAtOpen {
  bool exposed = false;
  int window_paints = 0;
  int label_paints = 0;
  std::string caption;
  std::string label;
};

TEST_F(WindowOnDesktopTest, TheWindowIsShownAndPaintedBeforeTheDriveIsOpened) {
  MemoryDrive drive = window_drive();
  qt::QtForm form;
  PaintCounter window_paints(&form.window());
  PaintCounter label_paints(&form.label_widget(toolkit::LabelName::lblPlayInfo));
  std::optional<SeenAtOpen> seen;
  std::ostringstream errors;
  auto window = std::make_unique<frmCDPlayer>(
      form,
      [&] {
        QWindow* handle = form.window().windowHandle();
        seen = SeenAtOpen{handle != nullptr && handle->isExposed(), window_paints.paints(),
                          label_paints.paints(), form.caption(),
                          form.label(toolkit::LabelName::lblPlayInfo).caption()};
        return player_factory()();
      },
      errors);

  ASSERT_TRUE(run_form_until(form, *window, give_up_ms));
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(seen->exposed);
  EXPECT_GE(seen->window_paints, 1);
  EXPECT_GE(seen->label_paints, 1);
  EXPECT_EQ(seen->caption, "CD Player - loading");
  EXPECT_EQ(seen->label, "Loading cd...");
  EXPECT_TRUE(errors.str().empty()) << errors.str();
}

// A window that the desktop keeps minimised is never painted; the load goes on and opens the
// drive all the same.
TEST_F(WindowOnDesktopTest, AWindowKeptMinimisedStillOpensTheDrive) {
  MemoryDrive drive = window_drive();
  qt::QtForm form;
  form.window().setWindowState(Qt::WindowMinimized);
  std::ostringstream errors;
  frmCDPlayer window(form, player_factory(), errors);
  ASSERT_TRUE(run_form_until(form, window, give_up_ms));
  EXPECT_TRUE(window.state().Player);
  EXPECT_EQ(form.caption(), "CD Player - stopped");
  EXPECT_TRUE(errors.str().empty()) << errors.str();
}

// Under the window manager, which activates the window: the focused button shows its focus mark
// from the moment the window opens, and Enter presses it as Space does.
TEST_F(WindowOnDesktopTest, TheKeyboardWorksTheWindowFromItsFirstMoment) {
  qt::QtForm form;
  int play_clicks = 0;
  int pause_clicks = 0;
  form.button(toolkit::ButtonName::cmdPlay).on_click([&] { ++play_clicks; });
  form.button(toolkit::ButtonName::cmdPause).on_click([&] { ++pause_clicks; });
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window(), give_up_ms));
  qt::PushButton& play = form.push_button(toolkit::ButtonName::cmdPlay);
  ASSERT_TRUE(play.hasFocus());
  const QImage focused = play.grab().toImage();

  QTest::keyClick(&play, Qt::Key_Return);
  EXPECT_EQ(play_clicks, 1);
  QTest::keyClick(&play, Qt::Key_Tab);
  ASSERT_FALSE(play.hasFocus());
  EXPECT_NE(play.grab().toImage(), focused);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(pause_clicks, 1);
  form.unload();
}

}  // namespace
}  // namespace ui::testing
