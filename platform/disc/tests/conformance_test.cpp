// One suite over the DiscSource interface, run against every implementation with the same disc:
// audio 300 sectors, data 150, audio 225, counter pattern, a catalogue number.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/disc/disc_source.h"
#include "platform/disc/libcdio/libcdio_source.h"
#include "platform/disc/testing/memory_disc.h"
#include "platform/disc/tests/hostile_images.h"
#include "platform/disc/writer/cue_bin_writer.h"
#include "platform/disc/writer/patterns.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace platform::disc {
namespace {

// Runs the same checks over four DiscSource implementations built from one disc layout. Each entry
// in the implementations table writes its files, if it needs any, into the test's own folder and
// returns an opened source with the lock path it must report. One fixture checks the table of
// contents, identity and tray behaviour; the other crosses each implementation with a list of
// reads and compares the samples with the counter pattern. The layout is repeated by hand in the
// image descriptions, the expected starts, the read cases and is_audio_address, so a change here
// must be carried into them.
const std::vector<TrackLayout> layout = {
    {300, TrackKind::audio}, {150, TrackKind::data}, {225, TrackKind::audio}};
const std::string mcn = "0123456789012";
// Addresses count from 150 sectors before the first track, so that pregap comes first in the sum:
// 150 + 300 + 150 + 225 = 825, the first address past the disc.
constexpr int32_t leadout = 150 + 300 + 150 + 225;

struct Made {
  std::unique_ptr<DiscSource> source;
  std::string lock_path;  // what lock_path() must answer
};

// The conformance disc as a cue sheet and its data file; the data file's bytes.
std::string write_data(const support::TempFolder& folder) {
  std::string error;
  ImageDescription description;
  description.tracks = layout;
  description.pattern = Pattern::counter;
  // This writes disc.bin next to the sheet. The description has no catalogue number, so a caller
  // that needs one must supply it in its own image format.
  EXPECT_TRUE(write_cue_bin(folder.file("disc.cue"), description, error)) << error;
  std::ifstream in(folder.file("disc.bin"), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Implementation {
  std::string name;
  std::function<Made(const support::TempFolder&)> make;
};

const std::vector<Implementation> implementations = {
    {"MemoryDisc",
     [](const support::TempFolder&) {
       MemoryDiscDescription description;
       // No pattern is chosen here, yet the read tests expect the counter from this source too, so
       // they rest on what MemoryDisc gives by default.
       description.tracks = layout;
       description.catalog(mcn);
       return Made{std::make_unique<MemoryDisc>(description), ""};
     }},
    {"CueBinImage",
     [](const support::TempFolder& folder) {
       const std::string cue = folder.file("disc.cue");
       std::string error;
       ImageDescription description;
       description.tracks = layout;
       description.pattern = Pattern::counter;
       description.media_catalog_number = mcn;
       description.title = "Conformance";
       EXPECT_TRUE(write_cue_bin(cue, description, error)) << error;
       Failure failure;
       auto source = open_drive_or_image(cue, failure);
       // ASSERT_ macros need a function returning void, so a failed open is only recorded here;
       // the null source goes on to SetUp, which stops the test.
       EXPECT_TRUE(source) << failure.reason;
       return Made{std::move(source), cue};
     }},
    {"TocImage",
     [](const support::TempFolder& folder) {
       write_data(folder);
       // Times are minutes:seconds:sectors at 75 sectors a second: 4 s is 300 sectors, 2 s is 150
       // and 3 s is 225. The data track starts at a byte offset instead, 300 * 2352 = 705600, and
       // the last track at 6 s, which is sector 450.
       const std::string toc =
           hostile::in(folder, "disc.toc",
                       "CD_ROM\nCATALOG \"" + mcn +
                           "\"\n"
                           "TRACK AUDIO\nFILE \"disc.bin\" 0 00:04:00\n"
                           "TRACK MODE1_RAW\nDATAFILE \"disc.bin\" #705600 "
                           "00:02:00\n"
                           "TRACK AUDIO\nFILE \"disc.bin\" 00:06:00 00:03:00\n");
       Failure error;
       auto source = open_drive_or_image(toc, error);
       EXPECT_TRUE(source) << error.reason;
       return Made{std::move(source), toc};
     }},
    {"NrgImage",
     [](const support::TempFolder& folder) {
       const std::string bin = write_data(folder);
       constexpr uint64_t s = bytes_per_sector;
       // Offsets are in bytes into the data. Each track ends where the next begins, at 300, 450
       // and 675 sectors, with no pregap stored between them.
       const std::string chunks = hostile::dao_chunk({{0, 0, 300 * s},
                                                      {300 * s, 300 * s, 450 * s, 2352, 0},
                                                      {450 * s, 450 * s, 675 * s}}) +
                                  hostile::end_chunk();
       const std::string nrg = hostile::in(folder, "disc.nrg", hostile::nrg_file(bin, chunks));
       Failure error;
       auto source = open_drive_or_image(nrg, error);
       EXPECT_TRUE(source) << error.reason;
       return Made{std::move(source), nrg};
     }},
};

class DiscSourceConformance : public testing::TestWithParam<Implementation> {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so source() never dereferences
  // null.
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    made_ = GetParam().make(folder_);
    ASSERT_TRUE(made_.source);
  }
  DiscSource& source() { return *made_.source; }

  // Declared before made_, so it is destroyed after it: the source is closed while its files still
  // exist.
  support::TempFolder folder_;
  Made made_;
};

TEST_P(DiscSourceConformance, TableOfContentsHasTracksKindsAndLeadout) {
  EXPECT_EQ(source().probe(), DriveStatus::ready);
  const auto toc = source().read_toc();
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->tracks.size(), 3u);
  // Each start is the one before plus its length: 150 + 300 = 450, then 450 + 150 = 600.
  const int32_t starts[] = {150, 450, 600};
  const int32_t lengths[] = {300, 150, 225};
  const bool audio[] = {true, false, true};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(toc->tracks[i].number, i + 1);
    EXPECT_EQ(toc->tracks[i].start, starts[i]);
    EXPECT_EQ(toc->tracks[i].length, lengths[i]);
    EXPECT_EQ(toc->tracks[i].audio, audio[i]);
  }
  EXPECT_EQ(toc->leadout, leadout);
}

TEST_P(DiscSourceConformance, IdentityAndLockPath) {
  EXPECT_EQ(source().media_catalog_number(), mcn);
  EXPECT_FALSE(source().product().empty());
  EXPECT_EQ(source().lock_path(), made_.lock_path);
  EXPECT_TRUE(source().can_eject());
  // Asking for low speed must leave the disc ready, hence the second probe.
  source().prefer_low_speed();
  EXPECT_EQ(source().probe(), DriveStatus::ready);
}

TEST_P(DiscSourceConformance, TraySimulationHidesTheDiscWhileOpen) {
  ASSERT_TRUE(source().set_tray(true));
  EXPECT_EQ(source().probe(), DriveStatus::tray_open);
  EXPECT_EQ(source().read_toc(), std::nullopt);
  // Filled with a non-zero byte so that the zero checked below proves the failed read cleared the
  // buffer rather than left it alone.
  std::vector<std::byte> pcm(bytes_per_sector, std::byte{0x55});
  EXPECT_EQ(source().read_audio(150, 1, pcm.data()), 0);
  EXPECT_EQ(pcm[0], std::byte{0});

  ASSERT_TRUE(source().set_tray(false));
  EXPECT_EQ(source().probe(), DriveStatus::ready);
  const auto toc = source().read_toc();
  ASSERT_TRUE(toc);
  EXPECT_EQ(toc->leadout, leadout);
  EXPECT_EQ(source().read_audio(150, 1, pcm.data()), 1);
  // The counter runs from address 0, not from the track's start, so sector 150 opens with 150 *
  // 588 = 88200.
  EXPECT_EQ(decode_counter_at(pcm.data(), 0), 150u * samples_per_sector);
}

// A read and what it must give back.
struct ReadCase {
  std::string name;
  int32_t start;
  int count;
  int expected;
};

// Data and pregap sectors count as read though they come back silent; sectors from the leadout on
// do not. A read of 10 at 820 therefore gives 5, for 820 to 824.
const std::vector<ReadCase> read_cases = {
    {"FirstSector", 150, 1, 1},
    {"AcrossAudioIntoData", 445, 10, 10},
    {"AcrossDataIntoAudio", 595, 10, 10},
    {"LastSectors", 820, 5, 5},
    {"PastTheLeadout", 820, 10, 5},
    {"AtTheLeadout", leadout, 3, 0},
    {"FarBeyond", 100000, 2, 0},
    {"IntoTheFirstTrackFromThePregap", 145, 10, 10},
    {"Negative", -5, 2, 0},
    {"Nothing", 150, 0, 0},
};

// Needs its own fixture because its parameter is a pair, not an Implementation alone.
class DiscSourceReads : public testing::TestWithParam<std::tuple<Implementation, ReadCase>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    made_ = std::get<0>(GetParam()).make(folder_);
    ASSERT_TRUE(made_.source);
  }
  support::TempFolder folder_;
  Made made_;
};

// Half-open ranges: 450 is already data, 600 is audio again and 825 is outside.
bool is_audio_address(int32_t address) {
  return (address >= 150 && address < 450) || (address >= 600 && address < leadout);
}

TEST_P(DiscSourceReads, GiveTheCounterPatternByteExact) {
  const ReadCase& read = std::get<1>(GetParam());
  // One sector more than asked for serves as a guard, and keeps the buffer non-empty when the
  // count is 0.
  std::vector<std::byte> pcm(static_cast<std::size_t>(read.count + 1) * bytes_per_sector,
                             std::byte{0x55});
  ASSERT_EQ(made_.source->read_audio(read.start, read.count, pcm.data()), read.expected);
  // Goes over the sectors asked for, not those returned, so the tail of a short read must be
  // silence: for 10 at 820, addresses 825 to 829 are all zero.
  for (int sector = 0; sector < read.count; ++sector) {
    const int32_t address = read.start + sector;
    for (int frame = 0; frame < samples_per_sector; ++frame) {
      const std::size_t index = static_cast<std::size_t>(sector) * samples_per_sector + frame;
      const StereoFrame expected =
          is_audio_address(address)
              ? encode_counter(static_cast<FramePosition>(address) * samples_per_sector + frame)
              : StereoFrame{};
      // Stops at the first wrong frame; a shifted read would otherwise report thousands.
      ASSERT_EQ(frame_at(pcm.data(), index), expected)
          << "address " << address << " frame " << frame;
    }
  }
  // Nothing written beyond the sectors asked for.
  EXPECT_EQ(pcm[static_cast<std::size_t>(read.count) * bytes_per_sector], std::byte{0x55});
}

INSTANTIATE_TEST_SUITE_P(All, DiscSourceConformance, testing::ValuesIn(implementations),
                         support::case_name);
INSTANTIATE_TEST_SUITE_P(All, DiscSourceReads,
                         testing::Combine(testing::ValuesIn(implementations),
                                          testing::ValuesIn(read_cases)),
                         [](const testing::TestParamInfo<DiscSourceReads::ParamType>& info) {
                           // Joins both names, as in NrgImage_PastTheLeadout, because test names
                           // must be unique within the suite.
                           return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace platform::disc
