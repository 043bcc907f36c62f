/*
 * Turns an audio session's table into a disc ID and a lookup text. Both functions first run the
 * same check on the table, and give an empty string when it fails, before any start is used as an
 * index.
 */
#include "ui/disc_id/disc_id.h"

#include <discid/discid.h>

#include <array>
#include <cstddef>
#include <memory>

namespace ui {
namespace {

constexpr std::int32_t max_tracks = 99;

// Needs exactly one start per track, so tracks 1 to 6 take six. With the range inside 1 to 99, the
// starts stored below never reach slot 0 or run past the array.
bool usable(const TableOfContents& toc) {
  const auto count = static_cast<std::int32_t>(toc.starts.size());
  return toc.first_track >= 1 && toc.last_track <= max_tracks && count >= 1 &&
         toc.last_track - toc.first_track + 1 == count;
}

}  // namespace

std::string musicbrainz_disc_id(const TableOfContents& toc) {
  if (!usable(toc)) return {};
  // libdiscid takes the lead-out first, then the starts of tracks 1 to 99.
  std::array<int, max_tracks + 1> offsets{};
  offsets[0] = toc.leadout;
  for (std::size_t i = 0; i < toc.starts.size(); ++i) {
    offsets[static_cast<std::size_t>(toc.first_track) + i] = toc.starts[i];
  }
  const std::unique_ptr<DiscId, decltype(&discid_free)> disc(discid_new(), &discid_free);
  if (!disc || discid_put(disc.get(), toc.first_track, toc.last_track, offsets.data()) == 0) {
    return {};
  }
  // The handle owns this text, so it is copied before the handle is freed.
  const char* id = discid_get_id(disc.get());
  return id != nullptr ? std::string(id) : std::string();
}

std::string toc_parameter(const TableOfContents& toc) {
  if (!usable(toc)) return {};
  std::string text = std::to_string(toc.first_track) + "+" + std::to_string(toc.last_track) + "+" +
                     std::to_string(toc.leadout);
  for (const std::int32_t start : toc.starts) text += "+" + std::to_string(start);
  return text;
}

}  // namespace ui
