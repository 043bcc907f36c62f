#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::disc {

// A track mode as a cue sheet or TOC file names it: the bytes each of its sectors takes in the
// data file, and whether it is audio.
struct TrackMode {
  std::string_view name;
  int32_t stride;
  bool audio;
};

// Whether a word of a cue sheet or TOC file is `keyword` (written in capitals), in any case. Only
// ASCII letters fold: the keywords are ASCII, and no locale may change what a sheet says.
inline bool same_word(std::string_view text, std::string_view keyword) {
  if (text.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper != keyword[i]) return false;
  }
  return true;
}

// A number of one or two digits, as a sheet writes track and index numbers; none for anything else.
inline std::optional<int> two_digits(std::string_view text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace platform::disc
