/*
 * Checks to_int32 over a table of texts, each with a fraction mode and either the expected value
 * or the number of the expected error. The rows cover blanks and signs, both ends of the signed
 * 32-bit range, malformed texts and the rounding of halves. Of an error only the number is
 * compared, not its source or description.
 */
#include "mci/decimal_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mci/raised_error.h"
#include "testing/support/case_name.h"

namespace mci {
namespace {

struct DecimalCase {
  std::string name;
  std::string text;
  Fraction fraction;
  std::optional<std::int32_t> value;  // none: raises
  // Read only when `value` is empty; rows that convert put 0 here.
  std::int32_t error;
};

std::vector<DecimalCase> decimal_cases() {
  const auto whole = Fraction::rejected;
  // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -3.5 gives -4, while 2.5001 is
  // past the tie and gives 3.
  const auto rounded = Fraction::rounded_half_even;
  // Malformed text outranks overflow: forty nines overflow, but 99999999999x is a type mismatch.
  // The range holds after rounding, so 2147483647.5 goes to 2147483648 and overflows. The smallest
  // value is written as a subtraction because 2147483648 does not fit a 32-bit int before the
  // minus is applied.
  return {
      {"digits", "12", whole, 12, 0},
      {"zero", "0", whole, 0, 0},
      {"leading_zeros", "007", whole, 7, 0},
      {"blanks_around", " \t12 \t", whole, 12, 0},
      {"plus", "+12", whole, 12, 0},
      {"minus", "-12", whole, -12, 0},
      {"largest", "2147483647", whole, 2147483647, 0},
      {"smallest", "-2147483648", whole, -2147483647 - 1, 0},
      {"above_largest", "2147483648", whole, std::nullopt, overflow_error},
      {"below_smallest", "-2147483649", whole, std::nullopt, overflow_error},
      {"very_long", std::string(40, '9'), whole, std::nullopt, overflow_error},
      {"empty", "", whole, std::nullopt, type_mismatch_error},
      {"blanks_only", "   ", whole, std::nullopt, type_mismatch_error},
      {"sign_only", "-", whole, std::nullopt, type_mismatch_error},
      {"blank_after_sign", "- 5", whole, std::nullopt, type_mismatch_error},
      {"blank_inside", "1 2", whole, std::nullopt, type_mismatch_error},
      {"text_after", "12x", whole, std::nullopt, type_mismatch_error},
      {"too_long_and_text", "99999999999x", whole, std::nullopt, type_mismatch_error},
      {"alias", "cd1", whole, std::nullopt, type_mismatch_error},
      {"fraction_when_whole", "1.5", whole, std::nullopt, type_mismatch_error},
      {"colons", "01:00:00:00", rounded, std::nullopt, type_mismatch_error},
      {"fraction_down", "2.4", rounded, 2, 0},
      {"fraction_up", "2.6", rounded, 3, 0},
      {"half_to_even_down", "2.5", rounded, 2, 0},
      {"half_to_even_up", "3.5", rounded, 4, 0},
      {"above_half", "2.5001", rounded, 3, 0},
      {"negative_half", "-3.5", rounded, -4, 0},
      {"fraction_only", ".7", rounded, 1, 0},
      {"period_only", ".", rounded, std::nullopt, type_mismatch_error},
      {"rounds_past_largest", "2147483647.5", rounded, std::nullopt, overflow_error},
  };
}

class DecimalTextTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalTextTest, ConvertsOrRaises) {
  const auto& c = GetParam();
  if (c.value) {
    EXPECT_EQ(to_int32(c.text, c.fraction), *c.value);
    return;
  }
  try {
    to_int32(c.text, c.fraction);
    // Records the failure without throwing, so the handler below does not mistake it for an error
    // of the conversion.
    ADD_FAILURE() << "no error";
  } catch (const RaisedError& error) {
    EXPECT_EQ(error.number(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, DecimalTextTest, ::testing::ValuesIn(decimal_cases()),
                         support::case_name);

}  // namespace
}  // namespace mci
