/*
 * Checks how device replies become position values, how numbers print and how two values compare.
 * The three parts rest on each other: a reply counts as a number when printing that number gives
 * the reply back, and the comparison then depends on which kind each side has. Tables of named
 * rows drive parameterized tests, and a last test covers the accessors. The tests need no player
 * or device.
 */
#include "cdaudio/position_value.h"

#include <gtest/gtest.h>

#include <compare>
#include <limits>
#include <string>
#include <vector>

#include "cdaudio/tests/player_fixture.h"
#include "testing/support/case_name.h"

namespace cdaudio {
namespace {

struct RuleCase {
  std::string name;
  std::string reply;
  // Holds the kind as well as the content, so "number 5" and "text \"5\"" are different results.
  std::string result;  // describe() of the value
};

// Each text row fails the round trip in its own way: "1.50" would print as 1.5, "-0" as 0 and
// "02000" as 2000. Fifteen digits are the limit for plain whole numbers, so 999999999999999 is a
// number while 1000000000000000 stays text, although it has a single significant digit.
std::vector<RuleCase> rule_cases() {
  return {
      {"plain_digits", "2000", "number 2000"},
      {"zero", "0", "number 0"},
      {"negative", "-5", "number -5"},
      {"fraction", "1.5", "number 1.5"},
      {"largest_plain", "999999999999999", "number 999999999999999"},
      {"leading_zero", "02000", "text \"02000\""},
      {"plus_sign", "+5", "text \"+5\""},
      {"leading_blank", " 5", "text \" 5\""},
      {"trailing_blank", "5 ", "text \"5 \""},
      {"text_after", "5x", "text \"5x\""},
      {"empty", "", "text \"\""},
      {"msf", "00:02:00", "text \"00:02:00\""},
      {"tmsf", "01:00:02:00", "text \"01:00:02:00\""},
      {"trailing_fraction_zero", "1.50", "text \"1.50\""},
      {"no_digit_before_point", ".5", "text \".5\""},
      {"point_without_fraction", "5.", "text \"5.\""},
      {"negative_zero", "-0", "text \"-0\""},
      {"sixteen_digits", "1000000000000000", "text \"1000000000000000\""},
      {"more_than_15_significant", "1234567890123456", "text \"1234567890123456\""},
      {"blank_inside", "1 2", "text \"1 2\""},
      {"words", "playing", "text \"playing\""},
  };
}

class PositionRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PositionRuleTest, NumberOnlyWhenItPrintsBackUnchanged) {
  EXPECT_EQ(describe(PositionValue::from_reply(GetParam().reply)), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Replies, PositionRuleTest, ::testing::ValuesIn(rule_cases()),
                         support::case_name);

struct PrintCase {
  std::string name;
  double value;
  std::string text;
};

// Printing keeps up to 15 significant digits and drops trailing zeros: 1234567.891234567 has seven
// digits before the point, which leaves eight after it, rounded to .89123457. Negative zero loses
// its sign.
std::vector<PrintCase> print_cases() {
  return {
      {"zero", 0.0, "0"},
      {"negative_zero", -0.0, "0"},
      {"whole", 2000.0, "2000"},
      {"negative", -7.25, "-7.25"},
      {"tenth", 0.1, "0.1"},
      {"third", 1.0 / 3.0, "0.333333333333333"},
      {"largest_plain", 999999999999999.0, "999999999999999"},
      {"rounds_to_15_digits", 1234567.891234567, "1234567.89123457"},
      {"int32_max", 2147483647.0, "2147483647"},
  };
}

class PrintNumberTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintNumberTest, GeneralForm) {
  EXPECT_EQ(print_number(GetParam().value), GetParam().text);
  // A number held in a PositionValue must print the same way as the bare double.
  EXPECT_EQ(PositionValue(GetParam().value).to_text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Numbers, PrintNumberTest, ::testing::ValuesIn(print_cases()),
                         support::case_name);

struct CompareCase {
  std::string name;
  // The rows give plain strings and doubles here, which convert to text and number values.
  PositionValue a;
  PositionValue b;
  std::partial_ordering order;
};

// Texts compare by character code, so "B" comes before "a", and tmsf strings sort in disc order
// because their fields are zero-padded. An empty value takes on the kind of the other side: it
// equals "" as well as 0. A number sorts below a text whatever their contents, so 99999 is less
// than "0".
std::vector<CompareCase> compare_cases() {
  const auto less = std::partial_ordering::less;
  const auto equal = std::partial_ordering::equivalent;
  const auto greater = std::partial_ordering::greater;
  return {
      {"tmsf_texts", "01:00:02:00", "01:00:02:01", less},
      {"tmsf_across_tracks", "02:00:00:00", "01:59:59:74", greater},
      {"same_text", "03:01:07:42", "03:01:07:42", equal},
      {"prefix_is_smaller", "01:00", "01:00:00", less},
      {"by_code_not_case", "B", "a", less},
      {"beyond_ascii", "\u00e4", "z", greater},
      {"numbers", 2000.0, 3000.0, less},
      {"numbers_equal", 185000.0, 185000.0, equal},
      {"empty_as_empty_text", PositionValue(), "", equal},
      {"empty_below_text", PositionValue(), "00:00:00:00", less},
      {"empty_as_zero", PositionValue(), 0.0, equal},
      {"empty_below_positive", PositionValue(), 5.0, less},
      {"empty_above_negative", PositionValue(), -1.0, greater},
      {"empty_and_empty", PositionValue(), PositionValue(), equal},
      {"number_below_text", 99999.0, "0", less},
  };
}

class CompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTest, OrdersBothWays) {
  const auto& c = GetParam();
  EXPECT_EQ(c.a <=> c.b, c.order);
  // Swapping the operands turns less into greater and back, while equivalent stays as it is.
  const auto reversed = c.order == std::partial_ordering::less      ? std::partial_ordering::greater
                        : c.order == std::partial_ordering::greater ? std::partial_ordering::less
                                                                    : c.order;
  EXPECT_EQ(c.b <=> c.a, reversed);
  // Equality has to agree with the ordering, also for mixed kinds such as an empty value and 0.
  EXPECT_EQ(c.a == c.b, c.order == std::partial_ordering::equivalent);
}

INSTANTIATE_TEST_SUITE_P(Pairs, CompareTest, ::testing::ValuesIn(compare_cases()),
                         support::case_name);

TEST(PositionValue, KindsAndAccessors) {
  const PositionValue empty;
  EXPECT_TRUE(empty.is_empty());
  EXPECT_EQ(empty.to_text(), "");
  const PositionValue number(1.5);
  EXPECT_TRUE(number.is_number());
  EXPECT_EQ(number.number(), 1.5);
  // Asking for the other kind does not throw: a number gives an empty text, and a text gives 0.
  EXPECT_EQ(number.text(), "");
  const PositionValue text("00:02:00");
  EXPECT_TRUE(text.is_text());
  EXPECT_EQ(text.number(), 0);
  EXPECT_EQ(text.to_text(), "00:02:00");
}

}  // namespace
}  // namespace cdaudio
