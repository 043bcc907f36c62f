#pragma once

#include <string>
#include <vector>

#include "platform/disc/disc_layout.h"
#include "platform/disc/writer/patterns.h"

namespace platform::disc {

// A disc image to be written. The first track starts at 00:02:00, as on a pressed disc.
struct ImageDescription {
  std::vector<TrackLayout> tracks;
  Pattern pattern = Pattern::tone;
  std::string media_catalog_number;  // 13 digits, or empty for none
  std::string title;                 // the disc title in the cue sheet, or empty
  std::string performer;             // the disc's performer in the cue sheet, or empty
  // Each track's title and performer: track_text[n - 1] for track n, empty texts for none; it
  // may be shorter than `tracks`.
  std::vector<CdTextEntry> track_text;
};

// Checks a description before anything is written: at least one track, every length positive,
// at most 99 tracks, the whole within 99:59:74, a catalogue number of 13 digits, titles and
// performers without double quotes or line breaks, no track text for a track the disc lacks.
// Returns an error text, empty when the description is fine.
std::string check_image_description(const ImageDescription& description);

// Writes the cue sheet at `cue_path` and its data file beside it (same name, ending ".bin").
// Audio tracks hold the pattern, data tracks Mode 1 sectors (2352 raw bytes each) of zeros.
// On failure returns false with a message in `error`.
bool write_cue_bin(const std::string& cue_path, const ImageDescription& description,
                   std::string& error);

// The path of the data file that write_cue_bin writes beside `cue_path`.
std::string bin_path_for(const std::string& cue_path);

}  // namespace platform::disc
