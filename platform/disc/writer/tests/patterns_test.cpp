/*
 * Checks the audio patterns through their public functions: the counter must survive encoding and
 * land at the right bytes, the tone must not depend on how a track is divided into calls, and
 * names must convert both ways.
 */
#include "platform/disc/writer/patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/disc/disc_source.h"

namespace platform::disc {
namespace {

TEST(CounterPattern, RoundTripsAcrossTheSixteenBitBoundaries) {
  // The values sit on both sides of the sign bit and of the carry into the right sample, where a
  // sign extension would show.
  for (const FramePosition position :
       {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x10000u, 0x12345678u, 0xFFFFFFFFu}) {
    EXPECT_EQ(decode_counter(encode_counter(position)), position) << position;
  }
  // The low word 0xFFFF reads as -1 in a signed sample, and the high word is 1.
  EXPECT_EQ(encode_counter(0x0001FFFF), (StereoFrame{-1, 1}));
}

TEST(CounterPattern, FilledSectorsHoldTheirAbsoluteFramePositions) {
  std::vector<std::byte> pcm(2 * bytes_per_sector);
  // The address differs from the track start, so counting from the track instead of the disc would
  // fail.
  fill_sectors(Pattern::counter, {.address = 200, .track_number = 1, .track_start = 150}, 2,
               pcm.data());
  EXPECT_EQ(decode_counter_at(pcm.data(), 0), 200u * samples_per_sector);
  // The last frame of sector 201 comes just before the first of sector 202.
  EXPECT_EQ(decode_counter_at(pcm.data(), 2 * samples_per_sector - 1),
            202u * samples_per_sector - 1);
  // Little-endian, left first: frame 200*588 = 117600 = 0x0001CB60.
  EXPECT_EQ(pcm[0], std::byte{0x60});
  EXPECT_EQ(pcm[1], std::byte{0xCB});
  EXPECT_EQ(pcm[2], std::byte{0x01});
  EXPECT_EQ(pcm[3], std::byte{0x00});
}

TEST(TonePattern, IsContinuousWithinATrackAndDiffersBetweenTracks) {
  const SectorPlace place{.address = 150, .track_number = 3, .track_start = 150};
  std::vector<std::byte> whole(4 * bytes_per_sector);
  fill_sectors(Pattern::tone, place, 4, whole.data());
  std::vector<std::byte> tail(2 * bytes_per_sector);
  fill_sectors(Pattern::tone, {.address = 152, .track_number = 3, .track_start = 150}, 2,
               tail.data());
  // Sectors 152 and 153, generated on their own, must match the second half of the run that began
  // at 150 byte for byte.
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + 2 * bytes_per_sector));

  int peak = 0;
  for (std::size_t i = 0; i < 4 * samples_per_sector; ++i) {
    const StereoFrame frame = frame_at(whole.data(), i);
    EXPECT_EQ(frame.left, frame.right);
    peak = std::max(peak, std::abs(static_cast<int>(frame.left)));
  }
  // Wide bounds around the amplitude of 8000: they catch silence and near-clipping without fixing
  // the exact level.
  EXPECT_GT(peak, 4000);
  EXPECT_LT(peak, 16000);

  std::vector<double> pitches;
  for (int track = 1; track <= 24; ++track) pitches.push_back(tone_frequency_hz(track));
  // Sorting brings equal pitches side by side, so adjacent_find reaches the end only if all 24
  // differ.
  std::sort(pitches.begin(), pitches.end());
  EXPECT_EQ(std::adjacent_find(pitches.begin(), pitches.end()), pitches.end());
}

TEST(Patterns, NamesRoundTripAndUnknownNamesAreRefused) {
  for (const Pattern pattern : {Pattern::silence, Pattern::counter, Pattern::tone}) {
    EXPECT_EQ(parse_pattern(pattern_name(pattern)), pattern);
  }
  EXPECT_EQ(parse_pattern("noise"), std::nullopt);
  EXPECT_EQ(parse_pattern(""), std::nullopt);
}

}  // namespace
}  // namespace platform::disc
