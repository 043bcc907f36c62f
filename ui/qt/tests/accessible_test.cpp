// What the form gives screen readers through Qt's accessibility interfaces: names and tooltips of
// the buttons beside their captions, the banner as a button that clicks, the display's words
// in its name and its text interface. The same tree read over AT-SPI, with the change events that
// reach a client there, is tested in ui/tests (offscreen, Qt sends no accessibility events).

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTextDocument>
#include <string>

#include "ui/qt/design.h"
#include "ui/qt/qt_form.h"
#include "ui/qt/text.h"

namespace ui::qt {
namespace {

class AccessibleButtonTest : public testing::TestWithParam<design::ButtonDesign> {};

TEST_P(AccessibleButtonTest, IsNamedAndTippedByWhatItDoesAndKeepsItsCaption) {
  QtForm form;
  PushButton& button = form.push_button(GetParam().name);
  const QString spoken = to_qstring(GetParam().spoken_name);
  EXPECT_EQ(button.accessibleName(), spoken);
  EXPECT_EQ(button.toolTip(), spoken);
  EXPECT_EQ(button.caption(), toolkit::initial_caption_of(GetParam().name));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), spoken);
}

INSTANTIATE_TEST_SUITE_P(Buttons, AccessibleButtonTest, testing::ValuesIn(design::buttons),
                         [](const testing::TestParamInfo<design::ButtonDesign>& info) {
                           return std::string(toolkit::name_of(info.param.name));
                         });

TEST(AccessibleFormTest, TheWindowIsAWindowNamedByItsCaption) {
  QtForm form;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&form.window());
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Window);
  EXPECT_EQ(accessible->text(QAccessible::Name), "CD Player - loading");
}

TEST(AccessibleFormTest, TheBannerIsAButtonWhosePressClicksIt) {
  QtForm form;
  int clicks = 0;
  form.picture(toolkit::PictureName::picBanner).on_click([&] { ++clicks; });
  PictureBox& banner = form.picture_box(toolkit::PictureName::picBanner);
  EXPECT_EQ(banner.toolTip(), "About CD Player");
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&banner);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), "About CD Player");
  EXPECT_EQ(accessible->text(QAccessible::Description), "Opens the about box");
  EXPECT_EQ(accessible->textInterface(), nullptr);
  QAccessibleActionInterface* actions = accessible->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(clicks, 1);
}

TEST(AccessibleFormTest, TheDisplayReadsItsWordsUntilCleared) {
  QtForm form;
  toolkit::PictureBox& display = form.picture(toolkit::PictureName::picDisplay);
  PictureBox& widget = form.picture_box(toolkit::PictureName::picDisplay);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::StaticText);
  EXPECT_EQ(accessible->text(QAccessible::Description), "Current track and time");
  EXPECT_TRUE(accessible->state().readOnly);
  QAccessibleTextInterface* text = accessible->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 0);

  display.set_spoken_text("Track 2, 5 seconds");
  display.print("[02] 00:05:10  ");  // drawing says nothing of its own
  display.set_spoken_text("Track 2, 5 seconds");
  EXPECT_EQ(display.spoken_text(), "Track 2, 5 seconds");
  EXPECT_EQ(accessible->text(QAccessible::Name), "Track 2, 5 seconds");
  EXPECT_EQ(text->text(0, text->characterCount()), "Track 2, 5 seconds");
  EXPECT_EQ(text->text(6, 7), "2");
  EXPECT_EQ(text->text(-3, 400), "Track 2, 5 seconds");
  EXPECT_EQ(text->text(9, 3), "");

  display.clear();
  EXPECT_EQ(accessible->text(QAccessible::Name), "");
  EXPECT_EQ(text->characterCount(), 0);
}

// The disc's titles: tool tips on the display and the labels, shown as typed, and a detail that
// screen readers hear after the display's own description.
TEST(AccessibleFormTest, TitlesAreToolTipsAndFollowTheDisplaysDescription) {
  QtForm form;
  toolkit::PictureBox& display = form.picture(toolkit::PictureName::picDisplay);
  PictureBox& widget = form.picture_box(toolkit::PictureName::picDisplay);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
  ASSERT_NE(accessible, nullptr);

  display.set_tool_tip("Caf\xc3\xa9, by Guest");
  display.set_detail("Caf\xc3\xa9, by Guest");
  EXPECT_EQ(widget.toolTip(), QString::fromUtf8("Caf\xc3\xa9, by Guest"));
  EXPECT_EQ(display.tool_tip(), "Caf\xc3\xa9, by Guest");
  EXPECT_EQ(display.detail(), "Caf\xc3\xa9, by Guest");
  EXPECT_EQ(accessible->text(QAccessible::Description),
            QString::fromUtf8("Current track and time: Caf\xc3\xa9, by Guest"));
  display.set_detail("");
  EXPECT_EQ(accessible->text(QAccessible::Description), "Current track and time");

  // A title that looks like markup is shown as it is written.
  for (const toolkit::LabelName name : toolkit::all_labels) {
    Label& label = form.label_widget(name);
    form.label(name).set_tool_tip("<b>Loud</b> & clear");
    EXPECT_EQ(form.label(name).tool_tip(), "<b>Loud</b> & clear");
    QTextDocument shown;
    shown.setHtml(label.toolTip());
    EXPECT_EQ(shown.toPlainText(), "<b>Loud</b> & clear");
    EXPECT_EQ(label.text(), to_qstring(toolkit::initial_caption_of(name)));
  }
  form.label(toolkit::LabelName::lblPlayInfo).set_tool_tip("");
  EXPECT_EQ(form.label_widget(toolkit::LabelName::lblPlayInfo).toolTip(), "");
}

}  // namespace
}  // namespace ui::qt
