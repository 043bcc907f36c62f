/*
 * Translates between absolute frame addresses and the text or packed numbers exchanged with a
 * caller. On the way out, the msf and tmsf forms share one split into minutes, seconds and frames,
 * with negative amounts raised to zero first. On the way in, text and packed numbers are both
 * turned into a list of fields and then meet in address_from_fields, so the same limits hold for
 * either form. Milliseconds bypass the field arithmetic and are only scaled. No state is kept;
 * tmsf depends on the table of contents passed in.
 */
#include "platform/mci/drivers/cdaudio/positions.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/mci/driver/mci_errors.h"

namespace platform::mci::cdaudio {

namespace {

using disc::frames_per_second;

constexpr int frames_per_minute = 60 * frames_per_second;
constexpr uint32_t max_minutes = 99;
constexpr uint32_t max_seconds = 59;
constexpr uint32_t max_frames = frames_per_second - 1;
constexpr uint32_t max_track = 99;
// Far past any disc, small enough that its frame count fits an address.
constexpr int64_t max_ms = 1'000'000'000;

struct Msf {
  int64_t minutes = 0;
  int64_t seconds = 0;
  int64_t frames = 0;
};

// Expects zero or more frames, which both callers ensure. 4687 frames give 1 minute (4687 / 4500),
// 2 seconds (62 % 60) and 37 frames (4687 % 75). Minutes are not wrapped.
Msf split(int64_t frames) {
  return {frames / frames_per_minute, frames / frames_per_second % 60, frames % frames_per_second};
}

// Two digits is a minimum width, so 100 prints in full. The buffer holds the longest 64-bit value,
// 20 characters with its sign, and the terminator.
std::string two_digits(int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
  return text;
}

std::string msf_text(int64_t frames) {
  const Msf msf = split(frames < 0 ? 0 : frames);
  return two_digits(msf.minutes) + ":" + two_digits(msf.seconds) + ":" + two_digits(msf.frames);
}

// Minutes take the lowest byte: 00:30:00 packs to 30 << 8, or 7680. Only minutes need the mask,
// because seconds and frames stay below 60 and 75.
uint64_t msf_packed(int64_t frames) {
  const Msf msf = split(frames < 0 ? 0 : frames);
  return static_cast<uint64_t>(msf.minutes & 0xff) | static_cast<uint64_t>(msf.seconds) << 8 |
         static_cast<uint64_t>(msf.frames) << 16;
}

int32_t relative_frames(int32_t address, const disc::Track& track) {
  return address < track.start ? 0 : address - track.start;
}

// One field of a colon-separated position: digits only (a minus sign is a valid integer but
// never a valid position).
MCIERROR read_field(std::string_view text, uint64_t& value) {
  // The sign is set aside so that the digits are still checked: "-5" is out of range, while "-"
  // and "-x" are malformed.
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return MCIERR_BAD_INTEGER;
  for (char c : text)
    if (c < '0' || c > '9') return MCIERR_BAD_INTEGER;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  // A number too large for 64 bits is still well formed, hence the range error.
  if (ec == std::errc::result_out_of_range || negative) return MCIERR_OUTOFRANGE;
  return 0;
}

// Success leaves between one and max_count fields, so callers may use fields[0] unchecked. "1::2"
// and "1:" fail, because read_field refuses an empty field.
MCIERROR read_fields(std::string_view text, size_t max_count, std::vector<uint64_t>& fields) {
  fields.clear();
  while (true) {
    const size_t colon = text.find(':');
    uint64_t value = 0;
    if (const MCIERROR error = read_field(text.substr(0, colon), value)) return error;
    fields.push_back(value);
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
    if (fields.size() == max_count) return MCIERR_BAD_INTEGER;
  }
  return 0;
}

// Fields of a packed number, low byte first.
std::vector<uint64_t> unpack(uint32_t packed, int count) {
  std::vector<uint64_t> fields;
  // A count of 3 leaves the top byte of the number unread.
  for (int i = 0; i < count; ++i) fields.push_back(packed >> (8 * i) & 0xff);
  return fields;
}

// Takes at most three fields, one per limit. Fields left out at the end count as zero: a lone 5 is
// five minutes, 22500 frames. The largest result, 99:59:74, is 449999 frames, so callers can
// narrow it to 32 bits.
MCIERROR msf_to_frames(const std::vector<uint64_t>& msf, int64_t& frames) {
  const std::array<uint64_t, 3> limits{max_minutes, max_seconds, max_frames};
  for (size_t i = 0; i < msf.size(); ++i)
    if (msf[i] > limits[i]) return MCIERR_OUTOFRANGE;
  frames = 0;
  if (msf.size() > 0) frames += static_cast<int64_t>(msf[0]) * frames_per_minute;
  if (msf.size() > 1) frames += static_cast<int64_t>(msf[1]) * frames_per_second;
  if (msf.size() > 2) frames += static_cast<int64_t>(msf[2]);
  return 0;
}

MCIERROR address_from_fields(const std::vector<uint64_t>& fields, TimeFormat format,
                             const disc::TableOfContents& toc, int32_t& address) {
  if (format == TimeFormat::msf) {
    int64_t frames = 0;
    if (const MCIERROR error = msf_to_frames(fields, frames)) return error;
    address = static_cast<int32_t>(frames);
    return 0;
  }
  // Must come before the cast below: 4294967298 would narrow to 2 and find a track.
  if (fields[0] > max_track) return MCIERR_OUTOFRANGE;
  const disc::Track* track = find_track(toc, static_cast<int32_t>(fields[0]));
  if (!track) return MCIERR_OUTOFRANGE;
  int64_t frames = 0;
  // The rest is time from the track's start: 2:0:10 means 750 frames into track 2.
  const std::vector<uint64_t> msf(fields.begin() + 1, fields.end());
  if (const MCIERROR error = msf_to_frames(msf, frames)) return error;
  address = static_cast<int32_t>(track->start + frames);
  return 0;
}

}  // namespace

// Integer division truncates toward zero, so negative values need their own branch to round down:
// -1 frame gives -(1074 / 75) = -14, not -13.
int64_t frames_to_ms(int64_t frames) {
  const int64_t scaled = frames * ms_per_second;
  return scaled >= 0 ? scaled / frames_per_second
                     : -((-scaled + frames_per_second - 1) / frames_per_second);
}

// The floor in frames_to_ms loses less than 1 ms, under 0.075 of a frame, so rounding recovers the
// frame: frame 1 reads as 13 ms, and (975 + 500) / 1000 is 1 again.
int64_t ms_to_frames(int64_t ms) {
  const int64_t scaled = ms * frames_per_second;
  const int64_t half = ms_per_second / 2;
  return scaled >= 0 ? (scaled + half) / ms_per_second : -((-scaled + half) / ms_per_second);
}

// Needs at least one track, and tracks in order of start, since the last match wins. The reference
// points into `toc` and lives no longer than its track list.
const disc::Track& track_holding(const disc::TableOfContents& toc, int32_t address) {
  const disc::Track* holder = &toc.tracks.front();
  for (const disc::Track& track : toc.tracks)
    if (track.start <= address) holder = &track;
  return *holder;
}

const disc::Track* find_track(const disc::TableOfContents& toc, int32_t number) {
  for (const disc::Track& track : toc.tracks)
    if (track.number == number) return &track;
  return nullptr;
}

std::string format_position(int32_t address, TimeFormat format, const disc::TableOfContents& toc) {
  switch (format) {
    case TimeFormat::milliseconds:
      return std::to_string(frames_to_ms(address));
    case TimeFormat::msf:
      return msf_text(address);
    case TimeFormat::tmsf: {
      const disc::Track& track = track_holding(toc, address);
      return two_digits(track.number) + ":" + msf_text(relative_frames(address, track));
    }
  }
  return {};
}

uint64_t pack_position(int32_t address, TimeFormat format, const disc::TableOfContents& toc) {
  switch (format) {
    case TimeFormat::milliseconds:
      // Clamped because a negative value cast to unsigned would become a huge number.
      return static_cast<uint64_t>(frames_to_ms(address < 0 ? 0 : address));
    case TimeFormat::msf:
      return msf_packed(address);
    case TimeFormat::tmsf: {
      const disc::Track& track = track_holding(toc, address);
      // The track takes the low byte and msf moves up one: track 2 at 00:10:00 is 2 | 10 << 16, or
      // 655362.
      return static_cast<uint64_t>(track.number & 0xff) |
             msf_packed(relative_frames(address, track)) << 8;
    }
  }
  return 0;
}

std::string format_length(int32_t frames, TimeFormat format) {
  if (format == TimeFormat::milliseconds) return std::to_string(frames_to_ms(frames));
  return msf_text(frames);
}

uint64_t pack_length(int32_t frames, TimeFormat format) {
  if (format == TimeFormat::milliseconds)
    return static_cast<uint64_t>(frames_to_ms(frames < 0 ? 0 : frames));
  return msf_packed(frames);
}

// On an error `address` keeps its old value.
MCIERROR parse_position(const PositionArg& position, TimeFormat format,
                        const disc::TableOfContents& toc, int32_t& address) {
  if (const auto* packed = std::get_if<uint32_t>(&position)) {
    if (format == TimeFormat::milliseconds) {
      // Needs no range check: the largest 32-bit value, 4294967295 ms, is 322122547 frames and
      // fits an address.
      address = static_cast<int32_t>(ms_to_frames(*packed));
      return 0;
    }
    return address_from_fields(unpack(*packed, format == TimeFormat::msf ? 3 : 4), format, toc,
                               address);
  }
  const std::string_view text = std::get<std::string>(position);
  std::vector<uint64_t> fields;
  if (const MCIERROR error = read_fields(text,
                                         format == TimeFormat::milliseconds ? 1
                                         : format == TimeFormat::msf        ? 3
                                                                            : 4,
                                         fields))
    return error;
  if (format == TimeFormat::milliseconds) {
    // Compared while still unsigned, so that a value above the signed range cannot turn negative
    // in the cast and pass.
    if (fields[0] > static_cast<uint64_t>(max_ms)) return MCIERR_OUTOFRANGE;
    address = static_cast<int32_t>(ms_to_frames(static_cast<int64_t>(fields[0])));
    return 0;
  }
  return address_from_fields(fields, format, toc, address);
}

}  // namespace platform::mci::cdaudio
