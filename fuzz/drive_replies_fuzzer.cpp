// What a CD drive answers to READ TOC: the input is the raw reply, read as a table of contents
// (format 0) and as CD-Text packs (format 5), as the drive source reads them before anything else
// sees them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/disc/cd_text.h"
#include "platform/disc/libcdio/drive_replies.h"

namespace {

using namespace platform::disc;

constexpr std::size_t pack_bytes = 18;

// The reply a drive would send for `toc`.
std::vector<std::byte> reply_of(const TableOfContents& toc) {
  std::vector<std::byte> reply(4);
  const auto push = [&](uint32_t value) { reply.push_back(static_cast<std::byte>(value)); };
  const auto descriptor = [&](int number, bool audio, bool pre_emphasis, int32_t address) {
    const auto lba = static_cast<uint32_t>(address - pregap_frames);
    push(0);
    push((audio ? 0x10 : 0x14) | (pre_emphasis ? 0x01 : 0x00));
    push(static_cast<uint32_t>(number));
    push(0);
    push(lba >> 24);
    push(lba >> 16);
    push(lba >> 8);
    push(lba);
  };
  for (const Track& track : toc.tracks)
    descriptor(track.number, track.audio, track.pre_emphasis, track.start);
  descriptor(0xAA, toc.tracks.back().audio, false, toc.leadout);
  const std::size_t length = reply.size() - 2;
  reply[0] = static_cast<std::byte>(length >> 8);
  reply[1] = static_cast<std::byte>(length);
  reply[2] = static_cast<std::byte>(toc.tracks.front().number);
  reply[3] = static_cast<std::byte>(toc.tracks.back().number);
  return reply;
}

// An accepted table holds 1 to 99 tracks numbered in turn, each at least a sector long, ending at
// a leadout within 100:00:00; written back as a reply it reads the same.
void check_toc(std::span<const std::byte> reply) {
  std::string problem;
  const std::optional<TableOfContents> toc = toc_from_reply(reply, problem);
  if (!toc) {
    FUZZ_CHECK(!problem.empty());
    return;
  }
  FUZZ_CHECK(!toc->tracks.empty() && toc->tracks.size() <= 99);
  FUZZ_CHECK(toc->tracks.front().number >= 1 && toc->tracks.back().number <= 99);
  FUZZ_CHECK(toc->tracks.front().start >= pregap_frames);
  int32_t end = toc->tracks.front().start;
  for (std::size_t i = 0; i < toc->tracks.size(); ++i) {
    const Track& track = toc->tracks[i];
    FUZZ_CHECK(track.number == toc->tracks.front().number + static_cast<int>(i));
    FUZZ_CHECK(track.start == end && track.length > 0);
    end = track.start + track.length;
  }
  FUZZ_CHECK(end == toc->leadout && toc->leadout <= 100 * 60 * frames_per_second);
  std::string again;
  const std::optional<TableOfContents> reread = toc_from_reply(reply_of(*toc), again);
  FUZZ_CHECK(reread && *reread == *toc);
}

void check_text(const CdText& text) {
  const auto check_field = [](const std::string& field) {
    FUZZ_CHECK(field.size() <= max_cd_text_bytes);
    for (const char c : field) {
      const auto u = static_cast<unsigned char>(c);
      FUZZ_CHECK(u >= 0x20 && u != 0x7F && (u < 0x80 || u > 0x9F));
    }
  };
  check_field(text.disc.title);
  check_field(text.disc.performer);
  FUZZ_CHECK(text.tracks.size() <= 99);
  for (const CdTextEntry& entry : text.tracks) {
    check_field(entry.title);
    check_field(entry.performer);
  }
}

// Clean bounded text whatever the packs; with every CRC made right, the packs read as packs
// whose CRC nobody checks do; a pack with a broken CRC after the others changes nothing.
void check_cd_text(std::span<const std::byte> reply) {
  const std::optional<CdText> text = cd_text_from_reply(reply);
  if (text) check_text(*text);
  if (reply.size() < 4 + pack_bytes) return;
  const std::size_t whole = (reply.size() - 4) / pack_bytes * pack_bytes;
  const std::vector<std::byte> packs(reply.begin() + 4,
                                     reply.begin() + 4 + static_cast<std::ptrdiff_t>(whole));
  if (packs.size() > max_cd_text_file_bytes - pack_bytes) return;

  const auto with_header = [](const std::vector<std::byte>& body) {
    std::vector<std::byte> bytes(4);
    bytes[0] = static_cast<std::byte>((body.size() + 2) >> 8);
    bytes[1] = static_cast<std::byte>(body.size() + 2);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
  };
  std::vector<std::byte> repaired = packs;
  for (std::size_t at = 0; at < repaired.size(); at += pack_bytes) {
    const uint16_t crc = cd_text_pack_crc(std::span(repaired).subspan(at, 16));
    repaired[at + 16] = static_cast<std::byte>(crc >> 8);
    repaired[at + 17] = static_cast<std::byte>(crc & 0xFF);
  }
  const std::optional<CdText> checked = cd_text_from_reply(with_header(repaired));
  FUZZ_CHECK(checked == cd_text_from_packs(repaired));

  std::vector<std::byte> broken = repaired;
  broken.insert(broken.end(), repaired.begin(), repaired.begin() + pack_bytes);
  broken[broken.size() - 3] ^= std::byte{0x01};
  FUZZ_CHECK(cd_text_from_reply(with_header(broken)) == checked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reply = std::as_bytes(std::span(data, size));
  check_toc(reply);
  check_cd_text(reply);
  return 0;
}
