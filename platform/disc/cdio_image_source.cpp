// Disc images through libcdio, in a drive simulated in memory: the path of the paranoia tests.
// The product reads images with its own readers (disc_image.h).

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/disc/disc_image.h"
#include "platform/disc/libcdio_disc.h"
#include "platform/disc/libcdio_log.h"
#include "platform/disc/paranoia_reader.h"

namespace platform::disc {
namespace {

namespace fs = std::filesystem;

enum class ImageKind { cue, toc, nrg, other };

ImageKind kind_of(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".cue") return ImageKind::cue;
  if (extension == ".toc") return ImageKind::toc;
  if (extension == ".nrg") return ImageKind::nrg;
  return ImageKind::other;
}

std::string kind_text(ImageKind kind) {
  switch (kind) {
    case ImageKind::cue:
      return "CD image (CUE/BIN)";
    case ImageKind::toc:
      return "CD image (TOC)";
    case ImageKind::nrg:
      return "CD image (NRG)";
    case ImageKind::other:
      break;
  }
  return "CD image";
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A cue sheet or TOC file is a few kilobytes; anything far larger is no such file.
constexpr std::uintmax_t max_sheet_bytes = 1 << 20;

std::optional<std::string> read_text(const fs::path& path) {
  std::error_code failure;
  const std::uintmax_t size = fs::file_size(path, failure);
  if (failure || size > max_sheet_bytes) return std::nullopt;
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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
  if (file.name.empty() || file.name.size() > PATH_MAX) return std::nullopt;
  return file;
}

// The quoted names of a TOC file's FILE, AUDIOFILE and DATAFILE statements, in order.
std::vector<FileName> toc_file_names(std::string_view text) {
  std::vector<FileName> names;
  for (std::size_t at = text.find("FILE"); at != std::string_view::npos;
       at = text.find("FILE", at + 4)) {
    const std::size_t after = at + 4;
    if (after >= text.size() || !is_blank(text[after])) continue;
    const std::optional<FileName> file = file_name_at(text, after);
    if (file && text[file->begin] == '"') {
      names.push_back(*file);
      at = file->end - 4;
    }
  }
  return names;
}

// The name in the first FILE line of a cue sheet.
std::optional<FileName> cue_file_name(std::string_view text) {
  for (std::size_t line = 0; line < text.size();) {
    std::size_t at = line;
    while (at < text.size() && is_blank(text[at]) && text[at] != '\n') ++at;
    std::size_t word_end = at;
    while (word_end < text.size() && !is_blank(text[word_end])) ++word_end;
    if (same_word(text.substr(at, word_end - at), "FILE")) return file_name_at(text, word_end);
    const std::size_t next = text.find('\n', line);
    if (next == std::string_view::npos) break;
    line = next + 1;
  }
  return std::nullopt;
}

// A data file that is there but is no regular file: libcdio would wait for good to open a FIFO,
// and read a device as if it were the image.
bool exists_as_other_than_file(const fs::path& path) {
  std::error_code failure;
  return fs::exists(path, failure) && !fs::is_regular_file(path, failure);
}

std::string not_a_file(const fs::path& path) {
  return "the data file " + path.string() + " is not a regular file";
}

// The number of the first line whose statement is a TRACK without its mode, 0 when there is none.
// libcdio accepts such a track with a sector size of 0 and divides by it as soon as a FILE,
// DATAFILE or SILENCE statement needs a length: the process dies of SIGFPE. Lines are read as
// libcdio reads them: a NUL ends one, "//" starts a comment.
std::size_t track_without_mode(std::string_view text) {
  std::size_t number = 0;
  for (std::size_t at = 0; at <= text.size();) {
    ++number;
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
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

// libcdio resolves the file names in a TOC file against the current directory, not the TOC
// file's. Changing directory would affect the whole process, so a copy with the names made
// absolute is parsed instead.
CdIo_t* open_toc_file(const fs::path& path, std::string& error) {
  const std::optional<std::string> text = read_text(path);
  if (!text) return nullptr;
  const std::string& original = *text;
  if (const std::size_t line = track_without_mode(original)) {
    error = "line " + std::to_string(line) + " starts a TRACK without its mode";
    return nullptr;
  }

  const fs::path folder = path.parent_path();
  std::string rewritten;
  std::size_t last = 0;
  for (const FileName& file : toc_file_names(original)) {
    rewritten.append(original, last, file.begin - last);
    fs::path name = file.name;
    if (name.is_relative()) name = folder / name;
    if (exists_as_other_than_file(name)) {
      error = not_a_file(name);
      return nullptr;
    }
    rewritten += "\"" + name.string() + "\"";
    last = file.end;
  }
  rewritten.append(original, last);

  std::string copy = (fs::temp_directory_path() / "cdplayer-toc-XXXXXX.toc").string();
  // libcdio takes only files ending in ".toc" for TOC files.
  const int fd = mkstemps(copy.data(), 4);
  if (fd < 0) return nullptr;
  const bool written =
      write(fd, rewritten.data(), rewritten.size()) == static_cast<ssize_t>(rewritten.size());
  close(fd);
  CdIo_t* cdio = written ? cdio_open_cdrdao(copy.c_str()) : nullptr;
  unlink(copy.c_str());
  return cdio;
}

// libcdio ignores the name in a cue sheet's FILE line and reads the file named like the sheet
// with ".bin". When the two differ, the sheet is opened through a private folder holding links
// of the expected names to the real files.
CdIo_t* open_cue_sheet(const fs::path& path, std::string& error) {
  const std::optional<std::string> text = read_text(path);
  if (!text) return nullptr;
  const std::optional<FileName> file = cue_file_name(*text);
  if (!file) return cdio_open_cue(path.c_str());
  fs::path data = file->name;
  if (data.is_relative()) data = path.parent_path() / data;
  fs::path expected = path;
  expected.replace_extension(".bin");
  if (exists_as_other_than_file(data)) {
    error = not_a_file(data);
    return nullptr;
  }
  std::error_code failure;
  if (fs::equivalent(data, expected, failure) || data == expected) {
    return cdio_open_cue(path.c_str());
  }
  if (!fs::exists(data, failure)) {
    error = "the cue sheet names " + data.string() + ", which does not exist";
    return nullptr;
  }

  std::string folder = (fs::temp_directory_path() / "cdplayer-cue-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return nullptr;
  const fs::path link_cue = fs::path(folder) / "image.cue";
  const fs::path link_bin = fs::path(folder) / "image.bin";
  CdIo_t* cdio = nullptr;
  fs::create_symlink(path, link_cue, failure);
  if (!failure) fs::create_symlink(fs::absolute(data), link_bin, failure);
  if (!failure) cdio = cdio_open_cue(link_cue.c_str());
  fs::remove_all(folder, failure);
  // Tell of the files by their own names.
  error = take_libcdio_message();
  replace_all(error, link_cue.string(), path.string());
  replace_all(error, link_bin.string(), data.string());
  return cdio;
}

CdIo_t* open_image(const fs::path& path, ImageKind kind, std::string& error) {
  switch (kind) {
    case ImageKind::cue:
      return open_cue_sheet(path, error);
    case ImageKind::toc:
      return open_toc_file(path, error);
    case ImageKind::nrg:
      return cdio_open_nrg(path.c_str());
    case ImageKind::other:
      break;
  }
  return cdio_open(path.c_str(), DRIVER_UNKNOWN);
}

class CdioImageSource final : public DiscSource {
 public:
  CdioImageSource(std::string path, CdioHandle cdio, TableOfContents toc, ImageKind kind,
                  std::unique_ptr<ParanoiaReader> paranoia)
      : path_(std::move(path)),
        cdio_(std::move(cdio)),
        paranoia_(std::move(paranoia)),
        toc_(std::move(toc)),
        mcn_(read_cdio_mcn(cdio_.get())),
        cd_text_(read_cdio_cd_text(cdio_.get(), toc_)),
        product_(kind_text(kind)) {}

  DriveStatus probe() override { return tray_open_ ? DriveStatus::tray_open : DriveStatus::ready; }

  std::optional<TableOfContents> read_toc() override {
    if (tray_open_) return std::nullopt;
    return toc_;
  }

  int read_audio(int32_t start, int count, std::byte* out) override {
    if (tray_open_) {
      if (count > 0) std::memset(out, 0, static_cast<std::size_t>(count) * bytes_per_sector);
      return 0;
    }
    return read_cdio_audio(cdio_.get(), toc_, start, count, out, paranoia_.get());
  }

  std::string product() override { return product_; }
  std::string media_catalog_number() override { return tray_open_ ? std::string() : mcn_; }
  CdText cd_text() override { return tray_open_ ? CdText() : cd_text_; }

  bool set_tray(bool open) override {
    tray_open_ = open;
    return true;
  }
  bool can_eject() const override { return true; }
  std::string lock_path() const override { return path_; }

 private:
  std::string path_;
  CdioHandle cdio_;
  std::unique_ptr<ParanoiaReader>
      paranoia_;  // declared after the handle it reads through, so it goes first
  TableOfContents toc_;
  std::string mcn_;
  CdText cd_text_;
  std::string product_;
  bool tray_open_ = false;
};

}  // namespace

std::unique_ptr<DiscSource> open_through_libcdio(const std::string& path, std::string& error,
                                                 std::optional<ParanoiaLimits> paranoia);

std::unique_ptr<DiscSource> open_cdio_image(const std::string& path, std::string& error,
                                            std::optional<ParanoiaLimits> paranoia) {
  // Only images our own reader takes reach libcdio's parsers, which are not safe on others.
  Failure refusal;
  if (!open_disc_image(path, refusal)) {
    error = refusal.reason;
    return nullptr;
  }
  try {
    return open_through_libcdio(path, error, std::move(paranoia));
  } catch (const std::exception& failure) {
    error = "cannot read the disc image " + path + ": " + failure.what();
    return nullptr;
  }
}

std::unique_ptr<DiscSource> open_through_libcdio(const std::string& path, std::string& error,
                                                 std::optional<ParanoiaLimits> paranoia) {
  quiet_libcdio_log();
  take_libcdio_message();
  const fs::path absolute = fs::absolute(path);
  const ImageKind kind = kind_of(absolute);
  std::string why;
  CdioHandle cdio(open_image(absolute, kind, why));
  if (!cdio) {
    if (why.empty()) why = take_libcdio_message();
    error = "cannot read the disc image " + path +
            (why.empty() ? std::string(": not a CUE, TOC or NRG image") : ": " + why);
    return nullptr;
  }
  std::optional<TableOfContents> toc = read_cdio_toc(cdio.get());
  if (!toc) {
    const std::string more = take_libcdio_message();
    if (!more.empty()) why += (why.empty() ? "" : "; ") + more;
    error = "the disc image " + path + " has no usable table of contents" +
            (why.empty() ? std::string() : ": " + why);
    return nullptr;
  }
  std::unique_ptr<ParanoiaReader> reader;
  if (paranoia) {
    reader = ParanoiaReader::open(cdio.get(), std::move(*paranoia));
    take_libcdio_message();
    if (!reader) {
      error = "cannot read the disc image " + path + " through paranoia";
      return nullptr;
    }
  }
  return std::make_unique<CdioImageSource>(absolute.string(), std::move(cdio), std::move(*toc),
                                           kind, std::move(reader));
}

}  // namespace platform::disc
