// The online disc database's answer and the file of a disc's titles, both from untrusted bytes:
// the input's first byte gives the disc's track count (1 to 99), the rest is read as the JSON of
// a disc-ID answer for the disc ID of the documented example, and as a title file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "ui/online/release_choice.h"
#include "ui/online/title_file.h"

namespace {

constexpr std::string_view disc_id = "49HHV7Eb8UKF3aQiNmu1GR8vKTY-";
constexpr std::size_t max_text_bytes = 1000;

void check_titles(const ui::DiscTitles& titles, std::int32_t track_count, std::size_t max_bytes) {
  FUZZ_CHECK(titles.tracks.size() <= static_cast<std::size_t>(track_count));
  for (const std::string* text : {&titles.album, &titles.album_artist}) {
    FUZZ_CHECK(ui::online::is_plain_text(*text, max_bytes));
  }
  for (const ui::TrackTitle& track : titles.tracks) {
    FUZZ_CHECK(ui::online::is_plain_text(track.title, max_bytes));
    FUZZ_CHECK(ui::online::is_plain_text(track.artist, max_bytes));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int32_t track_count = 1 + data[0] % 99;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  // Every release that fits has a well-shaped ID and exactly the disc's tracks, in plain text;
  // the choice is one of them, whatever their order.
  const auto candidates = ui::online::fitting_releases(text, disc_id, track_count);
  if (candidates) {
    for (const ui::online::Candidate& candidate : *candidates) {
      FUZZ_CHECK(ui::online::is_release_id(candidate.release));
      FUZZ_CHECK(candidate.titles.tracks.size() == static_cast<std::size_t>(track_count));
      check_titles(candidate.titles, track_count, max_text_bytes);
    }
    const auto chosen = ui::online::choose_release(*candidates, "DE");
    FUZZ_CHECK(chosen.has_value() == !candidates->empty());
    std::vector<ui::online::Candidate> reversed(candidates->rbegin(), candidates->rend());
    const auto chosen_reversed = ui::online::choose_release(reversed, "DE");
    FUZZ_CHECK(chosen == chosen_reversed);
  }

  // A title file read is written back and read again as itself.
  if (const auto kept = ui::online::read_title_file(text, track_count)) {
    check_titles(kept->titles, track_count, 1024);
    const std::string written = ui::online::write_title_file(disc_id, *kept);
    const auto again = ui::online::read_title_file(written, track_count);
    FUZZ_CHECK(again.has_value());
    // Trailing tracks named by nothing but an empty value are not written: compare what is named.
    ui::online::KeptTitles trimmed = *kept;
    while (!trimmed.titles.tracks.empty() && trimmed.titles.tracks.back() == ui::TrackTitle{}) {
      trimmed.titles.tracks.pop_back();
    }
    ui::online::KeptTitles trimmed_again = *again;
    while (!trimmed_again.titles.tracks.empty() &&
           trimmed_again.titles.tracks.back() == ui::TrackTitle{}) {
      trimmed_again.titles.tracks.pop_back();
    }
    FUZZ_CHECK(trimmed == trimmed_again);
  }
  return 0;
}
