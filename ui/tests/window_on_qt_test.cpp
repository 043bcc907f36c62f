// The window on the real Qt form, offscreen, over the real runtime and an in-memory disc: what the
// user sees once the first refresh has run, and a click through Qt.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "ui/qt/qt_form.h"
#include "ui/tests/memory_runtime.h"
#include "ui/tests/qt_form_run.h"

namespace ui::testing {
namespace {

using toolkit::ButtonName;
using toolkit::PictureName;

constexpr int give_up_ms = 5000;

int ink_pixels(const QImage& image) {
  int ink = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ink += image.pixelColor(x, y) != QColor(Qt::black);
  }
  return ink;
}

class WindowOnQtTest : public ::testing::Test {
 protected:
  // Runs the window until `done` answers true (checked every few milliseconds once the load has
  // run) or the time runs out, then unloads it.
  void run_until(const std::function<bool()>& done) {
    timed_out = !run_form_until(form, *window, give_up_ms, done);
  }

  MemoryDrive drive = window_drive();
  qt::QtForm form;
  std::ostringstream errors;
  std::unique_ptr<frmCDPlayer> window =
      std::make_unique<frmCDPlayer>(form, player_factory(), errors);
  bool timed_out = false;
};

TEST_F(WindowOnQtTest, TheFirstRefreshShowsTrackTimeAndMode) {
  QImage display;
  std::string caption;
  run_until([&] {
    caption = form.caption();
    display = form.picture_box(PictureName::picDisplay).grab().toImage();
    return true;
  });
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(caption, "CD Player - stopped");
  EXPECT_GT(ink_pixels(form.picture_box(PictureName::picDisplay).image()), 50);
  EXPECT_GT(ink_pixels(display), 50);
  EXPECT_EQ(form.label(toolkit::LabelName::lblTrackInfo).caption(), " Track Time: 01:00:00");
  EXPECT_TRUE(errors.str().empty()) << errors.str();
}

TEST_F(WindowOnQtTest, AClickOnPlayShowsPlayingAtTheNextTick) {
  bool clicked = false;
  run_until([&] {
    if (!clicked) {
      QTest::mouseClick(&form.push_button(ButtonName::cmdPlay), Qt::LeftButton);
      clicked = true;
    }
    return form.caption() == "CD Player - playing";
  });
  ASSERT_FALSE(timed_out);
  EXPECT_FALSE(form.button(ButtonName::cmdPlay).enabled());
  EXPECT_TRUE(errors.str().empty()) << errors.str();
}

// The about box's text is laid out as written: its six lines and not one more.
TEST_F(WindowOnQtTest, TheAboutBoxShowsItsSixLinesAsWritten) {
  std::optional<int> lines;
  int label_width = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
      const QFontMetrics metrics(label->font());
      label_width = label->contentsRect().width();
      const QRect used = metrics.boundingRect(QRect(0, 0, label_width, 10000),
                                              Qt::AlignLeft | Qt::TextWordWrap, label->text());
      lines = qRound(static_cast<double>(used.height()) / metrics.lineSpacing());
    }
    box->button(QMessageBox::Ok)->click();
  });
  closer.start(check_interval_ms);
  bool clicked = false;
  run_until([&] {
    if (!clicked) {
      clicked = true;
      QTest::mouseClick(&form.picture_box(PictureName::picBanner), Qt::LeftButton);
    }
    return lines.has_value();
  });
  ASSERT_FALSE(timed_out);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, 6) << "in a label " << label_width << " pixels wide";
  EXPECT_TRUE(errors.str().empty()) << errors.str();
}

}  // namespace
}  // namespace ui::testing
