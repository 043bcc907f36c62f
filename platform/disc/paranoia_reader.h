#pragma once

// Audio reads of real drives through libcdio-paranoia's reader: in order, each sector read once
// when the disc reads cleanly, and a bounded number of tries for a sector the drive refuses.

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

#include "platform/disc/libcdio_source.h"

namespace platform::disc {

class ParanoiaReader {
 public:
  /// How far past the sectors asked for a read may reach on the drive.
  static constexpr int read_ahead_sectors = 27;

  /// Null when paranoia cannot take the disc in `cdio`. The handle stays the caller's and must
  /// outlive the reader.
  static std::unique_ptr<ParanoiaReader> open(CdIo_t* cdio, ParanoiaLimits limits);
  ~ParanoiaReader();
  ParanoiaReader(const ParanoiaReader&) = delete;
  ParanoiaReader& operator=(const ParanoiaReader&) = delete;

  /// Reads `count` audio sectors from absolute address `address` into `out` as 16-bit
  /// little-endian PCM. Sectors the drive keeps refusing come back as silence.
  void read(int32_t address, int count, std::byte* out);

  /// Sectors given up on and silenced so far.
  int64_t silenced_sectors() const { return silenced_; }

 private:
  using DriveRead = long (*)(cdrom_drive_t*, void*, lsn_t, long);

  ParanoiaReader(cdrom_drive_t* drive, cdrom_paranoia_t* paranoia, ParanoiaLimits limits);
  static long bounded_drive_read(cdrom_drive_t* drive, void* buffer, lsn_t first, long sectors);
  long drive_read(cdrom_drive_t* drive, std::byte* buffer, lsn_t first, long sectors);
  bool refused(lsn_t lsn) const;
  bool out_of_time() const;

  cdrom_drive_t* drive_;
  cdrom_paranoia_t* paranoia_;
  ParanoiaLimits limits_;
  DriveRead original_read_;
  lsn_t next_lsn_ = -1;
  std::chrono::steady_clock::time_point sector_deadline_{};
  std::set<lsn_t> silenced_in_cache_;  // sectors answered with silence, not yet handed out
  int64_t silenced_ = 0;
};

}  // namespace platform::disc
