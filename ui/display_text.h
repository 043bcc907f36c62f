#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cdaudio/position_value.h"

// The small conversions between the device's texts and what the window shows.
namespace ui {

// Nearest whole number, a value exactly halfway going to the even neighbour; saturates at the
// ends of the 32-bit range.
std::int32_t round_half_to_even(double value);

// At least two digits, zero-padded on the left ("07", "12", "100"; "-01" below zero).
std::string two_digit_number(std::int32_t value);

// A position of the form tt:mm:ss:ff: a text of 11 characters whose first ":" is its third
// character. A number is never tmsf-shaped.
bool is_tmsf_shaped(const cdaudio::PositionValue& position);

// The track number in the first two characters of a tmsf-shaped text. Raises the type mismatch
// error when they are not decimal digits.
std::int32_t track_of_tmsf(std::string_view position);

// The display line in words, as a screen reader should say it: "Track 2, 1 minute 5 seconds".
// `time` is what follows the track on the line: minutes, seconds and frames joined by colons
// ("01:05:33"), of which the frames are left out, too quick to be worth hearing; no minutes are
// said below one minute. A time of another shape (a number of milliseconds) is said as it is.
std::string spoken_position(std::int32_t track, std::string_view time);

}  // namespace ui
