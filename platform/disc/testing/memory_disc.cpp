/*
 * Simulates a CD drive and its disc in memory, generating audio sectors as they are read instead
 * of storing them. A description is laid out into a table of contents when a disc is created or
 * replaced, and reads walk that table track by track. The public methods that touch the drive's
 * state lock one mutex, so a test can change it while a driver reads. Sectors and the table are
 * given out only with the tray closed, a disc present and nothing holding it not ready.
 */
#include "platform/disc/testing/memory_disc.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::disc {

MemoryDiscDescription& MemoryDiscDescription::audio(int32_t sectors) {
  tracks.push_back({sectors, TrackKind::audio});
  return *this;
}

MemoryDiscDescription& MemoryDiscDescription::data(int32_t sectors) {
  tracks.push_back({sectors, TrackKind::data});
  return *this;
}

// Stores the 1-based number of the last track added; called before there is one, it stores 0,
// which toc_of skips.
MemoryDiscDescription& MemoryDiscDescription::pre_emphasis() {
  pre_emphasis_tracks.push_back(static_cast<int>(tracks.size()));
  return *this;
}

MemoryDiscDescription& MemoryDiscDescription::catalog(std::string mcn) {
  media_catalog_number = std::move(mcn);
  return *this;
}

MemoryDiscDescription& MemoryDiscDescription::named(std::string product_text) {
  product = std::move(product_text);
  return *this;
}

namespace {

TableOfContents toc_of(const MemoryDiscDescription& description) {
  TableOfContents toc = layout_toc(description.tracks, description.first_track_start);
  for (const int number : description.pre_emphasis_tracks)
    if (number >= 1 && number <= static_cast<int>(toc.tracks.size()))
      toc.tracks[static_cast<std::size_t>(number) - 1].pre_emphasis = true;
  return toc;
}

}  // namespace

// toc_ is built from description_, which must stay declared before it: members are initialized in
// declaration order.
MemoryDisc::MemoryDisc(MemoryDiscDescription description)
    : description_(std::move(description)), toc_(toc_of(description_)) {}

std::shared_ptr<MemoryDisc> MemoryDisc::create(MemoryDiscDescription description) {
  return std::make_shared<MemoryDisc>(std::move(description));
}

// The caller must hold mutex_, which is not recursive. Unlike probe, this leaves the not-ready
// countdown alone.
bool MemoryDisc::readable_locked() const {
  return !vanished_ && !tray_open_ && disc_present_ && !not_ready_held_ && not_ready_probes_ == 0 &&
         !toc_.tracks.empty();
}

// The countdown runs only here: after not_ready_for_probes(2), two probes say not_ready and the
// third says ready. Probes that meet an open tray, an absent disc or a hold use none of it up.
DriveStatus MemoryDisc::probe() {
  std::lock_guard lock(mutex_);
  if (vanished_) return DriveStatus::no_disc;
  if (tray_open_) return DriveStatus::tray_open;
  if (!disc_present_) return DriveStatus::no_disc;
  if (not_ready_held_) return DriveStatus::not_ready;
  if (not_ready_probes_ > 0) {
    --not_ready_probes_;
    return DriveStatus::not_ready;
  }
  return DriveStatus::ready;
}

std::optional<TableOfContents> MemoryDisc::read_toc() {
  std::lock_guard lock(mutex_);
  if (!readable_locked()) return std::nullopt;
  return toc_;
}

int MemoryDisc::read_audio(int32_t start, int count, std::byte* out) {
  if (count <= 0) return 0;
  // The whole buffer starts as silence, so data tracks and sectors past the leadout need no
  // further step, even when the read returns 0.
  std::memset(out, 0, static_cast<std::size_t>(count) * bytes_per_sector);
  std::lock_guard lock(mutex_);
  if (!readable_locked() || start < 0 || start >= toc_.leadout) return 0;
  const int available = static_cast<int>(std::min<int64_t>(count, toc_.leadout - start));
  int done = 0;
  while (done < available) {
    const int32_t address = start + done;
    const Track* track = track_at(toc_, address);
    if (track == nullptr) {
      // Before the first track: leave the silence.
      done = std::min(available, static_cast<int>(toc_.tracks.front().start - start));
      continue;
    }
    // A run stops at its track's end, as each fill names a single track: with track 1 covering 150
    // to 899, 10 sectors from 895 split into 5 and 5.
    const int run = static_cast<int>(
        std::min<int64_t>(available - done, track->start + track->length - address));
    std::byte* run_out = out + static_cast<std::size_t>(done) * bytes_per_sector;
    if (track->audio) {
      fill_sectors(description_.pattern,
                   {.address = address, .track_number = track->number, .track_start = track->start},
                   run, run_out);
      // Each read counts again, so reading one bad sector twice adds 2.
      for (auto it = unreadable_.lower_bound(address);
           it != unreadable_.end() && *it < address + run; ++it) {
        std::memset(run_out + static_cast<std::size_t>(*it - address) * bytes_per_sector, 0,
                    bytes_per_sector);
        ++unreadable_read_;
      }
    }
    done += run;
  }
  sectors_read_ += available;
  return available;
}

int64_t MemoryDisc::unreadable_sectors() const {
  std::lock_guard lock(mutex_);
  return unreadable_read_;
}

std::string MemoryDisc::product() {
  std::lock_guard lock(mutex_);
  return description_.product;
}

std::string MemoryDisc::media_catalog_number() {
  std::lock_guard lock(mutex_);
  if (!readable_locked()) return {};
  return description_.media_catalog_number;
}

// Each accepted call counts, even one that leaves the tray as it was; a vanished drive counts
// nothing.
bool MemoryDisc::set_tray(bool open) {
  std::lock_guard lock(mutex_);
  if (vanished_) return false;
  tray_open_ = open;
  ++tray_operations_;
  return true;
}

void MemoryDisc::prefer_low_speed() {
  std::lock_guard lock(mutex_);
  ++prefer_low_speed_calls_;
}

void MemoryDisc::remove_disc() {
  std::lock_guard lock(mutex_);
  disc_present_ = false;
}

void MemoryDisc::insert_disc() {
  std::lock_guard lock(mutex_);
  disc_present_ = true;
}

// Tray, not-ready state and counters carry over to the new disc, while the unreadable marks go
// with the old one.
void MemoryDisc::insert_disc(MemoryDiscDescription description) {
  TableOfContents toc = toc_of(description);
  std::lock_guard lock(mutex_);
  // The drive stays the same drive.
  description.product = description_.product;
  description_ = std::move(description);
  toc_ = std::move(toc);
  unreadable_.clear();
  disc_present_ = true;
}

// Tray, disc and unreadable marks are left untouched, so they apply again after come_back.
void MemoryDisc::vanish() {
  std::lock_guard lock(mutex_);
  vanished_ = true;
}

void MemoryDisc::come_back() {
  std::lock_guard lock(mutex_);
  vanished_ = false;
}

void MemoryDisc::hold_not_ready() {
  std::lock_guard lock(mutex_);
  not_ready_held_ = true;
}

void MemoryDisc::release_not_ready() {
  std::lock_guard lock(mutex_);
  not_ready_held_ = false;
}

// Negative values become 0, because readable_locked wants exactly 0 while probe counts down only
// from above it: -1 would probe as ready yet stay unreadable.
void MemoryDisc::not_ready_for_probes(int probes) {
  std::lock_guard lock(mutex_);
  not_ready_probes_ = std::max(0, probes);
}

void MemoryDisc::make_unreadable(int32_t first, int count) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < count; ++i) unreadable_.insert(first + i);
}

// The count of unreadable sectors already read is kept.
void MemoryDisc::clear_unreadable() {
  std::lock_guard lock(mutex_);
  unreadable_.clear();
}

bool MemoryDisc::tray_is_open() const {
  std::lock_guard lock(mutex_);
  return tray_open_;
}

int MemoryDisc::prefer_low_speed_calls() const {
  std::lock_guard lock(mutex_);
  return prefer_low_speed_calls_;
}

int MemoryDisc::tray_operations() const {
  std::lock_guard lock(mutex_);
  return tray_operations_;
}

int64_t MemoryDisc::sectors_read() const {
  std::lock_guard lock(mutex_);
  return sectors_read_;
}

}  // namespace platform::disc
