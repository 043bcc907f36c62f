/*
 * Generates the PCM of audio sectors and reads stereo frames back out of it. fill_sectors derives
 * every frame from its place on the disc or in its track and keeps no state between calls, so a
 * track can be filled in batches of any size with the same result. Samples are stored and read
 * byte by byte, which makes the data independent of the host's byte order.
 */
#include "platform/disc/writer/patterns.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/disc/disc_source.h"

namespace platform::disc {
namespace {

constexpr double sample_rate_hz = 44100.0;
// About -12 dBFS: clearly audible, far from clipping.
constexpr double tone_amplitude = 8000.0;

// Works on unsigned copies, so a negative sample is split by its bit pattern: -2 is stored as FE
// FF.
void put_frame(std::byte* out, StereoFrame frame) {
  const auto left = static_cast<uint16_t>(frame.left);
  const auto right = static_cast<uint16_t>(frame.right);
  out[0] = static_cast<std::byte>(left & 0xFF);
  out[1] = static_cast<std::byte>(left >> 8);
  out[2] = static_cast<std::byte>(right & 0xFF);
  out[3] = static_cast<std::byte>(right >> 8);
}

int16_t get_sample(const std::byte* in) {
  const auto value = static_cast<uint16_t>(std::to_integer<uint16_t>(in[0]) |
                                           (std::to_integer<uint16_t>(in[1]) << 8));
  return static_cast<int16_t>(value);
}

}  // namespace

std::string_view pattern_name(Pattern pattern) {
  switch (pattern) {
    case Pattern::silence:
      return "silence";
    case Pattern::counter:
      return "counter";
    case Pattern::tone:
      return "tone";
  }
  return {};
}

// Compares against pattern_name, so the spellings live in one place. A new pattern must also be
// added to this list, or its name will be refused.
std::optional<Pattern> parse_pattern(std::string_view name) {
  for (const Pattern pattern : {Pattern::silence, Pattern::counter, Pattern::tone}) {
    if (pattern_name(pattern) == name) return pattern;
  }
  return std::nullopt;
}

// Position 117600 is 0x0001CB60: the left sample holds 0xCB60, which reads as -13472, and the
// right one holds 1.
StereoFrame encode_counter(FramePosition position) {
  return {static_cast<int16_t>(static_cast<uint16_t>(position & 0xFFFF)),
          static_cast<int16_t>(static_cast<uint16_t>((position >> 16) & 0xFFFF))};
}

// The step through uint16_t prevents sign extension; a left sample of -1 would otherwise set the
// high 16 bits too.
FramePosition decode_counter(StereoFrame frame) {
  return static_cast<FramePosition>(static_cast<uint16_t>(frame.left)) |
         (static_cast<FramePosition>(static_cast<uint16_t>(frame.right)) << 16);
}

// The index is not checked: the buffer must hold at least index * 4 + 4 bytes.
StereoFrame frame_at(const std::byte* pcm, std::size_t index) {
  return {get_sample(pcm + index * 4), get_sample(pcm + index * 4 + 2)};
}

FramePosition decode_counter_at(const std::byte* pcm, std::size_t index) {
  return decode_counter(frame_at(pcm, index));
}

double tone_frequency_hz(int track_number) {
  // Whole tones upwards from 220 Hz, starting again after two octaves.
  const int step = ((track_number - 1) % 12 + 12) % 12;
  // Despite its name this adds one semitone, for tracks 13 to 24, whose notes then fall between
  // those of the first twelve. Track 13 gets 220 * 2^(1/12), about 233 Hz, and track 25 repeats
  // track 1.
  const int octave = ((track_number - 1) / 12) % 2;
  return 220.0 * std::pow(2.0, (2.0 * step + 1.0 * octave) / 12.0);
}

void fill_sectors(Pattern pattern, const SectorPlace& place, int count, std::byte* out) {
  // A negative count would turn into a huge size in the cast below.
  if (count <= 0) return;
  const std::size_t frames = static_cast<std::size_t>(count) * samples_per_sector;
  switch (pattern) {
    case Pattern::silence:
      std::memset(out, 0, frames * 4);
      return;
    case Pattern::counter: {
      const auto first = static_cast<FramePosition>(place.address) * samples_per_sector;
      for (std::size_t i = 0; i < frames; ++i) {
        put_frame(out + i * 4, encode_counter(first + static_cast<FramePosition>(i)));
      }
      return;
    }
    case Pattern::tone: {
      const double step =
          2.0 * std::numbers::pi * tone_frequency_hz(place.track_number) / sample_rate_hz;
      // Counts from the start of the track, so each track begins at phase zero and later batches
      // join on without a click.
      const int64_t first =
          static_cast<int64_t>(place.address - place.track_start) * samples_per_sector;
      for (std::size_t i = 0; i < frames; ++i) {
        // The phase comes from the frame number instead of a running sum, so rounding errors do
        // not build up and the batch size does not affect the samples.
        const double phase = step * static_cast<double>(first + static_cast<int64_t>(i));
        const auto sample = static_cast<int16_t>(std::lround(tone_amplitude * std::sin(phase)));
        put_frame(out + i * 4, {sample, sample});
      }
      return;
    }
  }
}

}  // namespace platform::disc
