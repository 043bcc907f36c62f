/*
 * Reads the text in one pass into three fields, then checks their ranges and converts by way of a
 * whole frame count.
 */
#include "ui/mpris/msf_time.h"

#include <array>
#include <cstddef>

namespace ui::mpris {
namespace {

constexpr std::int64_t microseconds_per_second = 1'000'000;
// Keeps the sum far from overflow: a hundred thousand minutes is well beyond any disc.
constexpr std::size_t max_field_digits = 6;

}  // namespace

std::optional<std::int64_t> msf_to_microseconds(std::string_view text) {
  std::array<std::int64_t, 3> fields{};
  std::size_t field = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (c == ':') {
      // Refuses an empty field and a third colon, so `field` stays a valid index into `fields`.
      if (digits == 0 || ++field == fields.size()) return std::nullopt;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      // Leading zeros count too: 0000001 is refused.
      if (++digits > max_field_digits) return std::nullopt;
      fields[field] = fields[field] * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  if (field != fields.size() - 1 || digits == 0) return std::nullopt;
  const auto [minutes, seconds, frames] = fields;
  if (seconds >= 60 || frames >= frames_per_second) return std::nullopt;
  const std::int64_t total_frames = (minutes * 60 + seconds) * frames_per_second + frames;
  // Multiplies before dividing, so 00:00:01 gives 1'000'000 / 75 = 13333.
  return total_frames * microseconds_per_second / frames_per_second;
}

}  // namespace ui::mpris
