#pragma once

#include <cstdint>
#include <string>

#include "platform/disc/disc_source.h"
#include "platform/mci/driver/driver.h"

// Positions and lengths in the three time formats. Inside the driver every position is an absolute
// disc address in frames (sectors, 75 to a second).
namespace platform::mci::cdaudio {

inline constexpr int ms_per_second = 1000;

// floor(frames * 1000 / 75)
int64_t frames_to_ms(int64_t frames);
// round-to-nearest(ms * 75 / 1000): a position read in ms and written back lands on its frame.
int64_t ms_to_frames(int64_t ms);

// The track holding `address`: the last one at or past the leadout, the first before it starts.
const disc::Track& track_holding(const disc::TableOfContents& toc, int32_t address);
const disc::Track* find_track(const disc::TableOfContents& toc, int32_t number);

// The reply text and the packed number of a position (track-relative in tmsf).
std::string format_position(int32_t address, TimeFormat format, const disc::TableOfContents& toc);
uint64_t pack_position(int32_t address, TimeFormat format, const disc::TableOfContents& toc);

// A length has no track: ms as a number, msf form in msf and in tmsf.
std::string format_length(int32_t frames, TimeFormat format);
uint64_t pack_length(int32_t frames, TimeFormat format);

// Reads a position given in `format`. Returns 0 and sets `address`, or the MCI error:
// malformed text is a bad integer, a field past its limit or a track the disc lacks is out of
// range.
MCIERROR parse_position(const PositionArg& position, TimeFormat format,
                        const disc::TableOfContents& toc, int32_t& address);

}  // namespace platform::mci::cdaudio
