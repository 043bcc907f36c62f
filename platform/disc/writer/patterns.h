#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::disc {

// What the audio sectors of a generated disc hold.
enum class Pattern {
  silence,
  counter,  // every stereo frame encodes its own absolute position
  tone,     // a sine with a pitch of its own for each track
};

// The name used on command lines ("silence", "counter", "tone").
std::string_view pattern_name(Pattern pattern);
// The pattern of that name, nullopt for an unknown name.
std::optional<Pattern> parse_pattern(std::string_view name);

struct StereoFrame {
  int16_t left = 0;
  int16_t right = 0;
  friend bool operator==(const StereoFrame&, const StereoFrame&) = default;
};

// Absolute position of a stereo frame: sector address * samples_per_sector + frame in sector,
// counted from disc address 0.
using FramePosition = uint32_t;

// The counter pattern: the low 16 bits of the position on the left, the high 16 on the right.
StereoFrame encode_counter(FramePosition position);
FramePosition decode_counter(StereoFrame frame);

// Reads the stereo frame at `index` (0-based) out of 16-bit little-endian PCM.
StereoFrame frame_at(const std::byte* pcm, std::size_t index);
// The counter position held by the frame at `index` of a PCM buffer.
FramePosition decode_counter_at(const std::byte* pcm, std::size_t index);

// The tone's pitch for a track: a different note for each of the first 24 tracks.
double tone_frequency_hz(int track_number);

// Where a run of sectors sits on the disc, for the patterns that depend on it.
struct SectorPlace {
  int32_t address = 0;      // absolute address of the first sector to fill
  int track_number = 1;     // the track those sectors belong to
  int32_t track_start = 0;  // absolute address of that track's first sector
};

// Fills `count` audio sectors (count * bytes_per_sector bytes) with the pattern. The sectors
// must all belong to the track named in `place`; the tone stays continuous within it.
void fill_sectors(Pattern pattern, const SectorPlace& place, int count, std::byte* out);

}  // namespace platform::disc
