// What a CD drive answers, byte by byte, read by the drive source (the virtual drive at /dev/sr0):
// tables of contents that cannot be true, CD-Text packs whose CRC fails, reads that fail for a
// moment, and discs swapped without the tray being seen.
#include <gtest/gtest.h>

#include <linux/cdrom.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/disc/libcdio/libcdio_source.h"
#include "platform/disc/writer/patterns.h"
#include "testing/support/case_name.h"
#include "testing/virtual_drive/drive_fixture.h"

namespace platform::disc {
namespace {

using virtual_drive::Request;

constexpr TrackLayout audio(int32_t sectors) { return virtual_drive::audio_track(sectors); }

std::unique_ptr<DiscSource> open_source(const std::string& path) {
  Failure error;
  auto source = open_drive_or_image(path, error);
  EXPECT_NE(source, nullptr) << error.reason;
  return source;
}

bool silent(const std::vector<std::byte>& pcm) {
  return std::all_of(pcm.begin(), pcm.end(), [](std::byte b) { return b == std::byte{0}; });
}

int wrong_frames(const std::vector<std::byte>& pcm, int32_t start, int sectors) {
  int wrong = 0;
  for (int i = 0; i < sectors * samples_per_sector; ++i) {
    const auto expected = static_cast<FramePosition>(start * samples_per_sector + i);
    if (decode_counter_at(pcm.data(), static_cast<std::size_t>(i)) != expected) ++wrong;
  }
  return wrong;
}

// ---- Replies built byte by byte.

struct Descriptor {
  int number;
  int32_t lba;
  bool data = false;
};

void push32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A READ TOC format 0 reply: the header's first and last track, then the descriptors as given.
std::vector<uint8_t> toc_reply(int first, int last, const std::vector<Descriptor>& descriptors) {
  std::vector<uint8_t> reply = {0, 0, static_cast<uint8_t>(first), static_cast<uint8_t>(last)};
  for (const Descriptor& d : descriptors) {
    reply.push_back(0);
    reply.push_back(d.data ? 0x14 : 0x10);
    reply.push_back(static_cast<uint8_t>(d.number));
    reply.push_back(0);
    push32(reply, static_cast<uint32_t>(d.lba));
  }
  const std::size_t length = reply.size() - 2;
  reply[0] = static_cast<uint8_t>(length >> 8);
  reply[1] = static_cast<uint8_t>(length);
  return reply;
}

// Tracks first..last of `sectors` each from LBA 0, and the leadout after them.
std::vector<Descriptor> evenly(int first, int last, int32_t sectors) {
  std::vector<Descriptor> out;
  for (int n = first; n <= last; ++n) out.push_back({n, (n - first) * sectors});
  out.push_back({CDROM_LEADOUT, (last - first + 1) * sectors});
  return out;
}

// CRC-16 of a pack's first sixteen bytes (polynomial x^16 + x^12 + x^5 + 1), sent inverted.
uint16_t crc_of(const uint8_t* bytes) {
  uint16_t crc = 0;
  for (int i = 0; i < 16; ++i) {
    crc ^= static_cast<uint16_t>(bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<uint16_t>(~crc);
}

struct Pack {
  uint8_t type;
  uint8_t track;
  uint8_t position;  // of the first character in its text
  std::string text;  // twelve bytes, padded with NULs
};

std::vector<uint8_t> packs_of(const std::vector<Pack>& packs) {
  std::vector<uint8_t> out;
  uint8_t sequence = 0;
  for (const Pack& pack : packs) {
    uint8_t bytes[18] = {pack.type, pack.track, sequence++, pack.position};
    std::copy_n(pack.text.begin(), std::min<std::size_t>(pack.text.size(), 12), bytes + 4);
    const uint16_t crc = crc_of(bytes);
    bytes[16] = static_cast<uint8_t>(crc >> 8);
    bytes[17] = static_cast<uint8_t>(crc);
    out.insert(out.end(), bytes, bytes + 18);
  }
  return out;
}

// Titles "good Album", "One", "Two"; performers "Band" for all three.
const std::vector<Pack> titled_packs = {
    {0x80, 0, 0, std::string("good Album\0O", 12)},
    {0x80, 1, 1, std::string("ne\0Two\0", 7)},
    {0x81, 0, 0, std::string("Band\0\t\0\t\0", 9)},
    {0x8F, 0, 0, std::string("\0\x01\x02", 3)},
};

class DriveAnswers : public virtual_drive::DriveFixture {
 protected:
  void start(const std::string& cue) {
    start_drive({.disc = cue});
    source_ = open_source(virtual_drive::device_path);
    ASSERT_NE(source_, nullptr);
  }
  std::unique_ptr<DiscSource> source_;
};

// ---- Tables of contents that cannot be true: no audio disc, the reason said, nothing read.

struct BadToc {
  std::string name;
  std::vector<uint8_t> reply;
  std::string reason;  // a part of disc_problem()
  friend void PrintTo(const BadToc& c, std::ostream* out) { *out << c.name; }
};

std::vector<BadToc> bad_tocs() {
  std::vector<Descriptor> backwards = evenly(1, 3, 300);
  backwards[2].lba = 200;
  std::vector<Descriptor> early_leadout = evenly(1, 2, 300);
  early_leadout[2].lba = 250;
  std::vector<Descriptor> shuffled = evenly(1, 3, 300);
  std::swap(shuffled[1].number, shuffled[2].number);
  std::vector<Descriptor> past_the_disc = evenly(1, 2, 300);
  past_the_disc[2].lba = 100 * 60 * 75;
  std::vector<uint8_t> cut = toc_reply(1, 5, evenly(1, 5, 300));
  cut.resize(4 + 8 * 3);
  cut[0] = 0;
  cut[1] = static_cast<uint8_t>(cut.size() - 2);
  return {
      {"tracks_1_to_120", toc_reply(1, 120, evenly(1, 120, 80)), "tracks 1 to 120"},
      {"first_after_last", toc_reply(5, 2, evenly(2, 5, 300)), "tracks 5 to 2"},
      {"track_0", toc_reply(0, 2, evenly(0, 2, 300)), "tracks 0 to 2"},
      {"starts_going_back", toc_reply(1, 3, backwards), "track 3 does not start after"},
      {"leadout_before_the_last_track", toc_reply(1, 2, early_leadout),
       "track 170 does not start after"},
      {"numbers_out_of_order", toc_reply(1, 3, shuffled), "is track 3, not 2"},
      {"leadout_past_100_minutes", toc_reply(1, 2, past_the_disc), "outside the disc"},
      {"cut_short", cut, "cut short"},
      {"header_only", toc_reply(1, 1, {}), "cut short"},
  };
}

class ImpossibleTables : public DriveAnswers, public ::testing::WithParamInterface<BadToc> {};

TEST_P(ImpossibleTables, AreNoAudioDiscWithTheReason) {
  start(write_disc("disc", {audio(300), audio(300)}));
  drive_->answer_toc(GetParam().reply);
  drive_->clear_log();
  EXPECT_EQ(source_->probe(), DriveStatus::no_disc);
  EXPECT_NE(source_->disc_problem().find(GetParam().reason), std::string::npos)
      << source_->disc_problem();
  EXPECT_FALSE(source_->read_toc().has_value());
  std::vector<std::byte> pcm(10 * bytes_per_sector, std::byte{1});
  EXPECT_EQ(source_->read_audio(pregap_frames, 10, pcm.data()), 0);
  EXPECT_TRUE(silent(pcm));
  EXPECT_EQ(source_->cd_text(), CdText());
  EXPECT_EQ(source_->probe(), DriveStatus::no_disc);
  // libcdio's reader, which trusts the header, never saw it.
  const auto log = drive_->log();
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const Request& r) {
    return r.ioctl == CDROMREADTOCHDR || r.ioctl == CDROMREADTOCENTRY;
  }));
}

INSTANTIATE_TEST_SUITE_P(Replies, ImpossibleTables, ::testing::ValuesIn(bad_tocs()),
                         support::case_name);

TEST_F(DriveAnswers, AnImpossibleTableGoesWithTheDiscThatBroughtIt) {
  start(write_disc("disc", {audio(300), audio(300)}));
  drive_->answer_toc(toc_reply(1, 120, evenly(1, 120, 80)));
  ASSERT_EQ(source_->probe(), DriveStatus::no_disc);
  drive_->answer_toc(toc_reply(1, 3, evenly(1, 3, 200)));
  std::string error;
  ASSERT_TRUE(drive_->swap_disc(write_disc("other", {audio(200), audio(200), audio(200)}), error));
  EXPECT_NE(source_->probe(), DriveStatus::no_disc);
  EXPECT_EQ(source_->probe(), DriveStatus::ready);
  EXPECT_EQ(source_->disc_problem(), "");
  const auto toc = source_->read_toc();
  ASSERT_TRUE(toc);
  EXPECT_EQ(toc->tracks.size(), 3u);
}

// ---- CD-Text packs whose CRC fails.

struct FlippedPack {
  std::string name;
  std::size_t byte;  // flipped in the packs (-1: none)
  CdText expected;
  friend void PrintTo(const FlippedPack& c, std::ostream* out) { *out << c.name; }
};

class CdTextCrc : public DriveAnswers, public ::testing::WithParamInterface<FlippedPack> {};

TEST_P(CdTextCrc, APackThatFailsLosesTheTextsItHeld) {
  start(write_disc("disc", {audio(300), audio(300)}));
  std::vector<uint8_t> packs = packs_of(titled_packs);
  if (GetParam().byte < packs.size()) packs[GetParam().byte] ^= 0x20;
  drive_->answer_cd_text(packs);
  ASSERT_TRUE(source_->read_toc());
  EXPECT_EQ(source_->cd_text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Packs, CdTextCrc,
    ::testing::Values(
        FlippedPack{"none",
                    std::size_t(-1),
                    {.disc = {"good Album", "Band"}, .tracks = {{"One", "Band"}, {"Two", "Band"}}}},
        // "ne" of "One" and all of "Two" were in the pack; "O" waits for its end in vain.
        FlippedPack{"in_the_second_title_pack",
                    18 + 5,
                    {.disc = {"good Album", "Band"}, .tracks = {{"", "Band"}, {"", "Band"}}}},
        // The next pack goes on with "One": the rest of it is no title, "Two" is.
        FlippedPack{"in_the_first_title_pack",
                    6,
                    {.disc = {"", "Band"}, .tracks = {{"", "Band"}, {"Two", "Band"}}}},
        FlippedPack{"in_a_crc",
                    18 * 2 + 17,
                    {.disc = {"good Album", ""}, .tracks = {{"One", ""}, {"Two", ""}}}}),
    support::case_name);

// ---- Reads that fail for a moment.

class TransientReadErrors : public DriveAnswers, public ::testing::WithParamInterface<int> {};

TEST_P(TransientReadErrors, AreRetriedAndLoseNothing) {
  start(write_disc("disc", {audio(600)}));
  ASSERT_TRUE(source_->read_toc());
  drive_->fail_reads_once(GetParam());
  const int32_t first = pregap_frames + 100;
  std::vector<std::byte> pcm(150 * bytes_per_sector);  // 2 s: 88,200 frames
  EXPECT_EQ(source_->read_audio(first, 150, pcm.data()), 150);
  EXPECT_EQ(wrong_frames(pcm, first, 150), 0);
  EXPECT_EQ(source_->unreadable_sectors(), 0);
  const auto log = drive_->log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const Request& r) {
    return r.opcode == virtual_drive::mmc::read_cd && r.error == GetParam();
  })) << "the drive failed no read";
}

INSTANTIATE_TEST_SUITE_P(Errors, TransientReadErrors, ::testing::Values(EINTR, EAGAIN, ENOMEM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == EINTR    ? "EINTR"
                                              : info.param == EAGAIN ? "EAGAIN"
                                                                     : "ENOMEM");
                         });

// ---- Discs swapped without the tray being seen.

TEST_F(DriveAnswers, ADiscSwappedQuicklyIsNoticed) {
  start(write_disc("first", {audio(300), audio(300)}));
  ASSERT_EQ(source_->probe(), DriveStatus::ready);
  ASSERT_EQ(source_->read_toc()->tracks.size(), 2u);
  std::string error;
  ASSERT_TRUE(drive_->swap_disc(write_disc("second", {audio(200), audio(200), audio(200)}), error));
  // The disc it knew is gone: not the same disc, ready as before.
  EXPECT_EQ(source_->probe(), DriveStatus::not_ready);
  EXPECT_EQ(source_->probe(), DriveStatus::ready);
  const auto toc = source_->read_toc();
  ASSERT_TRUE(toc);
  EXPECT_EQ(toc->tracks.size(), 3u);
}

TEST_F(DriveAnswers, ASwapBetweenTheHeaderAndItsEntriesGivesTheNewDiscWhole) {
  start(write_disc("first", {audio(300), audio(300)}));
  const std::string second = write_disc("second", {audio(100), audio(250), audio(400)});
  std::string error;
  ASSERT_TRUE(drive_->swap_disc_after_toc_header(second, error));
  const auto from_drive = source_->read_toc();
  const auto from_image = open_source(second)->read_toc();
  ASSERT_TRUE(from_drive);
  ASSERT_TRUE(from_image);
  ASSERT_EQ(from_drive->tracks.size(), from_image->tracks.size());
  for (std::size_t i = 0; i < from_image->tracks.size(); ++i) {
    EXPECT_EQ(from_drive->tracks[i].start, from_image->tracks[i].start) << "track " << i + 1;
    EXPECT_EQ(from_drive->tracks[i].length, from_image->tracks[i].length) << "track " << i + 1;
  }
  EXPECT_EQ(from_drive->leadout, from_image->leadout);
}

// libcdio reads the table of contents again for paranoia when the play starts: a disc swapped
// just before is found then, and told by the next probe.
TEST_F(DriveAnswers, ASwapFoundWhenThePlayStartsIsTold) {
  start(write_disc("first", {audio(300), audio(300)}));
  ASSERT_EQ(source_->probe(), DriveStatus::ready);
  ASSERT_EQ(source_->read_toc()->tracks.size(), 2u);
  std::string error;
  ASSERT_TRUE(drive_->swap_disc_after_toc_header(
      write_disc("second", {audio(200), audio(200), audio(200)}), error));
  std::vector<std::byte> pcm(10 * bytes_per_sector);
  source_->read_audio(pregap_frames, 10, pcm.data());
  EXPECT_EQ(source_->probe(), DriveStatus::not_ready);
  EXPECT_EQ(source_->probe(), DriveStatus::ready);
  const auto toc = source_->read_toc();
  ASSERT_TRUE(toc);
  EXPECT_EQ(toc->tracks.size(), 3u);
}

}  // namespace
}  // namespace platform::disc
