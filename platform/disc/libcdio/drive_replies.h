#pragma once

// What a drive answers to READ TOC/PMA/ATIP, read and checked by us before anything else uses it:
// a drive's bytes are untrusted input, like an image file.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "platform/disc/disc_source.h"

namespace platform::disc {

// The reply buffer READ TOC format 0 (LBA addresses) is given: a header, 99 tracks and the
// leadout, and room for a drive that claims more.
inline constexpr std::size_t toc_reply_bytes = 4 + 8 * 102;
// The reply buffer of READ TOC format 5 (CD-Text): the header and eight blocks of 256 packs.
inline constexpr std::size_t cd_text_reply_bytes = 4 + 8 * 256 * 18;

// The table of contents in a READ TOC format 0 reply with LBA addresses: tracks `first` to
// `last` of the header (at most 99, numbered from 1 or later), each descriptor numbered in turn,
// starts increasing from LBA 0 on, the leadout (track AA) after the last start and within
// 100:00:00. Anything else is nullopt with the reason in `problem`.
std::optional<TableOfContents> toc_from_reply(std::span<const std::byte> reply,
                                              std::string& problem);

// The titles and performers in a READ TOC format 5 reply: its header, then packs, of which those
// whose CRC fails are dropped. Nullopt when the reply holds no good pack.
std::optional<CdText> cd_text_from_reply(std::span<const std::byte> reply);

}  // namespace platform::disc
