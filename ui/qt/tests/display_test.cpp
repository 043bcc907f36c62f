// picDisplay: measuring text in its font, printing opaquely at the pen into its own image, and
// showing that image whatever happened while it was covered.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "testing/support/case_name.h"
#include "ui/qt/qt_form.h"

namespace ui::qt {
namespace {

using toolkit::PictureName;

const QColor black(0, 0, 0);
// Has to equal the fore colour the form gives the display, whose green part is
// design::display_green.
const QColor green(0, 128, 0);

// The area that printed pixels span: columns and rows of every pixel that is not black.
struct Ink {
  // A left edge of -1 means that no printed pixel was found.
  int left = -1, right = -1, top = -1, bottom = -1;
  bool empty() const { return left < 0; }
};

Ink ink_of(const QImage& image) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) == black) continue;
      // The first pixel found sets all four edges; otherwise the minimums below would stay at -1.
      if (ink.empty()) ink = {x, x, y, y};
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

// Gives each test a form of its own, with its display seen both through the toolkit interface and
// as the widget whose image can be read.
class DisplayTest : public testing::Test {
 protected:
  // The display's image after printing `lines` one over the other at the pen (x, y).
  static QImage printed(const std::vector<std::string>& lines, float x = 6, float y = 6) {
    // A fresh form for each call, so images from two calls differ only by what was printed.
    QtForm form;
    toolkit::PictureBox& display = form.picture(PictureName::picDisplay);
    for (const std::string& line : lines) {
      // print() moves the pen to the start of the next line, so it is set again before each line
      // to make them overlap.
      display.set_pen(x, y);
      display.print(line);
    }
    return form.picture_box(PictureName::picDisplay).image();
  }

  // Declared before the two references, which are initialised from it.
  QtForm form;
  toolkit::PictureBox& display = form.picture(PictureName::picDisplay);
  PictureBox& widget = form.picture_box(PictureName::picDisplay);
};

TEST_F(DisplayTest, InnerSizeIsTheAreaInsideItsBorderAndStartsBlack) {
  EXPECT_EQ(display.inner_width(), 189.0f);
  EXPECT_EQ(display.inner_height(), 45.0f);
  EXPECT_EQ(widget.image().size(), QSize(189, 45));
  EXPECT_TRUE(ink_of(widget.image()).empty());
}

TEST_F(DisplayTest, MeasuresTextAsItPrintsIt) {
  const std::string sample = "[00] 00:00:00";
  const float width = display.text_width(sample);
  const float height = display.text_height(sample);
  EXPECT_GT(width, display.text_width("[00] 00:00"));
  // The height comes from the font alone, whatever the text.
  EXPECT_EQ(height, display.text_height("x"));
  display.set_pen(0, 0);
  display.print(sample);
  const Ink ink = ink_of(widget.image());
  ASSERT_FALSE(ink.empty());
  // The measured width may be fractional, so it is rounded up before a pixel column is compared
  // with it. The lower bound below catches a measure much wider than the drawn text.
  EXPECT_LE(ink.right, std::ceil(width));
  EXPECT_GT(ink.right, 0.9 * width);
  EXPECT_LE(ink.bottom, std::ceil(height));
  EXPECT_GT(ink.bottom, 0.5 * height);
  // The pen moves to the start of the next line.
  EXPECT_EQ(display.pen_x(), 0.0f);
  EXPECT_EQ(display.pen_y(), height);
}

TEST_F(DisplayTest, PrintsGreenOnBlackOnly) {
  display.set_pen(2, 2);
  display.print("[01] 00:02:00  ");
  bool pure_green = false;
  const QImage& image = widget.image();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      // Smoothed glyph edges mix the fore colour with black, which can only darken the green; red
      // or blue would mean another colour got in.
      ASSERT_EQ(colour.red(), 0) << x << "," << y;
      ASSERT_EQ(colour.blue(), 0) << x << "," << y;
      ASSERT_LE(colour.green(), 128);
      // At least one pixel must have the full fore colour, or text drawn too dark throughout would
      // pass.
      pure_green = pure_green || colour == green;
    }
  }
  EXPECT_TRUE(pure_green);
}

struct OverprintCase {
  std::string name;
  std::string first;
  std::string second;
};

// GoogleTest finds this by its name and prints the case's name in its messages.
void PrintTo(const OverprintCase& row, std::ostream* out) { *out << row.name; }

// DisplayTest already is a testing::Test, so only the parameter interface is added here;
// TestWithParam would bring in a second Test base.
class OverprintTest : public DisplayTest, public testing::WithParamInterface<OverprintCase> {};

// Inside the second line's cell only the second line shows; outside it the first stays as it was.
TEST_P(OverprintTest, LeavesNothingOfTheOldLineInsideTheNewCell) {
  const OverprintCase& lines = GetParam();
  const QImage both = printed({lines.first, lines.second});
  const QImage first = printed({lines.first});
  const QImage second = printed({lines.second});
  // If both lines drew the same image, the comparison below would prove nothing.
  ASSERT_NE(first, second);
  const float cell_right = 6 + display.text_width(lines.second);
  const float cell_bottom = 6 + display.text_height(lines.second);
  for (int y = 0; y < both.height(); ++y) {
    for (int x = 0; x < both.width(); ++x) {
      if (x == static_cast<int>(cell_right)) continue;  // the column the cell's edge cuts
      // The cell starts at the pen, (6, 6), which is the default of printed(), and ends before its
      // right and bottom edges.
      const bool in_cell = x >= 6 && x < cell_right && y >= 6 && y < cell_bottom;
      ASSERT_EQ(both.pixel(x, y), (in_cell ? second : first).pixel(x, y)) << x << "," << y;
    }
  }
}

// The old lines have 13, 14 and 11 characters, each new one 15 with its two trailing blanks.
INSTANTIATE_TEST_SUITE_P(Lines, OverprintTest,
                         testing::ValuesIn(std::vector<OverprintCase>{
                             {"SameShape", "[01] 08:28:58", "[01] 00:01:11  "},
                             {"ShorterTrack", "[100] 59:59:74", "[01] 00:00:00  "},
                             {"ShorterTime", "[03] 123456", "[03] 02:03:04  "},
                         }),
                         support::case_name);

TEST_F(DisplayTest, TwoTrailingBlanksCoverALongerLineOfTheSameShape) {
  // "[01] 00:01:00  " reaches past "[01] 00:02:00": nothing of the old line is left anywhere.
  ASSERT_GE(display.text_width("[01] 00:01:00  "), display.text_width("[01] 00:02:00"));
  // Compares whole images, unlike the test above, which lets the old line stay outside the new
  // cell.
  EXPECT_EQ(printed({"[01] 00:02:00", "[01] 00:01:00  "}), printed({"[01] 00:01:00  "}));
}

TEST_F(DisplayTest, KeepsWhatWasDrawnWhileHiddenAndPaintsFromItsImage) {
  form.window().hide();
  display.set_pen(6, 6);
  display.print("[02] 01:02:03  ");
  form.window().show();
  // grab() renders the whole widget through paintEvent(), border included; the copy keeps just the
  // part that the image fills.
  const QImage shown = widget.grab().toImage().copy(widget.contentsRect());
  // Images of different formats can compare unequal even with the same colours, so the grab is
  // converted to the format of the box's image first.
  EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), widget.image());
  EXPECT_FALSE(ink_of(shown).empty());
}

TEST_F(DisplayTest, ClearFillsWithBlackAndResetsThePen) {
  display.set_pen(6, 6);
  display.print("[02] 01:02:03  ");
  display.clear();
  // ink_of() counts each pixel that is not black, so an empty result means that the whole image
  // was filled.
  EXPECT_TRUE(ink_of(widget.image()).empty());
  EXPECT_EQ(display.pen_x(), 0.0f);
  EXPECT_EQ(display.pen_y(), 0.0f);
}

TEST_F(DisplayTest, ANegativeOriginIsClippedByTheBox) {
  // The cell begins 20 pixels left of the image and 10 above it, so the first characters are cut
  // off.
  display.set_pen(-20, -10);
  display.print("[00] 00:00:00");
  const Ink ink = ink_of(widget.image());
  ASSERT_FALSE(ink.empty());
  // Ink in column 0 and row 0 shows that the text was cut at the edges and not moved inside them.
  EXPECT_EQ(ink.left, 0);
  EXPECT_EQ(ink.top, 0);
}

}  // namespace
}  // namespace ui::qt
