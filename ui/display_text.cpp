#include "ui/display_text.h"

#include <cmath>
#include <limits>

#include "mci/raised_error.h"

namespace ui {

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

}  // namespace ui
