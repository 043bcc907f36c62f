/*
 * Converts between device values and the texts and coordinates of the window: rounding for pixel
 * positions, padding of track numbers, recognising and splitting tmsf positions, and wording a
 * position for speech. The functions keep no state. `is_tmsf_shaped` checks only length and first
 * colon, so `track_of_tmsf` still checks the digits.
 */
#include "ui/display_text.h"

#include <cmath>
#include <limits>

#include "mci/raised_error.h"

namespace ui {

// Rounds down first, then adds 1 above a half, or at exactly a half when the lower number is odd:
// 2.5 stays 2, 3.5 becomes 4, and -2.5 goes from -3 to -2. NaN gives 0. The range tests must
// precede the cast, which is undefined for values that do not fit.
std::int32_t round_half_to_even(double value) {
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(value)) return 0;
  double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  if (whole <= lowest) return std::numeric_limits<std::int32_t>::min();
  if (whole >= highest) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(whole);
}

std::string two_digit_number(std::int32_t value) {
  const bool negative = value < 0;
  // Widened to 64 bits because the lowest 32-bit value has no positive counterpart in 32 bits.
  std::string digits = std::to_string(negative ? -static_cast<std::int64_t>(value) : value);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

bool is_tmsf_shaped(const cdaudio::PositionValue& position) {
  if (!position.is_text()) return false;
  const std::string& text = position.text();
  return text.size() == 11 && text.find(':') == 2;
}

std::int32_t track_of_tmsf(std::string_view position) {
  if (position.size() < 2) throw mci::type_mismatch();
  std::int32_t track = 0;
  for (char c : position.substr(0, 2)) {
    if (c < '0' || c > '9') throw mci::type_mismatch();
    track = track * 10 + (c - '0');
  }
  return track;
}

namespace {

// The digits of `text` as a number, or -1 when it is empty or holds anything else.
std::int64_t digits_value(std::string_view text) {
  // Nine digits at most keep the result within 999999999; longer texts count as not a number.
  if (text.empty() || text.size() > 9) return -1;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string counted(std::int64_t count, std::string_view unit) {
  return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
}

}  // namespace

std::string spoken_position(std::int32_t track, std::string_view time) {
  std::string words = "Track " + std::to_string(track) + ", ";
  const std::size_t first = time.find(':');
  // With no first colon the second is missing too, which leaves seconds at -1 and returns the time
  // unchanged. A fourth field also falls through, because "03:04" as frames is not all digits.
  const std::size_t second = first == std::string_view::npos ? first : time.find(':', first + 1);
  const std::int64_t minutes = digits_value(time.substr(0, first));
  const std::int64_t seconds = second == std::string_view::npos
                                   ? -1
                                   : digits_value(time.substr(first + 1, second - first - 1));
  const bool frames_are_digits =
      second != std::string_view::npos && digits_value(time.substr(second + 1)) >= 0;
  if (minutes < 0 || seconds < 0 || !frames_are_digits) return words + std::string(time);
  if (minutes > 0) words += counted(minutes, "minute") + " ";
  return words + counted(seconds, "second");
}

}  // namespace ui
