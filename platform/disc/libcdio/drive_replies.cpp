/*
 * Turns the bytes a drive answers to READ TOC into a checked table of contents or into CD-Text.
 * Both conversions first cut the reply to the length it states, then read what follows the four
 * header bytes. A table of contents is accepted or refused as a whole, with the reason put in
 * problem; track lengths are filled in once the leadout is known.
 */
#include "platform/disc/libcdio/drive_replies.h"

#include <algorithm>
#include <cstdint>

#include "platform/disc/cd_text.h"

namespace platform::disc {
namespace {

constexpr int max_tracks = 99;
constexpr int leadout_number = 0xAA;
constexpr int32_t max_leadout = 100 * 60 * frames_per_second;
constexpr std::size_t header_bytes = 4;
constexpr std::size_t descriptor_bytes = 8;
constexpr std::uint8_t data_track_control = 0x04;
constexpr std::uint8_t pre_emphasis_control = 0x01;

std::uint8_t byte_of(std::span<const std::byte> bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

std::size_t be16(std::span<const std::byte> bytes) {
  return std::size_t{byte_of(bytes, 0)} << 8 | byte_of(bytes, 1);
}

// The cast through int32_t gives back the sign: 0xFFFFFF6A is -150. The wider return type lets the
// caller add the pregap without overflow.
int64_t signed_be32(std::span<const std::byte> bytes, std::size_t at) {
  const uint32_t value = uint32_t{byte_of(bytes, at)} << 24 |
                         uint32_t{byte_of(bytes, at + 1)} << 16 |
                         uint32_t{byte_of(bytes, at + 2)} << 8 | byte_of(bytes, at + 3);
  return static_cast<int32_t>(value);
}

// What the reply holds of itself: its length field counts the bytes after the field, and a
// drive may claim more than it sent.
std::span<const std::byte> answered(std::span<const std::byte> reply) {
  if (reply.size() < 2) return {};
  // A length field of 18 means 20 bytes in all: the header and the descriptors of one track and
  // the leadout. min() keeps the span inside what was received.
  return reply.first(std::min(reply.size(), be16(reply) + 2));
}

std::optional<TableOfContents> refuse(std::string& problem, std::string reason) {
  problem = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::optional<TableOfContents> toc_from_reply(std::span<const std::byte> reply,
                                              std::string& problem) {
  const std::span<const std::byte> bytes = answered(reply);
  if (bytes.size() < header_bytes) return refuse(problem, "the drive sent no table of contents");
  const int first = byte_of(bytes, 2);
  const int last = byte_of(bytes, 3);
  // Both numbers are raw bytes of up to 255; past this test count is 1 to 99.
  if (first < 1 || last > max_tracks || first > last) {
    return refuse(problem, "the drive reports tracks " + std::to_string(first) + " to " +
                               std::to_string(last) + " (a disc holds tracks 1 to 99)");
  }
  const int count = last - first + 1;
  // One descriptor more than there are tracks, for the leadout: 99 tracks need 4 + 8 * 100 = 804
  // bytes.
  const std::size_t needed = header_bytes + descriptor_bytes * static_cast<std::size_t>(count + 1);
  if (bytes.size() < needed) {
    return refuse(problem, "the table of contents is cut short: " + std::to_string(bytes.size()) +
                               " bytes for " + std::to_string(count) + " tracks");
  }
  TableOfContents toc;
  for (int i = 0; i <= count; ++i) {
    const std::size_t at = header_bytes + descriptor_bytes * static_cast<std::size_t>(i);
    const int number = byte_of(bytes, at + 2);
    // Numbers must run on without a gap and end in the leadout, so a misplaced entry is not taken
    // for another track.
    const int expected = i < count ? first + i : leadout_number;
    if (number != expected) {
      return refuse(problem, "entry " + std::to_string(i + 1) +
                                 " of the table of contents is track " + std::to_string(number) +
                                 ", not " + std::to_string(expected));
    }
    const int64_t lba = signed_be32(bytes, at + 4);
    // LBA 0 is the sector right after the two-second pregap, so it becomes disc address 150.
    const int64_t address = lba + pregap_frames;
    if (lba < 0 || address > max_leadout) {
      return refuse(problem, "track " + std::to_string(number) + " starts at LBA " +
                                 std::to_string(lba) + ", outside the disc");
    }
    // With -1 the first track passes this test; each later entry must start higher, the leadout
    // included, so the lengths below are at least 1.
    const int32_t previous = toc.tracks.empty() ? -1 : toc.tracks.back().start;
    if (address <= previous) {
      return refuse(
          problem, "track " + std::to_string(number) + " does not start after the track before it");
    }
    if (i == count) {
      toc.leadout = static_cast<int32_t>(address);
      break;
    }
    // The low half of the byte holds the control bits; the high half is another field.
    const std::uint8_t control = byte_of(bytes, at + 1) & 0x0f;
    toc.tracks.push_back({.number = number,
                          .start = static_cast<int32_t>(address),
                          .length = 0,
                          .audio = (control & data_track_control) == 0,
                          .pre_emphasis = (control & pre_emphasis_control) != 0});
  }
  for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
    const int32_t end = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].start : toc.leadout;
    toc.tracks[i].length = end - toc.tracks[i].start;
  }
  return toc;
}

std::optional<CdText> cd_text_from_reply(std::span<const std::byte> reply) {
  const std::span<const std::byte> bytes = answered(reply);
  if (bytes.size() <= header_bytes) return std::nullopt;
  // Drives may pad the packs with a NUL or two; only whole packs count.
  std::span<const std::byte> packs = bytes.subspan(header_bytes);
  // A pack is 18 bytes: a 42-byte reply has 38 after the header, so 2 are dropped and two packs
  // remain. With less than one whole pack the span is empty.
  packs = packs.first(packs.size() - packs.size() % 18);
  return cd_text_from_checked_packs(packs);
}

}  // namespace platform::disc
