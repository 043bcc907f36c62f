/*
 * Loads a disc image through the platform's reader and serves it to the drive by logical block
 * address. load copies the table of contents, CD-Text and catalogue number into the object, taking
 * 150 off the reader's addresses, and hands the disc out as const. The layout queries work on
 * those copies. read_raw goes back to the reader for audio, adding the 150 again, and makes up the
 * other sectors itself.
 */
#include "testing/virtual_drive/drive_disc.h"

#include <algorithm>
#include <cstring>

#include "platform/disc/disc_image.h"

namespace virtual_drive {
namespace {

uint8_t bcd(int value) { return static_cast<uint8_t>(value / 10 << 4 | value % 10); }

// A Mode 1 sector at `lba`: sync, header (address and mode), the rest zeros.
void data_sector(int32_t lba, std::byte* out) {
  std::memset(out, 0, raw_sector_bytes);
  // With the zeros at bytes 0 and 11 left by the memset, these ten bytes complete the 12-byte sync
  // pattern.
  std::memset(out + 1, 0xff, 10);
  // The header counts from the start of the gap: LBA 0 becomes 150 frames, written in BCD as 00 02
  // 00.
  const int32_t address = lba + lead_in_gap_sectors;
  out[12] = std::byte{bcd(address / (60 * 75))};
  out[13] = std::byte{bcd(address / 75 % 60)};
  out[14] = std::byte{bcd(address % 75)};
  out[15] = std::byte{1};
}

}  // namespace

std::shared_ptr<const DriveDisc> DriveDisc::load(const std::string& image_path,
                                                 std::string& error) {
  platform::disc::Failure failure;
  std::unique_ptr<platform::disc::DiscSource> source =
      platform::disc::open_disc_image(image_path, failure);
  if (!source) {
    error = failure.reason;
    return nullptr;
  }
  const std::optional<platform::disc::TableOfContents> toc = source->read_toc();
  if (!toc || toc->tracks.empty()) {
    error = image_path + ": no table of contents";
    return nullptr;
  }
  auto disc = std::make_shared<DriveDisc>();
  disc->image_path_ = image_path;
  const platform::disc::CdText text = source->cd_text();
  for (const platform::disc::Track& track : toc->tracks) {
    const platform::disc::CdTextEntry entry = text.track(track.number);
    disc->tracks_.push_back({.number = track.number,
                             .lba = track.start - lead_in_gap_sectors,
                             .length = track.length,
                             .audio = track.audio,
                             .pre_emphasis = track.pre_emphasis,
                             .title = entry.title,
                             .performer = entry.performer});
  }
  disc->leadout_lba_ = toc->leadout - lead_in_gap_sectors;
  disc->catalog_ = source->media_catalog_number();
  disc->title_ = text.disc.title;
  disc->performer_ = text.disc.performer;
  disc->source_ = std::move(source);
  return disc;
}

bool DriveDisc::has_cd_text() const {
  if (!title_.empty() || !performer_.empty()) return true;
  return std::any_of(tracks_.begin(), tracks_.end(), [](const ImageTrack& track) {
    return !track.title.empty() || !track.performer.empty();
  });
}

bool DriveDisc::has_audio() const {
  return std::any_of(tracks_.begin(), tracks_.end(), [](const ImageTrack& t) { return t.audio; });
}

bool DriveDisc::has_data() const {
  return std::any_of(tracks_.begin(), tracks_.end(), [](const ImageTrack& t) { return !t.audio; });
}

const ImageTrack* DriveDisc::track_at(int32_t lba) const {
  for (const ImageTrack& track : tracks_)
    if (lba >= track.lba && lba < track.lba + track.length) return &track;
  return nullptr;
}

bool DriveDisc::read_raw(int32_t lba, int count, std::byte* out) const {
  if (lba < 0 || count < 0 || lba + count > leadout_lba_) return false;
  for (int i = 0; i < count;) {
    std::byte* at = out + static_cast<std::size_t>(i) * raw_sector_bytes;
    const ImageTrack* track = track_at(lba + i);
    if (track == nullptr || !track->audio) {
      data_sector(lba + i, at);
      ++i;
      continue;
    }
    // A run stops at the end of its track: 10 sectors from LBA 745 of a 750-sector first track are
    // read as 5, then the next track is looked up.
    const int run = std::min(count - i, track->lba + track->length - (lba + i));
    std::lock_guard lock(source_mutex_);
    // A short read fails the whole call, though `out` may already hold earlier sectors.
    if (source_->read_audio(lba + i + lead_in_gap_sectors, run, at) != run) return false;
    i += run;
  }
  return true;
}

}  // namespace virtual_drive
