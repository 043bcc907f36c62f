// The window as designed: every control's rectangle, font and caption, the window's size and
// flags, the tab order and the faces the designed fonts resolve to.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPalette>
#include <memory>
#include <vector>

#include "testing/support/case_name.h"
#include "ui/qt/qt_form.h"

namespace ui::qt {
namespace {

// The tests build a form and compare its widgets with tables of designed values, looking each
// control up by its object name. One table covers geometry, font and caption, and a second covers
// the face that the font engine resolves. Further tests take the window as a whole: its fixed
// size, its tab order and whether texts fit and show as typed. The last group swaps the
// application's palette before it builds the form and then reads pixels and colour roles, to tell
// the text background from the face colour.
struct ControlCase {
  std::string name;
  QRect rect;
  int font_pixels;  // 0: the window's own font
  std::string caption;
};

// GoogleTest finds this through the argument's namespace and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ControlCase& row, std::ostream* out) { *out << row.name; }

class ControlLayoutTest : public testing::TestWithParam<ControlCase> {
 protected:
  QtForm form;
};

TEST_P(ControlLayoutTest, SitsWhereDesignedWithItsFontAndCaption) {
  const ControlCase& expected = GetParam();
  auto* control = form.window().findChild<QWidget*>(QString::fromStdString(expected.name));
  // Stops the test here when no widget has the row's name, since the lines below dereference the
  // pointer.
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->geometry(), expected.rect);
  // QFontInfo describes the font that was actually resolved, while control->font() is the one
  // asked for. Bold is checked on both, so a bold request that lands on a regular face fails.
  const QFontInfo font(control->font());
  if (expected.font_pixels != 0) {
    EXPECT_EQ(font.pixelSize(), expected.font_pixels);
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(control->font().weight(), QFont::Bold);
  } else {
    // A zero in the table means that the control's whole font description must equal the window's,
    // not just its size.
    EXPECT_EQ(control->font().toString(), control->window()->font().toString());
    EXPECT_FALSE(font.bold());
  }
  // A picture box matches neither this cast nor the next, so for the two pictures only the
  // rectangle and the font are compared and the caption in the row is not used.
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    EXPECT_EQ(button->text().toStdString(), expected.caption);
    EXPECT_TRUE(button->isEnabled());
  }
  if (auto* label = qobject_cast<QLabel*>(control)) {
    EXPECT_EQ(label->text().toStdString(), expected.caption);
    EXPECT_EQ(label->frameWidth(), 1);
    // A label 17 pixels high with a frame of 1 on each side has at most 15 left, and one line of
    // text must fit in that.
    EXPECT_GE(label->contentsRect().height(), label->fontMetrics().height());
  }
}

// Neighbouring buttons share a one pixel edge: cmdPlay spans 208 + 97 = 305 while cmdPause starts
// at 304, and the upper row ends at 48 + 25 = 73 while the lower starts at 72. The lower row ends
// at 72 + 25 = 97, level with the display at 48 + 49 = 97. Moving one control means adjusting
// those next to it.
INSTANTIATE_TEST_SUITE_P(Controls, ControlLayoutTest,
                         testing::ValuesIn(std::vector<ControlCase>{
                             {"picBanner", {0, 0, 374, 41}, 0, ""},
                             {"picDisplay", {8, 48, 193, 49}, 29, ""},
                             {"cmdPlay", {208, 48, 97, 25}, 16, ">"},
                             {"cmdPause", {304, 48, 33, 25}, 16, "||"},
                             {"cmdStop", {336, 48, 33, 25}, 16, "x"},
                             {"cmdPrev", {208, 72, 33, 25}, 13, "|<<"},
                             {"cmdNext", {240, 72, 33, 25}, 13, ">>|"},
                             {"cmdRW", {272, 72, 33, 25}, 13, "<<"},
                             {"cmdFF", {304, 72, 33, 25}, 13, ">>"},
                             {"cmdEject", {336, 72, 33, 25}, 13, "ejc"},
                             {"lblPlayInfo", {8, 104, 193, 17}, 0, "Loading cd..."},
                             {"lblTrackInfo", {208, 104, 161, 17}, 0, ""},
                         }),
                         support::case_name);

class WindowLayoutTest : public testing::Test {
 protected:
  QtForm form;
  // Bound to the form above it, so the form has to be declared first.
  QWidget& window = form.window();
};

TEST_F(WindowLayoutTest, IsFixedAtTheDesignedClientSizeWithoutMaximise) {
  EXPECT_EQ(window.size(), QSize(374, 127));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(window.minimumSize(), QSize(374, 127));
  EXPECT_EQ(window.maximumSize(), QSize(374, 127));
  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window.windowTitle(), "CD Player - loading");
  EXPECT_EQ(form.caption(), "CD Player - loading");
  form.show();
  form.run_pending_events();  // the icon comes after the first paint
  const QList<QSize> icon_sizes = window.windowIcon().availableSizes();
  EXPECT_EQ(icon_sizes, (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
}

TEST_F(WindowLayoutTest, TabsThroughButtonsThenPicturesSkippingLabels) {
  std::vector<std::string> order;
  QWidget* start = window.findChild<QWidget*>("cmdPlay");
  QWidget* widget = start;
  // The focus chain is a ring through all of the window's widgets, including those that Tab skips.
  // The walk therefore filters by focus policy and ends when it is back at its start, and the body
  // runs once before the test because the start is itself the first entry.
  do {
    if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget->objectName().toStdString());
    widget = widget->nextInFocusChain();
  } while (widget != start);
  EXPECT_EQ(order,
            (std::vector<std::string>{"cmdPlay", "cmdPause", "cmdStop", "cmdPrev", "cmdNext",
                                      "cmdRW", "cmdFF", "cmdEject", "picDisplay", "picBanner"}));
}

TEST_F(WindowLayoutTest, DesignedFontsResolveToInstalledFaces) {
  EXPECT_EQ(QFontInfo(form.picture_box(toolkit::PictureName::picDisplay).font()).family(),
            "Liberation Sans");
  EXPECT_EQ(QFontInfo(form.push_button(toolkit::ButtonName::cmdPlay).font()).family(),
            "Liberation Sans");
  // The label has no font of its own in the design, so this is the size of the window's font.
  EXPECT_EQ(QFontInfo(form.label_widget(toolkit::LabelName::lblPlayInfo).font()).pixelSize(), 11);
}

// The face each control is drawn with, as the font engine reports it: the window has always been
// drawn in these, so a change of what the controls ask for must still land on the same ones.
struct FaceCase {
  std::string name;
  // Also decides the expected weight: "Bold" requires a bold face, and another style name requires
  // one that is not.
  std::string style;
  int pixel_size;
};

void PrintTo(const FaceCase& row, std::ostream* out) { *out << row.name; }

class ControlFaceTest : public testing::TestWithParam<FaceCase> {
 protected:
  QtForm form;
};

TEST_P(ControlFaceTest, IsDrawnInTheFaceItHasAlwaysUsed) {
  const FaceCase& expected = GetParam();
  auto* control = form.window().findChild<QWidget*>(QString::fromStdString(expected.name));
  ASSERT_NE(control, nullptr);
  const QFontInfo face(control->font());
  EXPECT_EQ(face.family().toStdString(), "Liberation Sans");
  EXPECT_EQ(face.styleName().toStdString(), expected.style);
  EXPECT_EQ(face.pixelSize(), expected.pixel_size);
  EXPECT_EQ(face.bold(), expected.style == "Bold");
  EXPECT_FALSE(face.italic());
  // Asked for by the face's own name, so that Qt finds it without a substitute to look up.
  EXPECT_TRUE(face.exactMatch()) << control->font().family().toStdString();
}

// The sizes repeat those of the layout table, with its zeros written out as the 11 pixel regular
// face that the window's own font resolves to.
INSTANTIATE_TEST_SUITE_P(Controls, ControlFaceTest,
                         testing::ValuesIn(std::vector<FaceCase>{
                             {"picBanner", "Regular", 11},
                             {"picDisplay", "Bold", 29},
                             {"cmdPlay", "Bold", 16},
                             {"cmdPause", "Bold", 16},
                             {"cmdStop", "Bold", 16},
                             {"cmdPrev", "Bold", 13},
                             {"cmdNext", "Bold", 13},
                             {"cmdRW", "Bold", 13},
                             {"cmdFF", "Bold", 13},
                             {"cmdEject", "Bold", 13},
                             {"lblPlayInfo", "Regular", 11},
                             {"lblTrackInfo", "Regular", 11},
                         }),
                         support::case_name);

TEST_F(WindowLayoutTest, TheDiscFactsFitTheirLabel) {
  Label& info = form.label_widget(toolkit::LabelName::lblPlayInfo);
  const QString longest = " Tracks: 99      Total Time: 99:59:59:74";
  // The label is 193 pixels wide with a frame of 1 on each side, so the text has at most 191
  // pixels.
  EXPECT_LE(info.fontMetrics().horizontalAdvance(longest), info.contentsRect().width());
}

TEST_F(WindowLayoutTest, LabelsShowAmpersandsAndMarkupAsTyped) {
  Label& info = form.label_widget(toolkit::LabelName::lblPlayInfo);
  info.set_caption("RR");
  // The width of the two letters alone is the yardstick for the caption with the ampersand.
  const int plain_width = info.sizeHint().width();
  // A mnemonic would swallow the ampersand and leave the width of "RR".
  info.set_caption("R&R");
  EXPECT_GT(info.sizeHint().width(), plain_width);
  EXPECT_EQ(info.caption(), "R&R");
  info.set_caption("<b>R</b>");
  // With Qt's automatic format this caption would be taken for rich text and lose its tags on
  // screen.
  EXPECT_EQ(info.textFormat(), Qt::PlainText);
  EXPECT_TRUE(form.label_widget(toolkit::LabelName::lblTrackInfo).wordWrap());
}

// The system's window colour is the background of text (white on the designed platform), which
// Qt calls Base; Qt's Window role is the face of buttons and dialogs. A palette in which the two
// differ clearly tells them apart.
class ColourRoleTest : public testing::Test {
 public:
  // Gives the pixel as a "#rrggbb" string, so a failed comparison prints readable colours; alpha
  // is left out.
  static std::string colour_at(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).name().toStdString();
  }

 protected:
  ColourRoleTest() {
    QPalette palette = saved_;
    palette.setColor(QPalette::Base, base_);
    palette.setColor(QPalette::Window, face_);
    palette.setColor(QPalette::Button, face_);
    // The palette is set before the form is built, so that its widgets start out with these
    // colours.
    QApplication::setPalette(palette);
    form_ = std::make_unique<QtForm>();
  }
  ~ColourRoleTest() override {
    // The form goes first, while its palette is still in place. The restore matters because the
    // palette belongs to the whole application and would leak into later tests.
    form_.reset();
    QApplication::setPalette(saved_);
  }

  // Read while the members are initialised, before the constructor body replaces the palette.
  const QPalette saved_ = QApplication::palette();
  const std::string white = QColor(Qt::white).name().toStdString();
  const QColor base_{250, 250, 240};
  const QColor face_{200, 190, 180};
  // Held by pointer because a plain member would be built before the constructor body has set the
  // palette.
  std::unique_ptr<QtForm> form_;
};

TEST_F(ColourRoleTest, BannerShowsItsPictureAtTheTopLeftOnTheSystemWindowColour) {
  form_->show();
  // The picture arrives only after the first paint; without this call the strip could be grabbed
  // while still empty.
  form_->run_pending_events();
  const QImage strip = form_->window().grab(QRect(0, 0, 374, 41)).toImage();
  EXPECT_EQ(colour_at(strip, 1, 39), white);  // inside the 260 x 40 picture
  // The picture covers columns 0 to 259 and rows 0 to 39, so this is its last column and the next
  // check reads the first column beyond it.
  EXPECT_EQ(colour_at(strip, 259, 0), white);
  EXPECT_EQ(colour_at(strip, 260, 0), base_.name().toStdString());
  EXPECT_EQ(colour_at(strip, 10, 40), base_.name().toStdString());  // the strip's last row
  EXPECT_EQ(colour_at(strip, 373, 20), base_.name().toStdString());
}

TEST_F(ColourRoleTest, LabelsAndButtonsKeepTheFaceColourAndItsText) {
  // Grabbing renders the widgets even though this test does not show the form.
  const QImage window = form_->window().grab().toImage();
  EXPECT_EQ(colour_at(window, 3, 60),
            face_.name().toStdString());  // between the border and the display
  for (toolkit::LabelName name : toolkit::all_labels) {
    const Label& label = form_->label_widget(name);
    // Roles are compared here instead of pixels, as text and borders would make a sampled point
    // depend on the drawing.
    EXPECT_EQ(label.backgroundRole(), QPalette::Window);
    EXPECT_EQ(label.foregroundRole(), QPalette::WindowText);
  }
  const PushButton& play = form_->push_button(toolkit::ButtonName::cmdPlay);
  EXPECT_EQ(play.backgroundRole(), QPalette::Button);
  EXPECT_EQ(play.foregroundRole(), QPalette::ButtonText);
}

}  // namespace
}  // namespace ui::qt
