// The paranoia reads of real drives, run on a CUE/BIN image: the data must come through exact,
// and sectors the drive keeps refusing must end as silence instead of being retried for ever.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/disc/libcdio/libcdio_source.h"
#include "platform/disc/libcdio/testing/libcdio_image.h"
#include "platform/disc/writer/cue_bin_writer.h"
#include "platform/disc/writer/patterns.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace platform::disc {
namespace {

// Two audio tracks and a data track; track 2 starts at 150 + 300.
const std::vector<TrackLayout> layout = {{300}, {400}, {50, TrackKind::data}};

ImageDescription counter_disc() {
  ImageDescription disc;
  disc.tracks = layout;
  disc.pattern = Pattern::counter;
  return disc;
}

struct ReadCase {
  std::string name;
  int32_t start = 0;
  int count = 0;
  std::set<int32_t> refused;  // sectors the drive will not read
};

class ParanoiaImageReads : public ::testing::TestWithParam<ReadCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    std::string error;
    ASSERT_TRUE(write_cue_bin(cue_, counter_disc(), error)) << error;
  }

  support::TempFolder folder_;
  std::string cue_ = folder_.file("counter.cue");
};

TEST_P(ParanoiaImageReads, GivesTheCounterExactlyAndSilenceForRefusedSectors) {
  const ReadCase& test = GetParam();
  ParanoiaLimits limits;
  // Paranoia may go on checking even silence it was given; the time limit is what ends that.
  limits.per_sector = std::chrono::milliseconds{300};
  limits.refused = [refused = test.refused](int32_t address) { return refused.contains(address); };
  std::string error;
  auto source = open_cdio_image(cue_, error, limits);
  ASSERT_NE(source, nullptr) << error;

  std::vector<std::byte> pcm(static_cast<std::size_t>(test.count) * bytes_per_sector);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(source->read_audio(test.start, test.count, pcm.data()), test.count);
  // Well within the limits: refused sectors are given up on after a few tries.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds{10});

  for (int sector = 0; sector < test.count; ++sector) {
    const int32_t address = test.start + sector;
    for (int frame = 0; frame < samples_per_sector; ++frame) {
      const std::size_t index = static_cast<std::size_t>(sector) * samples_per_sector + frame;
      const StereoFrame expected =
          test.refused.contains(address)
              ? StereoFrame{}
              : encode_counter(static_cast<FramePosition>(address) * samples_per_sector + frame);
      ASSERT_EQ(frame_at(pcm.data(), index), expected)
          << "sector " << address << " frame " << frame;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ParanoiaImageReads,
    ::testing::ValuesIn(std::vector<ReadCase>{
        {.name = "WholeFirstTrack", .start = 150, .count = 300, .refused = {}},
        {.name = "AcrossATrackBoundary", .start = 430, .count = 40, .refused = {}},
        {.name = "LastSectorsOfTheLastAudioTrack", .start = 830, .count = 20, .refused = {}},
        {.name = "RefusedSectorsInTheMiddle",
         .start = 200,
         .count = 60,
         .refused = {220, 221, 240}},
        {.name = "RefusedFirstSector", .start = 500, .count = 10, .refused = {500}},
    }),
    support::case_name);

TEST(ParanoiaImageReadsInTurn, SeeksBackAndForthAndStaysExact) {
  support::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string cue = folder.file("counter.cue");
  std::string error;
  ASSERT_TRUE(write_cue_bin(cue, counter_disc(), error)) << error;
  auto source = open_cdio_image(cue, error, ParanoiaLimits{});
  ASSERT_NE(source, nullptr) << error;
  std::vector<std::byte> pcm(27 * bytes_per_sector);
  // As a player reads: runs in turn, then a seek back, then on from there.
  for (const int32_t start : {150, 177, 204, 600, 160, 187}) {
    ASSERT_EQ(source->read_audio(start, 27, pcm.data()), 27);
    EXPECT_EQ(decode_counter_at(pcm.data(), 0), static_cast<FramePosition>(start) * 588);
    EXPECT_EQ(decode_counter_at(pcm.data(), 27 * 588 - 1),
              static_cast<FramePosition>(start + 27) * 588 - 1);
  }
}

// What a play costs the drive: the sectors it plays, each once, and no more than one read ahead
// of its end. The refusal hook sees every sector the drive is asked for.
TEST(ParanoiaImageReadsInTurn, ReadEachSectorOnceAndLittleBeyondThePlay) {
  support::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string cue = folder.file("counter.cue");
  std::string error;
  ASSERT_TRUE(write_cue_bin(cue, counter_disc(), error)) << error;
  std::map<int32_t, int> reads;
  ParanoiaLimits limits;
  limits.refused = [&reads](int32_t address) {
    ++reads[address];
    return false;
  };
  auto source = open_cdio_image(cue, error, limits);
  ASSERT_NE(source, nullptr) << error;

  // Two seconds from 00:03:00, in the pieces the player asks for, then a play elsewhere.
  std::vector<std::byte> pcm(27 * bytes_per_sector);
  const auto play = [&](int32_t from, int32_t to) {
    for (int32_t start = from; start < to; start += 27)
      ASSERT_EQ(source->read_audio(start, std::min(27, to - start), pcm.data()),
                std::min(27, to - start));
  };
  play(225, 375);
  play(600, 650);

  for (const auto& [address, count] : reads) {
    EXPECT_EQ(count, 1) << "sector " << address;
    const bool in_a_play = (address >= 225 && address < 375 + paranoia_read_ahead_sectors) ||
                           (address >= 600 && address < 650 + paranoia_read_ahead_sectors);
    EXPECT_TRUE(in_a_play) << "sector " << address;
  }
  EXPECT_GE(reads.size(), 200u);
}

}  // namespace
}  // namespace platform::disc
