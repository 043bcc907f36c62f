#pragma once

// The text of cue sheets and TOC files as libcdio's parsers need it: what they would crash on,
// and the file names they would resolve wrongly. Pure functions of the text, without libcdio and
// without the file system, so that they can be tested and fuzzed alone.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::disc::libcdio_sheets {

// The number of the first line whose statement is a TRACK without its mode, 0 when there is
// none. libcdio accepts such a track with a sector size of 0 and divides by it as soon as a FILE,
// DATAFILE or SILENCE statement needs a length: the process dies of SIGFPE. Lines are read as
// libcdio reads them: a NUL ends one, "//" starts a comment.
std::size_t track_without_mode(std::string_view toc_text);

// A TOC file's text with the quoted names of its FILE, AUDIOFILE and DATAFILE statements made
// absolute against `folder` (libcdio resolves them against the current directory), and those
// names in order.
struct AbsoluteToc {
  std::string text;
  std::vector<std::filesystem::path> data_files;
};
AbsoluteToc toc_with_absolute_names(std::string_view toc_text, const std::filesystem::path& folder);

// The name in the first FILE line of a cue sheet, quoted or up to a blank, nullopt when there is
// none or it is empty or longer than a path can be.
std::optional<std::string> cue_data_file(std::string_view cue_text);

// `text` with every `from` replaced by `to`, left to right; with an empty `from`, `text` as it is.
std::string replaced(std::string text, std::string_view from, std::string_view to);

}  // namespace platform::disc::libcdio_sheets
