#pragma once

#include <cstdint>
#include <vector>

#include "platform/disc/disc_source.h"

namespace platform::disc {

enum class TrackKind { audio, data };

// One track of a disc to be made, in memory or as an image.
struct TrackLayout {
  int32_t length = 0;  // sectors
  TrackKind kind = TrackKind::audio;
};

// The table of contents of tracks laid end to end from `first_track_start`.
TableOfContents layout_toc(const std::vector<TrackLayout>& tracks,
                           int32_t first_track_start = pregap_frames);

// The track that holds the sector at `address`, nullptr before the first track and from the
// leadout on.
const Track* track_at(const TableOfContents& toc, int32_t address);

}  // namespace platform::disc
