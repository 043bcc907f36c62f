#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/online/title_file.h"

namespace ui::online {

// A release of the answer whose medium fits the disc, with the titles of that medium.
struct Candidate {
  std::string release;  // the release's ID
  std::string date;     // "1998", "1998-05" or "1998-05-04"; empty when unknown
  std::string country;  // "GB"; empty when unknown
  // True when the medium lists the disc's own ID; false for a match by table of contents.
  bool carries_disc_id = false;
  DiscTitles titles;
};

// The releases of a disc-ID answer (the JSON of /ws/2/discid/, with artist credits and
// recordings) that fit a disc of `track_count` tracks with the ID `disc_id`: a medium whose
// `discs` list the ID (or, for an answer by table of contents, any CD medium) with as many tracks
// as the disc. A medium counts once per release. Releases with a value of the wrong type, a
// text over 1,000 bytes, a control character or a track out of place are left out; an answer
// that is no JSON object gives none.
// None when the answer is no JSON object; an object without releases (a CD stub) gives none.
std::optional<std::vector<Candidate>> fitting_releases(std::string_view json,
                                                       std::string_view disc_id,
                                                       std::int32_t track_count);

// Whether `text` is shaped as the database's IDs are: "8a9f0b2c-0000-4000-8000-000000000001",
// lower-case hexadecimal in groups of 8, 4, 4, 4 and 12.
bool is_release_id(std::string_view text);

// The rule that picks one: those whose medium carries the disc ID before those found by table of
// contents; then the earliest date (a known one before none, "1998" before "1998-05"); then the
// release of the user's country (`country`, "DE"); then the smallest release ID, so that the same
// answer always picks the same one. None for no candidates.
std::optional<KeptTitles> choose_release(const std::vector<Candidate>& candidates,
                                         std::string_view country);

}  // namespace ui::online
