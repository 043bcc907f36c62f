#pragma once

#include <cstddef>
#include <string_view>

namespace platform::disc {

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

}  // namespace platform::disc
