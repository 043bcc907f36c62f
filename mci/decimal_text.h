#pragma once

#include <cstdint>
#include <string_view>

namespace mci {

enum class Fraction {
  rejected,           // only whole numbers are numbers
  rounded_half_even,  // a fraction after a period rounds to the nearest, ties to even
};

// The standard conversion of decimal text to a signed 32-bit integer: blanks (space, tab) before
// and after, one sign, digits. Any other text raises the type-mismatch error (13), a number
// outside the 32-bit range the overflow error (6).
std::int32_t to_int32(std::string_view text, Fraction fraction = Fraction::rejected);

}  // namespace mci
