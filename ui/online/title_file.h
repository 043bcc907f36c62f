#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/disc_titles.h"

namespace ui::online {

// A disc's titles as the store and the cache keep them, with the release they were taken from.
struct KeptTitles {
  // The online database's release ID; empty when the titles name none (written by hand).
  std::string release = {};
  DiscTitles titles = {};
  friend bool operator==(const KeptTitles&, const KeptTitles&) = default;
};

// The file of a disc's titles: UTF-8 text, one "key: value" a line, in any order; "#" starts a
// comment line, and lines it does not know are skipped.
//
//   release: 8a9f0b2c-0000-4000-8000-000000000001
//   title: The disc's title
//   artist: The disc's artist
//   track 1: The first track's title
//   track 1 artist: Its artist, when it is not the disc's
//
// Values keep their spaces inside, lose them at their ends, and may not hold control
// characters.
std::string write_title_file(std::string_view disc_id, const KeptTitles& kept);

// The titles in `text` for a disc of `track_count` tracks: tracks past it are left out. None
// when the text is no title file (binary, or naming nothing).
std::optional<KeptTitles> read_title_file(std::string_view text, std::int32_t track_count);

// Whether `text` can be kept as one value: valid UTF-8 of at most `max_bytes`, no control
// characters.
bool is_plain_text(std::string_view text, std::size_t max_bytes);

}  // namespace ui::online
