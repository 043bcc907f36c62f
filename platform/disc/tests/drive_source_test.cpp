// The libcdio source on a CD drive (the virtual one at /dev/sr0), against the image behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/disc/libcdio/libcdio_source.h"
#include "platform/disc/writer/cue_bin_writer.h"
#include "platform/disc/writer/patterns.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"
#include "testing/virtual_drive/drive_fixture.h"

namespace platform::disc {
namespace {

using std::chrono::milliseconds;
using virtual_drive::Clock;
using virtual_drive::DriveOptions;
using virtual_drive::Request;

using virtual_drive::DiscCase;

constexpr TrackLayout audio(int32_t sectors) { return virtual_drive::audio_track(sectors); }
constexpr TrackLayout data(int32_t sectors) { return virtual_drive::data_track(sectors); }

// A null source is reported with EXPECT, since gtest's ASSERT macros cannot be used in a function
// that returns a value. The null still reaches the caller, so callers assert on it again before
// using it.
std::unique_ptr<DiscSource> open_source(const std::string& path) {
  Failure error;
  auto source = open_drive_or_image(path, error);
  EXPECT_NE(source, nullptr) << error.reason;
  return source;
}

// How many times the drive was asked for each sector (absolute addresses).
std::map<int32_t, int> sector_reads(const std::vector<Request>& log) {
  // A request's address counts from the start of the program area, so pregap_frames (150) is added
  // to get the absolute one: a request for 3 sectors at 1000 adds one each to 1150, 1151 and 1152.
  // Requests that failed count as well, since the sense key is not looked at.
  std::map<int32_t, int> reads;
  for (const Request& request : log)
    if (request.opcode == virtual_drive::mmc::read_cd)
      for (int32_t i = 0; i < request.count; ++i) ++reads[request.lba + i + pregap_frames];
  return reads;
}

// Which frames of `pcm` (from absolute address `start`) do not hold their own counter value.
int wrong_frames(const std::vector<std::byte>& pcm, int32_t start, int sectors) {
  // The counter runs on over the whole disc by absolute address. With 588 frames to a sector,
  // frame 5 of a buffer that starts at sector 150 must hold 150 * 588 + 5 = 88205. A dropped or
  // doubled frame therefore makes the frames after it wrong too, not just one.
  int wrong = 0;
  for (int i = 0; i < sectors * samples_per_sector; ++i) {
    const auto expected = static_cast<FramePosition>(start * samples_per_sector + i);
    if (decode_counter_at(pcm.data(), static_cast<std::size_t>(i)) != expected) ++wrong;
  }
  return wrong;
}

class DriveSourceTest : public virtual_drive::DriveFixture {
 protected:
  // Opens the drive's source once the drive holds `cue`.
  void start(const std::string& cue, DriveOptions options = {}) {
    // The cue argument replaces whatever disc the options name; their other settings are kept.
    options.disc = cue;
    start_drive(options);
    source_ = open_source(virtual_drive::device_path);
    ASSERT_NE(source_, nullptr);
  }
  std::unique_ptr<DiscSource> source_;
};

// Runs once for each disc layout, with the expected number of tracks taken from the layout itself.
class DriveTableOfContents : public DriveSourceTest,
                             public ::testing::WithParamInterface<DiscCase> {};

TEST_P(DriveTableOfContents, IsTheImages) {
  const DiscCase& disc = GetParam();
  // One cue sheet is both loaded into the drive and opened directly as an image, so a difference
  // between the two tables comes from the way through the drive.
  const std::string cue = write_disc_case(disc);
  start(cue);
  const auto image = open_source(cue);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(source_->probe(), DriveStatus::ready);
  const auto from_drive = source_->read_toc();
  const auto from_image = image->read_toc();
  ASSERT_TRUE(from_drive.has_value());
  ASSERT_TRUE(from_image.has_value());
  // The count is held against the layout as well as the image, so both sources losing the same
  // track would still show. The asserts also keep the loop's index within both lists.
  ASSERT_EQ(from_drive->tracks.size(), disc.tracks.size());
  ASSERT_EQ(from_drive->tracks.size(), from_image->tracks.size());
  for (std::size_t i = 0; i < from_drive->tracks.size(); ++i) {
    SCOPED_TRACE("track " + std::to_string(i + 1));
    EXPECT_EQ(from_drive->tracks[i].number, from_image->tracks[i].number);
    EXPECT_EQ(from_drive->tracks[i].start, from_image->tracks[i].start);
    EXPECT_EQ(from_drive->tracks[i].length, from_image->tracks[i].length);
    EXPECT_EQ(from_drive->tracks[i].audio, from_image->tracks[i].audio);
  }
  EXPECT_EQ(from_drive->leadout, from_image->leadout);
  EXPECT_EQ(source_->media_catalog_number(), image->media_catalog_number());
}

INSTANTIATE_TEST_SUITE_P(Discs, DriveTableOfContents,
                         ::testing::ValuesIn(virtual_drive::layout_discs()), support::case_name);

// The pre-emphasis bit of each track's control field, as the drive reports it in its table of
// contents (FLAGS PRE in the virtual drive's cue sheet sets it).
TEST_F(DriveSourceTest, ThePreEmphasisBitOfEachTrackIsRead) {
  support::TempFolder folder("pre-emphasis-drive");
  ASSERT_TRUE(folder.ok());
  ImageDescription description;
  description.tracks = {audio(300), audio(300), audio(300)};
  std::string error;
  // This makes the audio file of 900 sectors along with a plain sheet; the sheet is then replaced
  // by one with flags.
  ASSERT_TRUE(write_cue_bin(folder.file("disc.cue"), description, error)) << error;
  // Opening the stream truncates the sheet just written, and the temporary closes at the end of
  // the statement, so the text is on disk before start() loads it. The times match the 300-sector
  // tracks: 00:04:00 is 4 * 75 = 300 and 00:08:00 is 600.
  std::ofstream(folder.file("disc.cue"))
      << "FILE \"disc.bin\" BINARY\n"
         "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    FLAGS DCP PRE\n    INDEX 01 00:04:00\n"
         "  TRACK 03 AUDIO\n    INDEX 01 00:08:00\n";
  start(folder.file("disc.cue"));
  const auto toc = source_->read_toc();
  ASSERT_TRUE(toc.has_value());
  std::vector<bool> flagged;
  for (const Track& track : toc->tracks) flagged.push_back(track.pre_emphasis);
  // Track 2 carries DCP beside PRE, so the pre-emphasis bit has to be picked out of a control
  // field with another flag set. Its neighbours show that the flag does not spill over to other
  // tracks.
  EXPECT_EQ(flagged, (std::vector<bool>{false, true, false}));
}

// One state of the drive and the status that probe() must give for it.
struct ProbeCase {
  std::string name;
  bool tray_open;
  bool disc;
  milliseconds spin_up;
  DriveStatus expected;
  friend void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }
};

class DriveProbe : public DriveSourceTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(DriveProbe, SaysWhatTheDriveHolds) {
  const ProbeCase& c = GetParam();
  start_drive({.disc = c.disc ? write_disc("disc", {audio(300)}) : "",
               .tray_open = c.tray_open,
               .spin_up = c.spin_up});
  // Opening the source has to work in every one of these states; it is probe() that tells them
  // apart, not a failure to open.
  source_ = open_source(virtual_drive::device_path);
  ASSERT_NE(source_, nullptr);
  EXPECT_EQ(source_->probe(), c.expected);
  // A table of contents is there in the ready state only. With the tray open, no disc, or the disc
  // still spinning up, read_toc() returns no value.
  EXPECT_EQ(source_->read_toc().has_value(), c.expected == DriveStatus::ready);
}

// The tray_open row has a disc lying in the tray, so the tray's state must win over the disc. The
// spin-up of 60 seconds is far longer than the test takes, so the probe meets the drive while it
// is still starting.
INSTANTIATE_TEST_SUITE_P(
    States, DriveProbe,
    ::testing::Values(ProbeCase{"ready", false, true, milliseconds{0}, DriveStatus::ready},
                      ProbeCase{"tray_open", true, true, milliseconds{0}, DriveStatus::tray_open},
                      ProbeCase{"no_disc", false, false, milliseconds{0}, DriveStatus::no_disc},
                      ProbeCase{"spinning_up", false, true, milliseconds{60000},
                                DriveStatus::not_ready}),
    support::case_name);

TEST_F(DriveSourceTest, ReadsAudioSampleExactThroughParanoia) {
  start(write_disc("disc", {audio(600), audio(300)}));
  ASSERT_TRUE(source_->read_toc());
  // Across the start of track 2.
  const int32_t first = pregap_frames + 550;
  // The read takes sectors 550 to 649 of the program, 50 from each side of the track boundary at
  // 600. An exact counter all the way shows that nothing is lost or repeated at the join.
  std::vector<std::byte> pcm(100 * bytes_per_sector);
  EXPECT_EQ(source_->read_audio(first, 100, pcm.data()), 100);
  EXPECT_EQ(wrong_frames(pcm, first, 100), 0);
}

// A clean read asks the drive for each sector about once: paranoia's overlap and read-ahead are
// bounded, not a multiple of what was asked.
TEST_F(DriveSourceTest, ACleanReadAsksForEachSectorAboutOnce) {
  start(write_disc("disc", {audio(3000)}));
  ASSERT_TRUE(source_->read_toc());
  std::vector<std::byte> pcm(75 * bytes_per_sector);
  const int32_t first = pregap_frames + 1000;
  // Cleared after the table of contents is read, so the log holds only what the four audio reads
  // cause.
  drive_->clear_log();
  // Four reads of one second each, back to back as in playback: 300 sectors from absolute address
  // 1150 to 1449. They share one buffer, since only the drive's log matters here.
  for (int second = 0; second < 4; ++second)
    ASSERT_EQ(source_->read_audio(first + 75 * second, 75, pcm.data()), 75);
  const auto reads = sector_reads(drive_->log());
  int total = 0, most = 0;
  // The total takes in sectors outside the 300 asked for, so overlap and read-ahead beyond the
  // range use up the allowance too.
  for (const auto& [address, times] : reads) {
    total += times;
    most = std::max(most, times);
  }
  // Each sector has to be fetched from the drive at least once, or the upper limits below would
  // also hold for a read that skipped some.
  for (int32_t address = first; address < first + 300; ++address)
    EXPECT_GE(reads.count(address), 1u) << address;
  // The total allows for 600 sector reads. The limit for a single sector catches one that is
  // fetched over and over while the total still looks modest.
  EXPECT_LE(total, 2 * 300) << "sectors read for 300 played";
  EXPECT_LE(most, 3);
}

TEST_F(DriveSourceTest, ASectorThatNeverReadsBecomesSilenceAfterBoundedTries) {
  start(write_disc("disc", {audio(600)}));
  ASSERT_TRUE(source_->read_toc());
  const int32_t bad = pregap_frames + 300;
  // The drive takes addresses without the pregap, so absolute sector 450 is passed as 300. Without
  // a third argument the sector goes on failing, unlike in the second-try test below.
  drive_->set_unreadable(bad - pregap_frames, 1);
  std::vector<std::byte> pcm(20 * bytes_per_sector);
  // The read covers sectors 440 to 459, which puts the bad one at index 10 of the buffer.
  const int32_t first = bad - 10;
  drive_->clear_log();
  const auto started = Clock::now();
  // The full 20 is returned: a sector that cannot be read still counts as delivered, so playback
  // keeps its position.
  EXPECT_EQ(source_->read_audio(first, 20, pcm.data()), 20);
  const auto took = Clock::now() - started;
  // The sector itself is silence, its neighbours are exact.
  std::vector<std::byte> before(pcm.begin(), pcm.begin() + 10 * bytes_per_sector);
  // Ten sectors before, one bad, nine after: the second part starts at absolute sector 451. Its
  // counter is exact only if the gap was filled with precisely one sector.
  std::vector<std::byte> after(pcm.begin() + 11 * bytes_per_sector, pcm.end());
  EXPECT_EQ(wrong_frames(before, first, 10), 0);
  EXPECT_EQ(wrong_frames(after, bad + 1, 9), 0);
  EXPECT_TRUE(std::all_of(pcm.begin() + 10 * bytes_per_sector, pcm.begin() + 11 * bytes_per_sector,
                          [](std::byte b) { return b == std::byte{0}; }));
  const auto log = drive_->log();
  // Sense key 3 is SCSI's medium error, which picks the failed reads out of the log.
  const auto failed = std::count_if(log.begin(), log.end(), [](const Request& r) {
    return r.opcode == virtual_drive::mmc::read_cd && r.sense_key == 0x03;
  });
  // At least one failure shows that the bad sector was really asked for; the upper limit and the
  // time limit bound the retries.
  EXPECT_GE(failed, 1);
  EXPECT_LE(failed, 50) << "failed reads of one sector";
  EXPECT_LT(took, milliseconds{5000});
}

TEST_F(DriveSourceTest, SectorsThatNeverReadAreCountedAsUnreadable) {
  start(write_disc("disc", {audio(600)}));
  ASSERT_TRUE(source_->read_toc());
  // The whole program area fails, so no neighbouring sector that reads well can help.
  drive_->set_unreadable(0, 600);
  std::vector<std::byte> pcm(75 * bytes_per_sector);
  // The count adds up over the life of the source, so the test compares it before and after the
  // read.
  const int64_t before = source_->unreadable_sectors();
  EXPECT_EQ(source_->read_audio(pregap_frames + 100, 75, pcm.data()), 75);
  // Exactly the 75 sectors asked for are counted, once each, though those around them fail as well
  // and retries may ask for one several times.
  EXPECT_EQ(source_->unreadable_sectors() - before, 75);
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](std::byte b) { return b == std::byte{0}; }));
}

TEST_F(DriveSourceTest, ASectorThatReadsOnItsSecondTryIsExact) {
  start(write_disc("disc", {audio(600)}));
  ASSERT_TRUE(source_->read_toc());
  // The third argument limits the failures to one. Sector 200 is the eleventh of the read that
  // starts at 190, so the retry falls in the middle of it.
  drive_->set_unreadable(200, 1, 1);
  std::vector<std::byte> pcm(20 * bytes_per_sector);
  const int32_t first = pregap_frames + 190;
  EXPECT_EQ(source_->read_audio(first, 20, pcm.data()), 20);
  // No frame may be replaced by silence here: a retry that succeeds has to leave no trace in the
  // audio.
  EXPECT_EQ(wrong_frames(pcm, first, 20), 0);
}

TEST_F(DriveSourceTest, TheTrayMovesOnTheDrive) {
  start(write_disc("disc", {audio(300)}));
  ASSERT_TRUE(source_->can_eject());
  ASSERT_TRUE(source_->read_toc());
  // True opens the tray and false closes it. Each move is checked twice, on the drive itself and
  // through the source's probe.
  EXPECT_TRUE(source_->set_tray(true));
  EXPECT_TRUE(drive_->tray_open());
  EXPECT_EQ(source_->probe(), DriveStatus::tray_open);
  EXPECT_TRUE(source_->set_tray(false));
  EXPECT_FALSE(drive_->tray_open());
  EXPECT_EQ(source_->probe(), DriveStatus::ready);
}

TEST_F(DriveSourceTest, ANewDiscIsReadAfresh) {
  start(write_disc("first", {audio(300)}));
  // Reading the first disc's table beforehand gives the source something old that it could wrongly
  // keep.
  ASSERT_EQ(source_->read_toc()->tracks.size(), 1u);
  drive_->open_tray();
  EXPECT_EQ(source_->probe(), DriveStatus::tray_open);
  std::string error;
  // The disc is changed while the tray is open, between two probes, so the same source sees it
  // open and then ready again.
  ASSERT_TRUE(drive_->insert(write_disc("second", {audio(100), audio(100), data(300)}), error));
  drive_->close_tray();
  EXPECT_EQ(source_->probe(), DriveStatus::ready);
  const auto toc = source_->read_toc();
  ASSERT_TRUE(toc);
  // The second disc has three tracks where the first had one, so the count alone tells a fresh
  // table from a stale one.
  EXPECT_EQ(toc->tracks.size(), 3u);
}

TEST_F(DriveSourceTest, LowSpeedIsAskedForAndARefusalIsNoFailure) {
  start(write_disc("disc", {audio(300)}));
  source_->prefer_low_speed();
  EXPECT_EQ(drive_->speed(), 4);
  // The second request for low speed is turned down by the drive. prefer_low_speed() returns
  // nothing to check, so the proof is that audio still reads exactly afterwards.
  drive_->refuse_speed(true);
  source_->prefer_low_speed();
  std::vector<std::byte> pcm(10 * bytes_per_sector);
  EXPECT_EQ(source_->read_audio(pregap_frames, 10, pcm.data()), 10);
  EXPECT_EQ(wrong_frames(pcm, pregap_frames, 10), 0);
}

TEST_F(DriveSourceTest, ProductAndLockPathAreTheDrives) {
  start(write_disc("disc", {audio(300)}));
  EXPECT_EQ(source_->product(), "CDPLAYER Virtual CD-ROM");
  // On Linux 11 is the major number of SCSI CD-ROM devices, and minor 0 is the first of them,
  // /dev/sr0.
  EXPECT_EQ(source_->lock_path(), "/sys/dev/block/11:0");
}

TEST_F(DriveSourceTest, AVanishedDriveReadsNothingAndIsBackAfterwards) {
  start(write_disc("disc", {audio(300)}));
  ASSERT_TRUE(source_->read_toc());
  drive_->vanish(EIO);
  // Which status a vanished drive gives is left open; it only must not be ready.
  EXPECT_NE(source_->probe(), DriveStatus::ready);
  std::vector<std::byte> pcm(10 * bytes_per_sector);
  // The number of sectors returned is deliberately not fixed here; what counts is that the buffer
  // ends up as silence.
  source_->read_audio(pregap_frames, 10, pcm.data());
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](std::byte b) { return b == std::byte{0}; }));
  // The same source object is used on, with no reopening: it has to probe ready, read the table
  // again and deliver exact audio once the drive answers.
  drive_->come_back();
  EXPECT_EQ(source_->probe(), DriveStatus::ready);
  ASSERT_TRUE(source_->read_toc());
  EXPECT_EQ(source_->read_audio(pregap_frames, 10, pcm.data()), 10);
  EXPECT_EQ(wrong_frames(pcm, pregap_frames, 10), 0);
}

}  // namespace
}  // namespace platform::disc
