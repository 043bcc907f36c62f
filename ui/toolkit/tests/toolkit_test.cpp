/*
 * Checks style word decoding against a table and the control names against one expected set. Each
 * table row runs as its own test, which decodes the word once and compares both parts of the
 * result. The name test walks the enumerator arrays, so a control left out of its array shows up
 * as a missing name.
 */
#include "ui/toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "testing/support/case_name.h"

namespace ui::toolkit {
namespace {

struct StyleCase {
  std::string name;
  uint32_t style;
  MessageIcon icon;
  Foreground foreground;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StyleCase; failures then print the row's name instead of its bytes.
void PrintTo(const StyleCase& row, std::ostream* out) { *out << row.name; }

class DecodeStyleTest : public testing::TestWithParam<StyleCase> {};

TEST_P(DecodeStyleTest, GivesIconAndForeground) {
  const MessageBoxStyle decoded = decode_style(GetParam().style);
  EXPECT_EQ(decoded.icon, GetParam().icon);
  EXPECT_EQ(decoded.foreground, GetParam().foreground);
}

INSTANTIATE_TEST_SUITE_P(StyleWords, DecodeStyleTest,
                         testing::ValuesIn(std::vector<StyleCase>{
                             {"Plain", 0, MessageIcon::none, Foreground::leave},
                             {"Warning", 48, MessageIcon::exclamation, Foreground::leave},
                             {"ErrorInForeground", 65552, MessageIcon::stop, Foreground::bring},
                             {"Question", 32, MessageIcon::question, Foreground::leave},
                             {"InformationInForeground", 65600, MessageIcon::information,
                              Foreground::bring},
                             {"UnknownIconBits", 0x70, MessageIcon::none, Foreground::leave},
                         }),
                         support::case_name);

TEST(ControlNames, AreTheDesignedNamesAndDistinct) {
  // A set drops repeats, so two controls sharing a name would leave fewer than the 14 expected
  // entries.
  std::set<std::string_view> names;
  for (ButtonName b : all_buttons) names.insert(name_of(b));
  for (LabelName l : all_labels) names.insert(name_of(l));
  for (PictureName p : all_pictures) names.insert(name_of(p));
  for (TimerName t : all_timers) names.insert(name_of(t));
  EXPECT_EQ(names,
            (std::set<std::string_view>{"cmdPlay", "cmdPause", "cmdStop", "cmdPrev", "cmdNext",
                                        "cmdRW", "cmdFF", "cmdEject", "lblPlayInfo", "lblTrackInfo",
                                        "picDisplay", "picBanner", "tmrUpdate", "tmrMove"}));
}

}  // namespace
}  // namespace ui::toolkit
