#pragma once

#include <cstdint>
#include <string_view>

// How the device model reads replies as values. Failures are the channel's conversion errors:
// type mismatch (13) for a text that is no such value, overflow (6) outside the 32-bit range.
namespace cdaudio {

// "true" or "false" in any case, with blanks around; or a whole number, true when not 0.
bool reply_to_bool(std::string_view reply);

// A decimal number with blanks around and a sign; a fraction rounds to the nearest whole
// number, ties to even.
std::int32_t reply_to_int32(std::string_view reply);

}  // namespace cdaudio
