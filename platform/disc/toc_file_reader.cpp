// TOC files as cdrdao writes them: a session type, a CATALOG, CD_TEXT blocks, and TRACK
// statements whose FILE, DATAFILE, SILENCE and ZERO items lay the track out, with PREGAP, START
// and INDEX marks. Names resolve against the TOC file's folder. Raw audio is read in the byte
// order it is stored in (little-endian) unless SWAP says otherwise; a ".wav" file by its header.

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <map>

#include "platform/disc/cd_text.h"
#include "platform/disc/image_layout.h"
#include "platform/disc/sheet_words.h"

namespace platform::disc::image {
namespace {

namespace fs = std::filesystem;

// Turns the text of a TOC file into an image layout: tracks with their start addresses, extents
// that map disc sectors to data files or silence, a catalogue number and CD-Text. The text is cut
// into tokens first; statement() then picks a handler by the next word, and the handlers share the
// cursor at_. Items append extents through add(), which advances address_, while the track being
// read waits in track_. The next TRACK, or the end of the text, makes end_track() check its marks
// and append it. The first failure ends the reading with error_ set.
constexpr int max_files = 100;
constexpr int max_brace_depth = 16;

// Keeping quoted apart from the text lets a title such as "TRACK" or "{" pass as plain text and
// not as a keyword or brace. The line is the one the token starts on.
struct Token {
  std::string text;
  bool quoted = false;
  int line = 0;
};

// Each row holds the mode's name, the bytes one sector takes up in its data file, and whether the
// track is audio.
constexpr TrackMode track_modes[] = {
    {"AUDIO", 2352, true},        {"MODE0", 2336, false},          {"MODE1", 2048, false},
    {"MODE1_RAW", 2352, false},   {"MODE2", 2336, false},          {"MODE2_FORM1", 2048, false},
    {"MODE2_FORM2", 2324, false}, {"MODE2_FORM_MIX", 2336, false}, {"MODE2_RAW", 2352, false},
};

// These words are accepted in a track, but only PRE_EMPHASIS changes what is stored.
constexpr std::string_view track_flags[] = {"COPY", "PRE_EMPHASIS", "TWO_CHANNEL_AUDIO",
                                            "FOUR_CHANNEL_AUDIO"};

// A line end is a blank like the others, so statements may run over several lines. Where the line
// matters, as for TRACK's mode and START's position, the handlers compare token lines.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

class TocReader {
 public:
  TocReader(const std::string& path, ImageLayout& layout, Failure& error)
      : folder_(fs::path(path).parent_path()), layout_(layout), error_(error) {}

  // Tokenizing runs to the end before any statement is read, so an unclosed quote is reported
  // ahead of an earlier bad statement.
  bool read(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!tokenize(text)) return false;
    while (at_ < tokens_.size()) {
      if (!statement()) return false;
    }
    // The last track has no TRACK after it to close it.
    if (!end_track()) return false;
    if (layout_.toc.tracks.empty()) return fail_file("it has no TRACK");
    layout_.toc.leadout = address_;
    return true;
  }

 private:
  bool fail_at(int line, const std::string& why) {
    error_ = {FailureCode::invalid_image, "line " + std::to_string(line) + ": " + why};
    return false;
  }
  // Blames the token under the cursor, or the last line once the tokens have run out. Handlers
  // that have already moved past their keyword call fail_at with its line instead.
  bool fail(const std::string& why) {
    return fail_at(at_ < tokens_.size() ? tokens_[at_].line : line_count_, why);
  }
  bool fail_file(const std::string& why) {
    error_ = {FailureCode::invalid_image, why};
    return false;
  }

  bool tokenize(std::string_view text) {
    int line = 1;
    for (std::size_t at = 0; at < text.size();) {
      const char c = text[at];
      if (c == '\0') return fail_at(line, "it holds a NUL byte");
      if (c == '\n') ++line;
      if (is_blank(c)) {
        ++at;
      } else if (text.substr(at, 2) == "//") {
        // Stops on the line end and does not consume it, so the next round still counts the line.
        // A comment on the last line ends with the text.
        at = std::min(text.find('\n', at), text.size());
      } else if (c == '"') {
        Token token{.text = {}, .quoted = true, .line = line};
        for (++at;; ++at) {
          if (at >= text.size() || text[at] == '\n')
            return fail_at(line, "a quote is never closed");
          if (text[at] == '"') break;
          // Drops the backslash and takes the next character as it is, so \" puts a quote in the
          // text without closing it. Before a line end the backslash stays, and the next round
          // reports the open quote.
          if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] != '\n') ++at;
          token.text += text[at];
        }
        ++at;
        tokens_.push_back(std::move(token));
      } else if (c == '{' || c == '}' || c == ',' || c == ':') {
        tokens_.push_back({.text = std::string(1, c), .quoted = false, .line = line});
        ++at;
      } else {
        Token token{.text = {}, .quoted = false, .line = line};
        // The first character has already been found to be no delimiter, so the token gets at
        // least one character and the scan moves on. Thus 00:04:00 stays one token.
        while (at < text.size() && !is_blank(text[at]) && text[at] != '"' &&
               text.substr(at, 2) != "//" && text[at] != '{' && text[at] != '}' &&
               text[at] != ',' && text[at] != '\0') {
          // A ':' belongs to an msf time, and stands alone elsewhere.
          if (text[at] == ':' && (token.text.empty() ||
                                  !std::isdigit(static_cast<unsigned char>(token.text.back())))) {
            break;
          }
          token.text += text[at++];
        }
        tokens_.push_back(std::move(token));
      }
    }
    line_count_ = line;
    return true;
  }

  bool next_is(std::string_view word) const {
    return at_ < tokens_.size() && !tokens_[at_].quoted && tokens_[at_].text == word;
  }
  // The pointer stays valid while statements are read, since tokens_ no longer changes after
  // tokenize().
  const Token* take() { return at_ < tokens_.size() ? &tokens_[at_++] : nullptr; }

  // Reads the braced block of a CD_TEXT statement of the disc (track 0) or of a track: the TITLE
  // and PERFORMER of its first language, LANGUAGE 0 { ... }, are kept and the rest skipped.
  bool cd_text_block(int track) {
    if (!next_is("{")) return fail("a block must open with {");
    // Depth 1 is the statement's own block and depth 2 a block directly inside it, such as
    // LANGUAGE 0.
    int depth = 0;
    bool in_language_0 = false;
    while (const Token* token = take()) {
      if (!token->quoted && token->text == "{") {
        if (++depth > max_brace_depth) return fail_at(token->line, "blocks nested too deep");
        if (depth == 2) {
          // The cursor is already past the brace, so the brace is at at_ - 1, the number at at_ -
          // 2 and LANGUAGE at at_ - 3. Deeper braces leave the flag alone, so it still holds on
          // the way back to depth 2.
          in_language_0 = at_ >= 3 && !tokens_[at_ - 3].quoted &&
                          tokens_[at_ - 3].text == "LANGUAGE" && tokens_[at_ - 2].text == "0";
        }
      }
      if (!token->quoted && token->text == "}" && --depth == 0) return true;
      const bool field = !token->quoted && (token->text == "TITLE" || token->text == "PERFORMER");
      // The quoted value is only looked at here; the next round takes it, and being quoted it
      // counts as neither field nor brace.
      if (in_language_0 && depth == 2 && field && at_ < tokens_.size() && tokens_[at_].quoted) {
        set_cd_text(layout_.cd_text, track,
                    token->text == "TITLE" ? CdTextField::title : CdTextField::performer,
                    tokens_[at_].text);
      }
    }
    return fail_file("a block is never closed");
  }

  // A length or position: mm:ss:ff in sectors, or a number of samples (bytes for data files).
  struct Amount {
    int64_t value = 0;
    bool msf = false;
  };
  // Moves the cursor only on success, so a caller can try for an optional amount and leave the
  // token to the next statement. The limit of 13 digits keeps std::stoll and the later
  // multiplication by bytes within 64 bits.
  std::optional<Amount> amount() {
    if (at_ >= tokens_.size() || tokens_[at_].quoted) return std::nullopt;
    const std::string& text = tokens_[at_].text;
    if (text.find(':') != std::string::npos) {
      const std::optional<int32_t> sectors = parse_msf(text);
      if (!sectors) return std::nullopt;
      ++at_;
      return Amount{*sectors, true};
    }
    if (text.empty() || text.size() > 13 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    ++at_;
    return Amount{std::stoll(text), false};
  }

  // Sets the error itself when samples do not fill whole sectors, so the caller just returns. At
  // 588 samples a sector, 1176 gives 2 and 1000 is refused.
  std::optional<int64_t> sectors(const Amount& amount, int line) {
    if (amount.msf) return amount.value;
    if (amount.value % samples_per_sector != 0) {
      fail_at(line, "a length of " + std::to_string(amount.value) +
                        " samples is no whole number of sectors");
      return std::nullopt;
    }
    return amount.value / samples_per_sector;
  }

  // Needs a token under the cursor. Every branch must move at_ or fail, or the loop in read()
  // would not end.
  bool statement() {
    const Token& token = tokens_[at_];
    if (token.quoted) return fail("a text where a statement should be");
    const std::string& word = token.text;
    if (word == "CD_DA" || word == "CD_ROM" || word == "CD_ROM_XA" || word == "CD_I") {
      if (track_) return fail(word + " after the first TRACK");
      ++at_;
      return true;
    }
    if (word == "CATALOG") {
      ++at_;
      const Token* number = take();
      const auto mcn =
          number != nullptr && number->quoted ? catalog_number(number->text) : std::nullopt;
      if (!mcn) return fail_at(token.line, "CATALOG needs 13 digits in quotes");
      layout_.media_catalog_number = *mcn;
      return true;
    }
    if (word == "CD_TEXT") {
      ++at_;
      // The open track is not in the list until it ends, so its number is the list's size plus
      // one; 0 stands for the disc.
      return cd_text_block(track_ ? static_cast<int>(layout_.toc.tracks.size()) + 1 : 0);
    }
    if (word == "TRACK") return track();
    // Guards the branches below, which use track_ without testing it.
    if (!track_) return fail("\"" + word.substr(0, 40) + "\" before the first TRACK");
    if (word == "NO") {
      ++at_;
      if (!next_is("COPY") && !next_is("PRE_EMPHASIS"))
        return fail("NO needs COPY or PRE_EMPHASIS");
      if (next_is("PRE_EMPHASIS")) track_->pre_emphasis = false;
      ++at_;
      return true;
    }
    for (const std::string_view flag : track_flags) {
      if (word == flag) {
        // With |=, a later COPY does not clear the flag; only NO PRE_EMPHASIS does.
        track_->pre_emphasis |= flag == "PRE_EMPHASIS";
        ++at_;
        return true;
      }
    }
    if (word == "ISRC") {
      ++at_;
      // The code must be there and quoted, but its form is not checked and it is not stored.
      const Token* code = take();
      if (code == nullptr || !code->quoted)
        return fail_at(token.line, "ISRC needs a code in quotes");
      return true;
    }
    if (word == "PREGAP") return pregap();
    if (word == "SILENCE" || word == "ZERO") return silence();
    if (word == "FILE" || word == "AUDIOFILE" || word == "DATAFILE") return file();
    if (word == "START") return start();
    if (word == "INDEX") return index();
    if (word == "FIFO") return fail("FIFO: a TOC file is read from files only");
    return fail("\"" + word.substr(0, 40) + "\" is no TOC file statement");
  }

  bool track() {
    const int line = tokens_[at_].line;
    ++at_;
    // Closing the open track first makes it count towards the limit below and fixes address_ as
    // the new track's beginning.
    if (!end_track()) return false;
    if (static_cast<int>(layout_.toc.tracks.size()) >= max_tracks) {
      return fail_at(line, "a disc holds at most 99 tracks");
    }
    const Token* mode_token = take();
    const TrackMode* mode = nullptr;
    for (const TrackMode& known : track_modes) {
      if (mode_token != nullptr && !mode_token->quoted && mode_token->text == known.name) {
        mode = &known;
      }
    }
    // The mode must stand on TRACK's own line, although line ends are otherwise just blanks.
    if (mode == nullptr || mode_token->line != line) {
      return fail_at(line, "TRACK needs its mode (AUDIO, MODE1, ...)");
    }
    int32_t stride = mode->stride;
    if (next_is("RW") || next_is("RW_RAW")) {
      // Sub-channel data lies after each sector in the file, so an AUDIO track with RW steps by
      // 2352 + 96 = 2448 bytes.
      stride += 96;
      ++at_;
    }
    track_ = CurrentTrack{.line = line, .audio = mode->audio, .stride = stride, .begin = address_};
    return true;
  }

  // Does nothing when no track is open. The marks can only be checked here, once the track's full
  // length is known. With a pregap of 150 sectors and 300 of audio, the length is 450, START may
  // be at most 449, and with START at 150 the last INDEX must lie below 300.
  bool end_track() {
    if (!track_) return true;
    const int64_t length = int64_t{address_} - track_->begin;
    if (length <= 0) return fail_at(track_->line, "the track holds no sector");
    if (track_->start > length - 1) return fail_at(track_->line, "START lies past the track's end");
    if (track_->last_index >= length - track_->start) {
      return fail_at(track_->line, "an INDEX lies past the track's end");
    }
    // The listed start is where START or PREGAP put it, not where the track's first extent lies.
    // The length is left at 0 here.
    layout_.toc.tracks.push_back({.number = static_cast<int>(layout_.toc.tracks.size()) + 1,
                                  .start = track_->begin + static_cast<int32_t>(track_->start),
                                  .length = 0,
                                  .audio = track_->audio,
                                  .pre_emphasis = track_->pre_emphasis});
    track_.reset();
    return true;
  }

  // Needs an open track, whose stride it copies. A file of -1 marks sectors that no data file
  // backs. The check against max_leadout is done in 64 bits and comes before the casts, so the
  // count fits in 32 bits by then.
  bool add(int line, int64_t count, int file, int64_t offset) {
    if (count <= 0) return fail_at(line, "a length of no sector");
    if (int64_t{address_} + count > max_leadout)
      return fail_at(line, "the disc runs past 99:59:74");
    layout_.extents.push_back({.address = address_,
                               .count = static_cast<int32_t>(count),
                               .file = file,
                               .offset = offset,
                               .stride = track_->stride});
    address_ += static_cast<int32_t>(count);
    return true;
  }

  // Works as silence of the given length followed by START, so it must come before the track's
  // other items, and a START in the same track is then refused.
  bool pregap() {
    const int line = tokens_[at_].line;
    ++at_;
    const std::optional<Amount> length = amount();
    if (!length || !length->msf) return fail_at(line, "PREGAP needs a length as mm:ss:ff");
    if (address_ != track_->begin) return fail_at(line, "PREGAP after the track's first item");
    if (!add(line, length->value, -1, 0)) return false;
    return mark_start(line, length->value);
  }

  bool silence() {
    const Token& keyword = tokens_[at_++];
    if (keyword.text == "ZERO") {
      // Optional data and sub-channel modes.
      for (const TrackMode& known : track_modes) {
        if (next_is(known.name)) ++at_;
      }
      if (next_is("RW") || next_is("RW_RAW")) ++at_;
    }
    const std::optional<Amount> length = amount();
    if (!length) return fail_at(keyword.line, keyword.text + " needs a length");
    const std::optional<int64_t> count = sectors(*length, keyword.line);
    // When sectors() gives no count it has already set the error.
    return count && add(keyword.line, *count, -1, 0);
  }

  // Reads the name, then SWAP, then #offset, in that order and both optional. FILE and AUDIOFILE
  // must then give a start, which DATAFILE does not take; the length may be left out in either
  // form.
  bool file() {
    const Token& keyword = tokens_[at_++];
    const bool data = keyword.text == "DATAFILE";
    const Token* name = take();
    if (name == nullptr || !name->quoted || name->text.empty() || name->text.size() > PATH_MAX) {
      return fail_at(keyword.line, keyword.text + " needs a file name in quotes");
    }
    bool swap = false;
    if (next_is("SWAP")) {
      swap = true;
      ++at_;
    }
    int64_t offset = 0;
    if (at_ < tokens_.size() && !tokens_[at_].quoted && tokens_[at_].text.starts_with('#')) {
      const std::string digits = tokens_[at_++].text.substr(1);
      if (digits.empty() || digits.size() > 13 ||
          digits.find_first_not_of("0123456789") != std::string::npos) {
        return fail_at(keyword.line, "an offset is # and a number of bytes");
      }
      offset = std::stoll(digits);
    }
    const int stride = track_->stride;
    // A time counts sectors of this track's stride, so 00:04:00 at 2352 bytes is 300 * 2352 =
    // 705600. A plain number counts bytes for DATAFILE and otherwise samples of 4 bytes, 16 bits
    // for each of two channels.
    const auto bytes_of = [&](const Amount& amount) {
      return amount.msf ? amount.value * stride : amount.value * (data ? 1 : 4);
    };
    if (!data) {
      const std::optional<Amount> start = amount();
      if (!start) return fail_at(keyword.line, keyword.text + " needs a start position");
      offset += bytes_of(*start);
    }
    std::optional<Amount> length = amount();
    const int file = data_file(name->text, swap, keyword.line);
    if (file < 0) return false;
    // Negative when the offset lies past the end of the file. A given length then fails the
    // comparison below, and without one the count is clamped to 0 and refused.
    const int64_t held = layout_.files[static_cast<std::size_t>(file)].size - offset;
    int64_t count = 0;
    if (length) {
      const int64_t bytes = bytes_of(*length);
      if (bytes % stride != 0) {
        return fail_at(keyword.line, "the length is no whole number of sectors");
      }
      count = bytes / stride;
      if (bytes > held) {
        return fail_at(keyword.line, "the track runs past the end of " +
                                         layout_.files[static_cast<std::size_t>(file)].path);
      }
    } else {
      // Without a length the track takes the whole sectors that remain and drops a partial one at
      // the end: 5000 bytes at 2352 make 2 sectors.
      count = std::max<int64_t>(held, 0) / stride;
      if (count == 0) {
        return fail_at(keyword.line, "no sector of " +
                                         layout_.files[static_cast<std::size_t>(file)].path +
                                         " lies after the start");
      }
    }
    return add(keyword.line, count, file, offset);
  }

  // Returns the file's index in layout_.files, or -1 with the error set. The key holds swap as
  // well as the path because the byte order belongs to the file entry, so one file used both ways
  // gets two entries. Paths are compared as spelled: a.bin and ./a.bin count as two.
  int data_file(const std::string& text, bool swap, int line) {
    fs::path name{text};
    if (name.is_relative()) name = folder_ / name;
    const std::string path = name.string();
    const auto known = files_.find({path, swap});
    if (known != files_.end()) return known->second;
    if (static_cast<int>(layout_.files.size()) >= max_files) {
      fail_at(line, "too many data files");
      return -1;
    }
    std::string extension = name.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The extension, in any letter case, comes before SWAP, so a .wav file is opened as wave
    // either way.
    const DataFormat format = extension == ".wav" ? DataFormat::wave
                              : swap              ? DataFormat::raw_big_endian
                                                  : DataFormat::raw_little_endian;
    DataFile file;
    if (!open_data_file(path, format, file, error_)) {
      error_.reason = "line " + std::to_string(line) + ": " + error_.reason;
      return -1;
    }
    layout_.files.push_back(std::move(file));
    const int index = static_cast<int>(layout_.files.size()) - 1;
    files_[{path, swap}] = index;
    return index;
  }

  // PREGAP and START both end here, so a track can have only one of them. The range is left to
  // end_track(), as more items may follow.
  bool mark_start(int line, int64_t offset) {
    if (track_->start_seen) return fail_at(line, "a track has one START");
    track_->start_seen = true;
    track_->start = offset;
    return true;
  }

  bool start() {
    const int line = tokens_[at_++].line;
    const int64_t so_far = int64_t{address_} - track_->begin;
    int64_t offset = so_far;
    // A token on a later line belongs to the next statement. START alone marks the current
    // position, so after SILENCE 00:02:00 at the head of a track the offset is 150.
    if (at_ < tokens_.size() && tokens_[at_].line == line) {
      const std::optional<Amount> given = amount();
      if (!given || !given->msf) return fail_at(line, "START takes a position as mm:ss:ff");
      offset = given->value;
    }
    return mark_start(line, offset);
  }

  // Only the highest position is kept, for the range check in end_track(); the indexes themselves
  // do not reach the layout. As last_index begins at 0, INDEX 00:00:00 is refused.
  bool index() {
    const int line = tokens_[at_++].line;
    const std::optional<Amount> given = amount();
    if (!given || !given->msf) return fail_at(line, "INDEX needs a position as mm:ss:ff");
    if (given->value <= track_->last_index) return fail_at(line, "indexes must go up");
    track_->last_index = given->value;
    return true;
  }

  // begin is an absolute disc address, start counts sectors from begin, and last_index counts from
  // start.
  struct CurrentTrack {
    int line = 0;
    bool audio = true;
    int32_t stride = bytes_per_sector;
    int32_t begin = 0;
    int64_t start = 0;
    bool start_seen = false;
    int64_t last_index = 0;
    bool pre_emphasis = false;  // PRE_EMPHASIS
  };

  fs::path folder_;
  ImageLayout& layout_;
  Failure& error_;
  std::vector<Token> tokens_;
  // The next unread token. A handler that succeeds leaves it on the first token after its
  // statement.
  std::size_t at_ = 0;
  int line_count_ = 0;
  std::optional<CurrentTrack> track_;
  // The disc address the next extent gets. Only add() moves it, so the extents follow each other
  // without gaps, and its final value is the leadout.
  int32_t address_ = pregap_frames;
  std::map<std::pair<std::string, bool>, int> files_;
};

}  // namespace

// The path serves only to find the folder that relative names start from; the TOC text itself
// comes from the caller. The layout should arrive without tracks or files, since track numbers
// follow from the list's size. After a failure it may hold the part read so far.
bool read_toc_file(const std::string& path, std::string_view text, ImageLayout& layout,
                   Failure& error) {
  layout.product = "CD image (TOC)";
  TocReader reader(path, layout, error);
  return reader.read(text);
}

}  // namespace platform::disc::image
