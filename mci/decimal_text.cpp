/*
 * Reads the text in one pass from left to right and requires that nothing is left over. The
 * magnitude is gathered without its sign in 64 bits, then rounded, negated and finally checked
 * against the 32-bit range, so -2147483648 passes while 2147483648 overflows.
 */
#include "mci/decimal_text.h"

#include <limits>

#include "mci/raised_error.h"

namespace mci {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Larger than any 32-bit magnitude; reading stops growing the value there.
constexpr std::int64_t magnitude_cap = std::int64_t{1} << 40;

}  // namespace

std::int32_t to_int32(std::string_view text, Fraction fraction) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  std::int64_t magnitude = 0;
  std::size_t digits = 0;
  for (; i < text.size() && is_digit(text[i]); ++i, ++digits) {
    // Further digits are still consumed after the cap, so an endless number ends as an overflow
    // and not as a type mismatch.
    if (magnitude < magnitude_cap) magnitude = magnitude * 10 + (text[i] - '0');
  }

  // The fraction decides the rounding: above one half, exactly one half, or below.
  int fraction_vs_half = -1;
  if (fraction == Fraction::rounded_half_even && i < text.size() && text[i] == '.') {
    ++i;
    bool first = true;
    for (; i < text.size() && is_digit(text[i]); ++i, ++digits) {
      if (first) {
        // The first digit can leave a tie, which a later non-zero digit lifts above one half:
        // "2.5" gives 2, "2.51" gives 3 and "3.5" gives 4.
        fraction_vs_half = text[i] > '5' ? 1 : text[i] == '5' ? 0 : -1;
        first = false;
      } else if (fraction_vs_half == 0 && text[i] != '0') {
        fraction_vs_half = 1;
      }
    }
  }

  while (i < text.size() && is_blank(text[i])) ++i;
  // Fraction digits count too, so with rounding ".5" is a number but "." is not.
  if (digits == 0 || i != text.size()) throw type_mismatch();

  if (fraction_vs_half > 0 || (fraction_vs_half == 0 && magnitude % 2 == 1)) ++magnitude;
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw overflow();
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace mci
