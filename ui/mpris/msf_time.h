#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ui::mpris {

inline constexpr std::int64_t frames_per_second = 75;

// The time of an mm:ss:ff text (minutes, seconds, frames at 75 a second) in microseconds,
// rounded down. Each field is one or more decimal digits; seconds below 60 and frames below 75.
// Anything else gives nullopt.
std::optional<std::int64_t> msf_to_microseconds(std::string_view text);

}  // namespace ui::mpris
