#include "platform/disc/libcdio/libcdio_private.h"

#include <cstdio>
#include <cstring>

namespace platform::disc {

namespace {

// Paranoia calls the drive's read function without any context of ours; reads run on the
// thread that called read(), so the reader at work is kept per thread.
thread_local ParanoiaReader* reader_at_work = nullptr;

void ignore_progress(long, paranoia_cb_mode_t) {}

}  // namespace

std::unique_ptr<ParanoiaReader> ParanoiaReader::open(CdIo_t* cdio, ParanoiaLimits limits,
                                                     SectorRead read) {
  if (cdio == nullptr) return nullptr;
  cdrom_drive_t* drive = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
  if (drive == nullptr) return nullptr;
  if (cdio_cddap_open(drive) != 0 || drive->read_audio == nullptr) {
    cdio_cddap_close_no_free_cdio(drive);
    return nullptr;
  }
  cdrom_paranoia_t* paranoia = cdio_paranoia_init(drive);
  if (paranoia == nullptr) {
    cdio_cddap_close_no_free_cdio(drive);
    return nullptr;
  }
  // A player reads each sector once: paranoia's overlap verification reads every sector at
  // least twice (and a sector that compares badly dozens of times), which on a drive is noise,
  // wear and time. What a failed read costs is bounded by drive_read() below. In this mode
  // paranoia reads as far ahead as its cache model holds, so the model is kept to one read.
  cdio_paranoia_modeset(paranoia, PARANOIA_MODE_DISABLE);
  cdio_paranoia_cachemodel_size(paranoia, paranoia_read_ahead_sectors);
  return std::unique_ptr<ParanoiaReader>(
      new ParanoiaReader(drive, paranoia, std::move(limits), std::move(read)));
}

ParanoiaReader::ParanoiaReader(cdrom_drive_t* drive, cdrom_paranoia_t* paranoia,
                               ParanoiaLimits limits, SectorRead read)
    : drive_(drive),
      paranoia_(paranoia),
      limits_(std::move(limits)),
      read_(std::move(read)),
      original_read_(drive->read_audio) {
  drive_->read_audio = &ParanoiaReader::bounded_drive_read;
}

// One read command. Paranoia's own drive read retries a failed command about a hundred times
// over, so it is not used: the tries are counted here.
bool ParanoiaReader::read_sectors(std::byte* buffer, lsn_t first, long sectors) {
  if (read_) return read_(first, sectors, buffer);
  return cdio_read_audio_sectors(drive_->p_cdio, buffer, first, static_cast<uint32_t>(sectors)) ==
         DRIVER_OP_SUCCESS;
}

ParanoiaReader::~ParanoiaReader() {
  cdio_paranoia_free(paranoia_);
  drive_->read_audio = original_read_;
  cdio_cddap_close_no_free_cdio(drive_);
}

bool ParanoiaReader::refused(lsn_t lsn) const {
  return limits_.refused && limits_.refused(lsn + pregap_frames);
}

bool ParanoiaReader::out_of_time() const {
  return std::chrono::steady_clock::now() >= sector_deadline_;
}

long ParanoiaReader::bounded_drive_read(cdrom_drive_t*, void* buffer, lsn_t first, long sectors) {
  ParanoiaReader* self = reader_at_work;
  if (self == nullptr) return -1;
  return self->drive_read(static_cast<std::byte*>(buffer), first, sectors);
}

// Paranoia gives up on nothing by itself: every read it asks for is answered in full here. A
// sector the drive refuses is tried a few times on its own, then answered with silence.
long ParanoiaReader::drive_read(std::byte* buffer, lsn_t first, long sectors) {
  // Paranoia reads into no buffer to push the drive's cache out of the way, as much as a cache
  // may hold (over a thousand sectors past the play). A player needs no defeated cache, and on a
  // real drive those reads are noise and wear: they are answered without reading.
  if (buffer == nullptr) return sectors;
  bool any_refused = false;
  for (long i = 0; i < sectors && !any_refused; ++i) any_refused = refused(first + i);
  if (!any_refused && !out_of_time() && read_sectors(buffer, first, sectors)) {
    return sectors;
  }
  for (long i = 0; i < sectors; ++i) {
    std::byte* sector = buffer + i * bytes_per_sector;
    bool read = false;
    for (int attempt = 0; attempt < limits_.tries_per_sector && !read && !out_of_time();
         ++attempt) {
      read = !refused(first + i) && read_sectors(sector, first + i, 1);
    }
    if (!read) {
      std::memset(sector, 0, bytes_per_sector);
      silenced_in_cache_.insert(first + i);
    }
  }
  return sectors;
}

void ParanoiaReader::read(int32_t address, int count, std::byte* out) {
  reader_at_work = this;
  lsn_t lsn = address - pregap_frames;
  if (lsn != next_lsn_) {
    cdio_paranoia_seek(paranoia_, lsn, SEEK_SET);
    silenced_in_cache_.clear();
  }
  for (int i = 0; i < count; ++i, ++lsn) {
    std::byte* sector = out + static_cast<std::size_t>(i) * bytes_per_sector;
    sector_deadline_ = std::chrono::steady_clock::now() + limits_.per_sector;
    const int16_t* samples =
        cdio_paranoia_read_limited(paranoia_, ignore_progress, limits_.tries_per_sector);
    // Paranoia reads ahead of the sector it hands out: a sector given up on is counted when it
    // is handed out, as the silence it was answered with.
    const bool given_up = silenced_in_cache_.erase(lsn) > 0;
    if (samples == nullptr) {
      std::memset(sector, 0, bytes_per_sector);
    } else {
      // Paranoia hands samples in host order; sectors are little-endian.
      for (int s = 0; s < bytes_per_sector / 2; ++s) {
        const auto value = static_cast<uint16_t>(samples[s]);
        sector[2 * s] = static_cast<std::byte>(value & 0xff);
        sector[2 * s + 1] = static_cast<std::byte>(value >> 8);
      }
    }
    if (samples == nullptr || given_up) ++silenced_;
  }
  next_lsn_ = lsn;
  reader_at_work = nullptr;
}

}  // namespace platform::disc
