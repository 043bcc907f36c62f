#pragma once

#include <cstdint>
#include <vector>

#include "cdaudio/mci_cd_player.h"

namespace ui {

// The part of a disc's table of contents that the online disc database keys its discs by: the
// audio session. Addresses are frames (75 a second) counted from the start of the lead-in, as the
// device gives positions in msf, so a disc's first track usually starts at 150.
struct TableOfContents {
  std::int32_t first_track = 1;
  std::int32_t last_track = 0;            // the last audio track
  std::int32_t leadout = 0;               // where the audio session ends
  std::vector<std::int32_t> starts = {};  // starts[n] for track first_track + n
  friend bool operator==(const TableOfContents&, const TableOfContents&) = default;
};

// How much the lead-out of an enhanced disc's audio session lies before its data track: the
// lead-out and lead-in of the second session between them.
inline constexpr std::int32_t session_gap_frames = 11'400;

// One track as the device reports it.
struct ReportedTrack {
  std::int32_t start = 0;   // frames, as "status position track N" in msf
  std::int32_t length = 0;  // frames, as "status length track N"
  bool audio = true;
};

// The audio session of a disc whose tracks 1 to N the device reported so: data tracks at the end
// (an enhanced disc) are left out and end the session 11,400 frames before the first of them
// (when that lies after the last audio track's start; else the audio track's own end does).
// Empty (last_track 0) when there is no audio track, a data track comes before an audio one, or
// the addresses do not rise.
TableOfContents audio_session(const std::vector<ReportedTrack>& tracks);

// Reads the tracks from the device (their number, and each one's start, length and type, with the
// time format set to msf for the reading and put back after) and gives their audio session. The
// device's errors reach the caller as mci::RaisedError.
TableOfContents read_table_of_contents(cdaudio::MciCDPlayer& player);

}  // namespace ui
