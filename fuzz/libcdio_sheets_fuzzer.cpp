// The text fix-ups made before libcdio's parsers see a cue sheet or TOC file: the input is the
// sheet's text. Each fix-up must end, stay within the text and keep what it promises.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/disc/libcdio/testing/libcdio_sheets.h"

namespace {

using namespace platform::disc::libcdio_sheets;

void check_track_without_mode(std::string_view text) {
  const std::size_t line = track_without_mode(text);
  FUZZ_CHECK(line <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  if (line == 0) return;
  std::size_t at = 0;
  for (std::size_t n = 1; n < line; ++n) at = text.find('\n', at) + 1;
  const std::string_view rest = text.substr(at);
  FUZZ_CHECK(rest.substr(0, rest.find('\n')).find("TRACK") != std::string_view::npos);
}

// Every name found comes out absolute, quoted and in order; each grows the text by the folder
// and a slash at most, and without names the text stays as it was.
void check_absolute_names(std::string_view text) {
  const std::string folder = "/f";
  const AbsoluteToc toc = toc_with_absolute_names(text, folder);
  std::size_t from = 0;
  for (const auto& name : toc.data_files) {
    FUZZ_CHECK(name.is_absolute());
    const std::string quoted = "\"" + name.string() + "\"";
    const std::size_t at = toc.text.find(quoted, from);
    FUZZ_CHECK(at != std::string::npos);
    from = at + quoted.size();
  }
  if (toc.data_files.empty()) FUZZ_CHECK(toc.text == text);
  FUZZ_CHECK(toc.text.size() >= text.size());
  FUZZ_CHECK(toc.text.size() <= text.size() + (folder.size() + 1) * toc.data_files.size());
}

void check_cue_data_file(std::string_view text) {
  const std::optional<std::string> name = cue_data_file(text);
  if (!name) return;
  FUZZ_CHECK(!name->empty());
  FUZZ_CHECK(name->size() <= PATH_MAX);
  FUZZ_CHECK(text.find(*name) != std::string_view::npos);
}

// The first line names what to replace and with what; the rest is the text.
void check_replaced(std::string_view input) {
  const std::size_t end = std::min(input.find('\n'), input.size());
  const std::string_view words = input.substr(0, end);
  const std::size_t space = std::min(words.find(' '), words.size());
  const std::string_view from = words.substr(0, space);
  const std::string_view to = space < words.size() ? words.substr(space + 1) : std::string_view();
  const std::string text(input.substr(std::min(end + 1, input.size())));
  FUZZ_CHECK(replaced(text, from, from) == text);
  const std::string result = replaced(text, from, to);
  if (from.empty() || text.find(from) == std::string::npos) FUZZ_CHECK(result == text);
  if (to.empty() && !from.empty()) FUZZ_CHECK(result.size() <= text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_track_without_mode(text);
  check_absolute_names(text);
  check_cue_data_file(text);
  check_replaced(text);
  return 0;
}
