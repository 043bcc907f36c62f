/*
 * Turns a disc's titles into "key: value" text and back. The writer leaves out empty fields and
 * the reader skips empty values, so a missing title reads back as an empty one. The reader takes
 * the text line by line, splits each at its first colon, checks the value and stores it under its
 * key. A malformed value rejects the whole text, while an unknown key costs only its own line.
 */
#include "ui/online/title_file.h"

#include <charconv>
#include <cstddef>
#include <sstream>
#include <vector>

namespace ui::online {
namespace {

constexpr std::size_t max_value_bytes = 1024;
constexpr std::int32_t max_tracks = 99;

// The carriage return is dropped only at the end, where a CRLF line leaves it. The result is a
// view into the caller's text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The length of the UTF-8 sequence that starts `text`, 0 when it is not one.
std::size_t utf8_sequence(std::string_view text) {
  // Needs at least one byte; is_plain_text calls this only while text is left.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t value = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xe0) == 0xc0) {
    length = 2;
    value = lead & 0x1fu;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3;
    value = lead & 0x0fu;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (next & 0x3fu);
  }
  // Indexed by length, this refuses overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two
  // bytes must reach.
  static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
    return 0;
  }
  // The C1 controls.
  if (value >= 0x80 && value <= 0x9f) return 0;
  return length;
}

void add_line(std::string& text, std::string_view key, const std::string& value) {
  if (value.empty()) return;
  text.append(key).append(": ").append(value).append("\n");
}

// The number counts from 1. Growing fills gaps with empty tracks, and a later growth can
// invalidate the reference returned here.
TrackTitle& track_at(DiscTitles& titles, std::int32_t number) {
  if (titles.tracks.size() < static_cast<std::size_t>(number)) {
    titles.tracks.resize(static_cast<std::size_t>(number));
  }
  return titles.tracks[static_cast<std::size_t>(number) - 1];
}

// "track 12" or "track 12 artist": the number and whether it names the artist; 0 otherwise.
std::int32_t track_key(std::string_view key, bool& artist) {
  constexpr std::string_view prefix = "track ";
  if (!key.starts_with(prefix)) return 0;
  key.remove_prefix(prefix.size());
  constexpr std::string_view artist_suffix = " artist";
  artist = key.ends_with(artist_suffix);
  if (artist) key.remove_suffix(artist_suffix.size());
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
  // The digits must fill the rest of the key, so "track 12x" is refused although 12 was parsed.
  if (error != std::errc() || end != key.data() + key.size()) return 0;
  return number >= 1 && number <= max_tracks ? number : 0;
}

}  // namespace

bool is_plain_text(std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes) return false;
  while (!text.empty()) {
    const auto first = static_cast<unsigned char>(text[0]);
    // Tabs and line breaks count as controls here, so a value that passes stays on one line.
    if (first < 0x20 || first == 0x7f) return false;
    const std::size_t length = utf8_sequence(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string write_title_file(std::string_view disc_id, const KeptTitles& kept) {
  std::string text = "# The titles of the disc " + std::string(disc_id) +
                     ", as \"key: value\" lines.\n"
                     "# Copy this file to $XDG_DATA_HOME/cdplayer/titles/ to edit them there.\n";
  add_line(text, "release", kept.release);
  add_line(text, "title", kept.titles.album);
  add_line(text, "artist", kept.titles.album_artist);
  for (std::size_t i = 0; i < kept.titles.tracks.size(); ++i) {
    const std::string key = "track " + std::to_string(i + 1);
    add_line(text, key, kept.titles.tracks[i].title);
    add_line(text, key + " artist", kept.titles.tracks[i].artist);
  }
  return text;
}

std::optional<KeptTitles> read_title_file(std::string_view text, std::int32_t track_count) {
  KeptTitles kept;
  bool named = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    // The last line may lack a newline; npos + 1 would wrap to 0, remove nothing and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    // Later colons belong to the value: "title: Live: Part 2" gives "Live: Part 2".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (value.empty()) continue;
    if (!is_plain_text(value, max_value_bytes)) return std::nullopt;
    bool artist = false;
    if (key == "release") {
      kept.release = value;
    } else if (key == "title") {
      kept.titles.album = value;
    } else if (key == "artist") {
      kept.titles.album_artist = value;
    } else if (const std::int32_t number = track_key(key, artist);
               number > 0 && number <= track_count) {
      // The number is already limited by the disc's track count and max_tracks, which bounds how
      // far the list can grow. A repeated key overwrites the earlier value.
      TrackTitle& track = track_at(kept.titles, number);
      (artist ? track.artist : track.title) = value;
    } else {
      // Skips the flag below, so a text with only unknown keys or tracks past the disc's end
      // yields nothing.
      continue;
    }
    named = true;
  }
  if (!named) return std::nullopt;
  return kept;
}

}  // namespace ui::online
