/*
 * Finds and rewrites file names in cue sheet and TOC text by scanning characters directly, keeping
 * no state between calls. Both formats share one name reader, which yields the span a name
 * occupies as well as the name itself. The TOC path collects the spans first, then splices
 * absolute names between untouched stretches of the source. The cue path walks line by line and
 * stops at the first FILE word.
 */
#include "platform/disc/libcdio/testing/libcdio_sheets.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace platform::disc::libcdio_sheets {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Ignores case by upper-casing `text` alone, so `word` has to be given in capitals. The cast is
// needed because std::toupper is undefined for negative char values.
bool same_word(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  }
  return true;
}

// The file name that follows a FILE keyword: where it stands in the text and what it says.
struct FileName {
  std::size_t begin = 0;  // the opening quote, or the first character of an unquoted name
  std::size_t end = 0;    // one past the closing quote or the name
  std::string name;
};

// Reads the name that starts at `at` (after the keyword's blanks): "quoted" or up to a blank.
std::optional<FileName> file_name_at(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at >= text.size()) return std::nullopt;
  FileName file;
  file.begin = at;
  if (text[at] == '"') {
    const std::size_t close = text.find('"', at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    file.name = std::string(text.substr(at + 1, close - at - 1));
    file.end = close + 1;
  } else {
    std::size_t stop = at;
    while (stop < text.size() && !is_blank(text[stop])) ++stop;
    file.name = std::string(text.substr(at, stop - at));
    file.end = stop;
  }
  // A name of exactly PATH_MAX characters still passes.
  if (file.name.empty() || file.name.size() > PATH_MAX) return std::nullopt;
  return file;
}

// The quoted names of a TOC file's FILE, AUDIOFILE and DATAFILE statements, in order.
std::vector<FileName> toc_file_names(std::string_view text) {
  std::vector<FileName> names;
  // The bare "FILE" also matches the tail of AUDIOFILE and DATAFILE; the blank check below drops
  // longer words such as FILEX.
  for (std::size_t at = text.find("FILE"); at != std::string_view::npos;
       at = text.find("FILE", at + 4)) {
    const std::size_t after = at + 4;
    if (after >= text.size() || !is_blank(text[after])) continue;
    const std::optional<FileName> file = file_name_at(text, after);
    if (file && text[file->begin] == '"') {
      names.push_back(*file);
      // The loop adds 4 before it searches again, so the scan resumes right after the closing
      // quote and a "FILE" inside the name is not taken for a keyword.
      at = file->end - 4;
    }
  }
  return names;
}

}  // namespace

std::size_t track_without_mode(std::string_view toc_text) {
  std::size_t number = 0;
  for (std::size_t at = 0; at <= toc_text.size();) {
    ++number;
    const std::size_t end = std::min(toc_text.find('\n', at), toc_text.size());
    std::string_view line = toc_text.substr(at, end - at);
    // A marker that is absent gives npos, the largest value, so the minimum is the earliest cut or
    // the whole line.
    line = line.substr(0, std::min({line.find('\0'), line.find("//"), line.size()}));
    std::size_t word = 0;
    while (word < line.size() && is_blank(line[word])) ++word;
    std::size_t rest = word;
    while (rest < line.size() && !is_blank(line[rest])) ++rest;
    if (line.substr(word, rest - word) == "TRACK" &&
        std::all_of(line.begin() + rest, line.end(), is_blank)) {
      return number;
    }
    at = end + 1;
  }
  return 0;
}

AbsoluteToc toc_with_absolute_names(std::string_view toc_text,
                                    const std::filesystem::path& folder) {
  AbsoluteToc toc;
  std::size_t last = 0;
  for (const FileName& file : toc_file_names(toc_text)) {
    // With folder /discs, `FILE "a.bin" 0` has its name at 5 to 12: this copies `FILE `, the
    // quoted "/discs/a.bin" follows, and ` 0` is left for the final append.
    toc.text.append(toc_text, last, file.begin - last);
    std::filesystem::path name = file.name;
    if (name.is_relative()) name = folder / name;
    toc.text += "\"" + name.string() + "\"";
    toc.data_files.push_back(std::move(name));
    last = file.end;
  }
  toc.text.append(toc_text.substr(last));
  return toc;
}

std::optional<std::string> cue_data_file(std::string_view cue_text) {
  for (std::size_t line = 0; line < cue_text.size();) {
    // Stops at a newline although is_blank accepts it, so that an empty line does not run on into
    // the next.
    std::size_t at = line;
    while (at < cue_text.size() && is_blank(cue_text[at]) && cue_text[at] != '\n') ++at;
    std::size_t word_end = at;
    while (word_end < cue_text.size() && !is_blank(cue_text[word_end])) ++word_end;
    if (same_word(cue_text.substr(at, word_end - at), "FILE")) {
      const std::optional<FileName> file = file_name_at(cue_text, word_end);
      // The first FILE line decides: if its name is unusable, later ones are not tried.
      if (!file) return std::nullopt;
      return file->name;
    }
    const std::size_t next = cue_text.find('\n', line);
    if (next == std::string_view::npos) break;
    line = next + 1;
  }
  return std::nullopt;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // An empty `from` matches at every position, so the loop below would never end.
  if (from.empty()) return text;
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace platform::disc::libcdio_sheets
