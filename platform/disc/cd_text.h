#pragma once

// CD-Text from the places a disc's titles come from: cue sheets, the raw packs of a .cdt file or
// an NRG chunk, and libcdio's UTF-8 strings. All of it is untrusted text; what these return is
// what disc_source.h promises (Latin-1, no control characters, bounded). Private to platform/disc.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/disc/disc_source.h"

namespace platform::disc {

// One field as a source may give it out: control characters (C0, DEL and C1) dropped, blanks at
// either end trimmed, cut to max_cd_text_bytes. `text` is Latin-1, except that text which is
// valid UTF-8 holding non-ASCII characters is read as UTF-8 (as editors write cue sheets today)
// and each character outside Latin-1 becomes '?'.
std::string clean_cd_text(std::string_view text);

// Sets the title or the performer of track `track` (0: the disc) when `track` is 0 to 99.
enum class CdTextField { title, performer };
void set_cd_text(CdText& cd_text, int track, CdTextField field, std::string_view text);

// `extra` fills in what `cd_text` leaves empty.
void fill_in(CdText& cd_text, const CdText& extra);

// A raw CD-Text file (.cdt, as CDTEXTFILE names it) or NRG chunk is at most this long: eight
// blocks of 256 packs, a four-byte header and a closing NUL.
inline constexpr std::size_t max_cd_text_file_bytes = 8 * 256 * 18 + 5;

// The titles and performers of the first block of character set ISO-8859-1 or ASCII in raw
// CD-Text packs (18 bytes each, CRC not checked), with or without the four-byte size header that
// .cdt files carry. Nullopt when the bytes are no such packs.
std::optional<CdText> cd_text_from_packs(std::span<const std::byte> bytes);

// The same from packs as a drive sends them (no size header): each pack whose CRC fails is
// dropped, and so is every text it touched; the texts after it start afresh where the next good
// pack says. Nullopt when the bytes are no whole packs or none of them is good.
std::optional<CdText> cd_text_from_checked_packs(std::span<const std::byte> bytes);

// The CRC a pack carries in its last two bytes: CRC-16 (CCITT polynomial, no initial value) of
// its first sixteen bytes, inverted.
std::uint16_t cd_text_pack_crc(std::span<const std::byte> first_sixteen);

}  // namespace platform::disc
