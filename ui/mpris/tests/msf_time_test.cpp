/*
 * Runs msf_to_microseconds over a table of texts, one test for each row. Each row pairs a text
 * with the exact number of microseconds expected, or with no value when the text must be refused.
 * The accepted rows pin the arithmetic and its rounding, the refused ones the limits of each field
 * and the shape of the text.
 */
#include "ui/mpris/msf_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/support/case_name.h"

namespace ui::mpris {
namespace {

struct MsfCase {
  std::string name;
  std::string text;
  // No value means refused, which keeps a bad text apart from the valid zero of "00:00:00".
  std::optional<std::int64_t> microseconds;
};

class MsfTimeTest : public ::testing::TestWithParam<MsfCase> {};

TEST_P(MsfTimeTest, ConvertsAtSeventyFiveFramesASecond) {
  EXPECT_EQ(msf_to_microseconds(GetParam().text), GetParam().microseconds);
}

INSTANTIATE_TEST_SUITE_P(Texts, MsfTimeTest,
                         ::testing::ValuesIn(std::vector<MsfCase>{
                             {"Zero", "00:00:00", 0},
                             {"OneFrameRoundsDown", "00:00:01", 13'333},
                             {"HalfAMinute", "00:30:00", 30'000'000},
                             {"AllFields", "04:10:05", 250'066'666},
                             {"LastFrameOfASecond", "00:59:74", 59'986'666},
                             {"HundredMinutes", "100:00:00", 6'000'000'000},
                             {"Empty", "", std::nullopt},
                             {"SixtySeconds", "00:60:00", std::nullopt},
                             {"SeventyFiveFrames", "00:00:75", std::nullopt},
                             {"TwoFields", "01:02", std::nullopt},
                             {"FourFields", "01:00:00:00", std::nullopt},
                             {"EmptyField", "00::00", std::nullopt},
                             {"TrailingColon", "00:00:", std::nullopt},
                             {"NotADigit", "0a:00:00", std::nullopt},
                             {"Signed", "-1:00:00", std::nullopt},
                             {"TooManyDigits", "1234567:00:00", std::nullopt},
                         }),
                         support::case_name);

}  // namespace
}  // namespace ui::mpris
