#include "platform/disc/cd_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace platform::disc {
namespace {

constexpr int max_track_number = 99;
constexpr std::size_t pack_bytes = 18;
constexpr std::size_t pack_text_bytes = 12;
// The size header of a .cdt file, before its packs.
constexpr std::size_t cdt_header_bytes = 4;
constexpr std::uint8_t pack_title = 0x80;
constexpr std::uint8_t pack_performer = 0x81;
constexpr std::uint8_t pack_size_info = 0x8F;
constexpr std::uint8_t charset_iso_8859_1 = 0x00;
constexpr std::uint8_t charset_ascii = 0x01;
// A text of one TAB stands for the text of the track before.
constexpr std::string_view same_as_before = "\t";

bool is_control(unsigned char c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The length of the UTF-8 sequence at `text[i]` and its character, 0 when there is none.
std::size_t utf8_sequence(std::string_view text, std::size_t i, char32_t& c) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char first = byte(0);
  std::size_t length = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    c = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    c = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    c = first & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(k) & 0x3F);
  }
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// Latin-1 for text that is valid UTF-8 with characters beyond ASCII; nullopt for other text.
std::optional<std::string> latin1_of_utf8(std::string_view text) {
  std::string out;
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += text[i++];
      continue;
    }
    char32_t c = 0;
    const std::size_t length = utf8_sequence(text, i, c);
    if (length == 0) return std::nullopt;
    beyond_ascii = true;
    out += c <= 0xFF ? static_cast<char>(c) : '?';
    i += length;
  }
  if (!beyond_ascii) return std::nullopt;
  return out;
}

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

CdTextEntry& entry_of(CdText& cd_text, int track) {
  if (track == 0) return cd_text.disc;
  if (cd_text.tracks.size() < static_cast<std::size_t>(track)) {
    cd_text.tracks.resize(static_cast<std::size_t>(track));
  }
  return cd_text.tracks[static_cast<std::size_t>(track) - 1];
}

std::string& field_of(CdTextEntry& entry, CdTextField field) {
  return field == CdTextField::title ? entry.title : entry.performer;
}

// The texts of one pack type as its packs run: NUL-terminated, one track after the other from
// the track of the first pack.
struct PackText {
  int track = 0;
  std::string text;
  std::string before;  // the previous track's, for a TAB
  bool lost = false;   // a pack went missing since the last one of this type
};

// `position` is where the pack's first character stands in its text (0 to 15, 15 for later).
void add_pack_bytes(CdText& cd_text, CdTextField field, PackText& state, int first_track,
                    int position, std::span<const std::byte> bytes) {
  if (state.lost) {
    // The text under way and the one a TAB would repeat are incomplete or unknown: what is left
    // of a text begun in the missing pack goes too.
    state.lost = false;
    state.text.clear();
    state.before.clear();
    state.track = first_track;
    if (position > 0) {
      const auto end = std::find(bytes.begin(), bytes.end(), std::byte{0});
      if (end == bytes.end()) {
        state.lost = true;  // the lost text goes on in the next pack
        return;
      }
      bytes = bytes.subspan(static_cast<std::size_t>(end - bytes.begin()) + 1);
      ++state.track;
    }
  } else if (state.text.empty()) {
    // A pack that starts a text says whose it is; one that goes on with a text has that track's.
    state.track = first_track;
  }
  for (const std::byte b : bytes) {
    const char c = static_cast<char>(b);
    if (c != '\0') {
      // Longer than any field may be kept: the rest is cut off anyway.
      if (state.text.size() < 2 * max_cd_text_bytes) state.text += c;
      continue;
    }
    const std::string text = state.text == same_as_before ? state.before : state.text;
    set_cd_text(cd_text, state.track, field, text);
    state.before = text;
    state.text.clear();
    ++state.track;
  }
}

}  // namespace

std::string clean_cd_text(std::string_view text) {
  const std::optional<std::string> decoded = latin1_of_utf8(text);
  if (decoded) text = *decoded;
  std::string out;
  for (const char c : text) {
    if (!is_control(static_cast<unsigned char>(c))) out += c;
  }
  std::string_view kept = trim(out);
  if (kept.size() > max_cd_text_bytes) kept = trim(kept.substr(0, max_cd_text_bytes));
  return std::string(kept);
}

void set_cd_text(CdText& cd_text, int track, CdTextField field, std::string_view text) {
  if (track < 0 || track > max_track_number) return;
  std::string cleaned = clean_cd_text(text);
  if (cleaned.empty()) return;
  field_of(entry_of(cd_text, track), field) = std::move(cleaned);
}

void fill_in(CdText& cd_text, const CdText& extra) {
  const auto fill = [](CdTextEntry& entry, const CdTextEntry& from) {
    if (entry.title.empty()) entry.title = from.title;
    if (entry.performer.empty()) entry.performer = from.performer;
  };
  fill(cd_text.disc, extra.disc);
  for (std::size_t i = 0; i < extra.tracks.size(); ++i) {
    if (extra.tracks[i] == CdTextEntry{}) continue;
    fill(entry_of(cd_text, static_cast<int>(i) + 1), extra.tracks[i]);
  }
}

namespace {

bool crc_holds(std::span<const std::byte> pack) {
  const std::uint16_t crc = cd_text_pack_crc(pack.first(16));
  return static_cast<std::uint8_t>(pack[16]) == (crc >> 8) &&
         static_cast<std::uint8_t>(pack[17]) == (crc & 0xFF);
}

// The packs of `bytes` (a whole number of them); with `check_crc`, a pack whose CRC fails is left
// out and every text it touched is lost.
std::optional<CdText> read_packs(std::span<const std::byte> bytes, bool check_crc) {
  if (bytes.empty() || bytes.size() % pack_bytes != 0) return std::nullopt;
  const std::size_t packs = bytes.size() / pack_bytes;
  const auto pack_at = [&](std::size_t pack) {
    return bytes.subspan(pack * pack_bytes, pack_bytes);
  };
  std::vector<bool> good(packs, true);
  std::size_t good_packs = 0;
  for (std::size_t pack = 0; pack < packs; ++pack) {
    if (check_crc && !crc_holds(pack_at(pack))) {
      good[pack] = false;
      continue;
    }
    if ((static_cast<std::uint8_t>(pack_at(pack)[0]) & 0xF0) != 0x80) return std::nullopt;
    ++good_packs;
  }
  if (good_packs == 0) return std::nullopt;

  const auto byte_at = [&](std::size_t pack, std::size_t offset) {
    return static_cast<std::uint8_t>(bytes[pack * pack_bytes + offset]);
  };
  const auto block_of = [&](std::size_t pack) { return (byte_at(pack, 3) >> 4) & 0x07; };
  const auto double_byte = [&](std::size_t pack) { return (byte_at(pack, 3) & 0x80) != 0; };

  CdText cd_text;
  for (std::size_t pack = 0; pack < packs; ++pack) {
    // The size information's first pack names the block's character set.
    if (good[pack] && byte_at(pack, 0) == pack_size_info && block_of(pack) == 0) {
      const std::uint8_t charset = byte_at(pack, 4);
      if (charset != charset_iso_8859_1 && charset != charset_ascii) return cd_text;
      break;
    }
  }
  std::array<PackText, 2> texts;
  for (std::size_t pack = 0; pack < packs; ++pack) {
    if (!good[pack]) {
      // Whatever the pack was, the texts it held are gone.
      for (PackText& text : texts) text.lost = true;
      continue;
    }
    const std::uint8_t type = byte_at(pack, 0);
    if (block_of(pack) != 0 || double_byte(pack)) continue;
    if (type != pack_title && type != pack_performer) continue;
    const CdTextField field = type == pack_title ? CdTextField::title : CdTextField::performer;
    add_pack_bytes(cd_text, field, texts[type == pack_title ? 0 : 1], byte_at(pack, 1) & 0x7F,
                   byte_at(pack, 3) & 0x0F, bytes.subspan(pack * pack_bytes + 4, pack_text_bytes));
  }
  return cd_text;
}

}  // namespace

std::uint16_t cd_text_pack_crc(std::span<const std::byte> first_sixteen) {
  std::uint16_t crc = 0;
  for (const std::byte b : first_sixteen) {
    crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(b) << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<std::uint16_t>(~crc);
}

std::optional<CdText> cd_text_from_packs(std::span<const std::byte> bytes) {
  if (bytes.size() > max_cd_text_file_bytes) return std::nullopt;
  // A .cdt file's size header before the packs, and a closing NUL after them.
  const std::size_t extra = bytes.size() % pack_bytes;
  if (extra == cdt_header_bytes || extra == cdt_header_bytes + 1) {
    bytes = bytes.subspan(cdt_header_bytes, bytes.size() - extra);
  }
  return read_packs(bytes, false);
}

std::optional<CdText> cd_text_from_checked_packs(std::span<const std::byte> bytes) {
  if (bytes.size() > max_cd_text_file_bytes) return std::nullopt;
  return read_packs(bytes, true);
}

}  // namespace platform::disc
