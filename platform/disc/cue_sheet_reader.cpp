// Cue sheets: FILE lines name data files (BINARY, MOTOROLA or WAVE), TRACK lines their tracks,
// INDEX lines the positions in the current file. Every statement is checked as it is read.

#include <algorithm>
#include <climits>
#include <filesystem>
#include <utility>

#include "platform/disc/cd_text.h"
#include "platform/disc/image_layout.h"
#include "platform/disc/sheet_words.h"

namespace platform::disc::image {
namespace {

namespace fs = std::filesystem;

constexpr int max_files = 100;

constexpr TrackMode modes[] = {
    {"AUDIO", 2352, true},       {"CDG", 2448, true},         {"MODE1/2048", 2048, false},
    {"MODE1/2352", 2352, false}, {"MODE2/2048", 2048, false}, {"MODE2/2324", 2324, false},
    {"MODE2/2336", 2336, false}, {"MODE2/2352", 2352, false}, {"CDI/2336", 2336, false},
    {"CDI/2352", 2352, false},
};

// Statements that say nothing about the layout of the disc.
constexpr std::string_view ignored_keywords[] = {
    "REM",     "TITLE",     "PERFORMER", "SONGWRITER", "COMPOSER", "ARRANGER",
    "MESSAGE", "ISRC",      "FLAGS",     "CDTEXTFILE", "DISC_ID",  "GENRE",
    "UPC_EAN", "TOC_INFO1", "TOC_INFO2", "SIZE_INFO",
};

// Splits a line into words; a word in double quotes may hold blanks. False for a quote left open.
bool split(std::string_view line, std::vector<std::string_view>& words) {
  words.clear();
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    if (at >= line.size()) return true;
    if (line[at] == '"') {
      const std::size_t close = line.find('"', at + 1);
      if (close == std::string_view::npos) return false;
      words.push_back(line.substr(at + 1, close - at - 1));
      at = close + 1;
    } else {
      const std::size_t begin = at;
      while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
      words.push_back(line.substr(begin, at - begin));
    }
  }
}

class CueReader {
 public:
  CueReader(const std::string& path, ImageLayout& layout, Failure& error)
      : folder_(fs::path(path).parent_path()), layout_(layout), error_(error) {}

  bool read(std::string_view text) {
    // A byte order mark, as editors on other systems write, stands before the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.find('\0') != std::string_view::npos) return fail_sheet("it holds a NUL byte");
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < text.size();) {
      ++line_;
      const std::size_t end = std::min(text.find('\n', at), text.size());
      if (!split(text.substr(at, end - at), words)) return fail("a quote is never closed");
      if (!words.empty() && !statement(words)) return false;
      at = end + 1;
    }
    if (layout_.files.empty()) return fail_sheet("it has no FILE line");
    if (track_ && !track_->index01) {
      line_ = track_->line;
      return fail("the track has no INDEX 01");
    }
    if (!end_file()) return false;
    if (const int32_t postgap = take_postgap(); postgap > 0) {
      layout_.extents.push_back({.address = next_address_, .count = postgap, .file = -1});
      next_address_ += postgap;
    }
    layout_.toc.leadout = next_address_;
    return true;
  }

 private:
  struct CurrentTrack {
    int number = 0;
    TrackMode mode;
    int line = 0;
    int last_index = -1;
    bool index01 = false;
    int32_t pregap = 0;
    int32_t postgap = 0;
    bool pre_emphasis = false;  // FLAGS PRE
  };
  // The part of the current file now being laid out: from file time `time` (sectors of the
  // file's own clock) at byte `byte`, on the disc from `address`.
  struct Segment {
    int32_t time = 0;
    int64_t byte = 0;
    int32_t stride = 0;
    int32_t address = 0;
  };
  struct IndexSeen {
    int32_t time;
    int line;
  };

  bool fail(const std::string& why) {
    error_ = {FailureCode::invalid_image, "line " + std::to_string(line_) + ": " + why};
    return false;
  }
  bool fail_sheet(const std::string& why) {
    error_ = {FailureCode::invalid_image, why};
    return false;
  }

  bool statement(const std::vector<std::string_view>& words) {
    const std::string_view keyword = words[0];
    if (same_word(keyword, "FILE")) return file(words);
    if (same_word(keyword, "TRACK")) return track(words);
    if (same_word(keyword, "INDEX")) return index(words);
    if (same_word(keyword, "PREGAP") || same_word(keyword, "POSTGAP")) return gap(words);
    if (same_word(keyword, "CATALOG")) {
      const auto mcn = words.size() == 2 ? catalog_number(words[1]) : std::nullopt;
      if (!mcn) return fail("CATALOG needs 13 digits");
      layout_.media_catalog_number = *mcn;
      return true;
    }
    if (same_word(keyword, "FLAGS") && track_)
      for (const std::string_view flag : words) track_->pre_emphasis |= same_word(flag, "PRE");
    for (const std::string_view ignored : ignored_keywords) {
      if (same_word(keyword, ignored)) return true;
    }
    return fail("\"" + std::string(keyword.substr(0, 40)) + "\" is no cue sheet statement");
  }

  bool file(const std::vector<std::string_view>& words) {
    if (words.size() != 3) return fail("FILE needs a name and a type");
    if (words[1].empty() || words[1].size() > PATH_MAX) return fail("FILE names no usable file");
    if (static_cast<int>(layout_.files.size()) >= max_files) return fail("too many FILE lines");
    DataFormat format = DataFormat::raw_little_endian;
    if (same_word(words[2], "BINARY")) {
      format = DataFormat::raw_little_endian;
    } else if (same_word(words[2], "MOTOROLA")) {
      format = DataFormat::raw_big_endian;
    } else if (same_word(words[2], "WAVE")) {
      format = DataFormat::wave;
    } else {
      return fail("the file type " + std::string(words[2].substr(0, 20)) +
                  " is not supported (BINARY, MOTOROLA and WAVE are)");
    }
    if (!end_file()) return false;
    fs::path name{std::string(words[1])};
    if (name.is_relative()) name = folder_ / name;
    DataFile data;
    if (!open_data_file(name.string(), format, data, error_)) {
      error_.reason = "line " + std::to_string(line_) + ": " + error_.reason;
      return false;
    }
    layout_.files.push_back(std::move(data));
    file_ = static_cast<int>(layout_.files.size()) - 1;
    file_indexes_.clear();
    // A track that goes on from the file before continues at the start of this one.
    if (track_) open_segment(0, track_->mode.stride);
    return true;
  }

  bool track(const std::vector<std::string_view>& words) {
    if (file_ < 0) return fail("TRACK before any FILE line");
    if (words.size() != 3) return fail("TRACK needs a number and a mode");
    const std::optional<int> number = two_digits(words[1]);
    if (!number || *number < 1) return fail("a track number is 1 to 99");
    if (track_ && !track_->index01) return fail("the track before has no INDEX 01");
    if (static_cast<int>(layout_.toc.tracks.size()) >= max_tracks) {
      return fail("a disc holds at most 99 tracks");
    }
    const TrackMode* mode = nullptr;
    for (const TrackMode& known : modes) {
      if (same_word(words[2], known.name)) mode = &known;
    }
    if (mode == nullptr) return fail("unknown track mode " + std::string(words[2].substr(0, 20)));
    if (track_) pending_postgap_ += track_->postgap;
    track_ = CurrentTrack{.number = *number, .mode = *mode, .line = line_};
    // The first track of a file decides how the file's first sectors are laid out.
    if (!segment_) open_segment(0, mode->stride);
    return true;
  }

  bool gap(const std::vector<std::string_view>& words) {
    if (!track_) return fail(std::string(words[0]) + " outside a track");
    const auto length = words.size() == 2 ? parse_msf(words[1]) : std::nullopt;
    if (!length) return fail(std::string(words[0]) + " needs a length as mm:ss:ff");
    if (same_word(words[0], "PREGAP")) {
      if (track_->last_index >= 0) return fail("PREGAP after the track's first INDEX");
      track_->pregap = *length;
    } else {
      track_->postgap = *length;
    }
    return true;
  }

  bool index(const std::vector<std::string_view>& words) {
    if (!track_) return fail("INDEX outside a track");
    if (words.size() != 3) return fail("INDEX needs a number and a time");
    const std::optional<int> number = two_digits(words[1]);
    if (!number) return fail("an index number is 0 to 99");
    if (track_->last_index < 0 ? *number > 1 : *number != track_->last_index + 1) {
      return fail("indexes count 00 or 01, then up by one");
    }
    const std::optional<int32_t> time = parse_msf(words[2]);
    if (!time) return fail("an index time is mm:ss:ff");
    if (!file_indexes_.empty() && *time < file_indexes_.back().time) {
      return fail("the index lies before the one above it");
    }
    if (track_->last_index < 0) {
      // The track's first index starts its part of the file, after the silences asked for.
      const int32_t silence = take_postgap() + track_->pregap;
      open_segment(*time, track_->mode.stride, silence);
    }
    track_->last_index = *number;
    file_indexes_.push_back({*time, line_});
    if (*number == 1) {
      const int64_t address = int64_t{segment_->address} + (*time - segment_->time);
      if (address >= max_leadout) return fail("the index lies past 99:59:74");
      track_->index01 = true;
      layout_.toc.tracks.push_back({.number = track_->number,
                                    .start = static_cast<int32_t>(address),
                                    .length = 0,
                                    .audio = track_->mode.audio,
                                    .pre_emphasis = track_->pre_emphasis});
    }
    return true;
  }

  // The silence the track before asked for after itself, and this one's if it ends the disc.
  int32_t take_postgap() {
    int32_t silence = std::exchange(pending_postgap_, 0);
    if (track_ && track_->last_index >= 0) silence += std::exchange(track_->postgap, 0);
    return silence;
  }

  // Ends the segment being laid out at file time `time` (the file's end when nullopt) and
  // returns the address that follows it.
  int32_t close_segment(std::optional<int32_t> time) {
    const Segment& segment = *segment_;
    const DataFile& data = layout_.files[static_cast<std::size_t>(file_)];
    const int64_t count = time ? int64_t{*time} - segment.time
                               : std::max<int64_t>(0, data.size - segment.byte) / segment.stride;
    const int32_t bounded = static_cast<int32_t>(std::min<int64_t>(count, max_leadout));
    if (bounded > 0) {
      layout_.extents.push_back({.address = segment.address,
                                 .count = bounded,
                                 .file = file_,
                                 .offset = segment.byte,
                                 .stride = segment.stride});
    }
    file_end_time_ = segment.time + bounded;
    segment_.reset();
    // Bounded so that no sum overflows; a disc that long is refused once it is laid out.
    return segment.address + bounded;
  }

  void open_segment(int32_t time, int32_t stride, int32_t silence = 0) {
    int32_t address = next_address_;
    int64_t byte = int64_t{time} * stride;
    if (segment_) {
      byte = segment_->byte + int64_t{time - segment_->time} * segment_->stride;
      address = close_segment(time);
    }
    if (silence > 0) {
      layout_.extents.push_back({.address = address, .count = silence, .file = -1});
      address += silence;
    }
    segment_ = Segment{.time = time, .byte = byte, .stride = stride, .address = address};
  }

  // Closes the current file: every index in it must lie within its data.
  bool end_file() {
    if (file_ < 0) return true;
    if (segment_) next_address_ = close_segment(std::nullopt);
    for (const IndexSeen& seen : file_indexes_) {
      if (seen.time >= file_end_time_) {
        line_ = seen.line;
        return fail("the index lies past the end of " +
                    layout_.files[static_cast<std::size_t>(file_)].path);
      }
    }
    return true;
  }

  fs::path folder_;
  ImageLayout& layout_;
  Failure& error_;
  int line_ = 0;
  int file_ = -1;
  std::optional<CurrentTrack> track_;
  std::optional<Segment> segment_;
  std::vector<IndexSeen> file_indexes_;
  int32_t file_end_time_ = 0;
  int32_t next_address_ = pregap_frames;
  int32_t pending_postgap_ = 0;
};

// The sheet's own TITLE and PERFORMER lines, filled in from the packs of its CDTEXTFILE. The
// titles are no part of the layout: a CD-Text file that is missing or broken gives none.
CdText cue_sheet_titles(const std::string& path, std::string_view text) {
  std::string packs_name;
  CdText titles = cue_sheet_cd_text(text, packs_name);
  if (packs_name.empty() || packs_name.size() > PATH_MAX) return titles;
  fs::path packs_path{packs_name};
  if (packs_path.is_relative()) packs_path = fs::path(path).parent_path() / packs_path;
  Failure ignored;
  const std::optional<OpenFile> file =
      open_regular(packs_path.string(), "the CD-Text file", ignored);
  const std::optional<std::string> bytes =
      file ? read_all(*file, max_cd_text_file_bytes) : std::nullopt;
  if (!bytes) return titles;
  if (const std::optional<CdText> packed = cd_text_from_packs(std::as_bytes(std::span(*bytes)))) {
    fill_in(titles, *packed);
  }
  return titles;
}

}  // namespace

bool read_cue_sheet(const std::string& path, std::string_view text, ImageLayout& layout,
                    Failure& error) {
  layout.product = "CD image (CUE/BIN)";
  CueReader reader(path, layout, error);
  if (!reader.read(text)) return false;
  layout.cd_text = cue_sheet_titles(path, text);
  return true;
}

}  // namespace platform::disc::image
