/*
 * Lays tracks end to end into a table of contents and looks up the track at an address, each track
 * covering its start up to, but not including, start plus length.
 */
#include "platform/disc/disc_layout.h"

namespace platform::disc {

TableOfContents layout_toc(const std::vector<TrackLayout>& tracks, int32_t first_track_start) {
  TableOfContents toc;
  int32_t start = first_track_start;
  for (const TrackLayout& layout : tracks) {
    // Lengths 100 and 200 from 150 give starts 150 and 250, and leadout 450.
    toc.tracks.push_back({.number = static_cast<int>(toc.tracks.size()) + 1,
                          .start = start,
                          .length = layout.length,
                          .audio = layout.kind == TrackKind::audio});
    start += layout.length;
  }
  toc.leadout = start;
  return toc;
}

const Track* track_at(const TableOfContents& toc, int32_t address) {
  for (const Track& track : toc.tracks) {
    if (address >= track.start && address < track.start + track.length) return &track;
  }
  return nullptr;
}

}  // namespace platform::disc
