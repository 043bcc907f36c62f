#pragma once

// Inside the libcdio backend: the handle, reading a disc through it, libcdio's log, and the
// paranoia reader. Nothing outside platform/disc/libcdio/ includes this header; the rest of the
// tree sees the backend through libcdio_source.h.

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/disc/disc_source.h"
#include "platform/disc/failure.h"
#include "platform/disc/libcdio/libcdio_source.h"

namespace platform::disc {

// Routes libcdio's log away from stderr, once per process. Warnings and errors are kept, per
// thread, for the next error message.
void quiet_libcdio_log();

// The warnings and errors libcdio logged on this thread since the last call, then forgets them.
std::string take_libcdio_message();

// Audio reads of real drives through libcdio-paranoia's reader: in order, each sector read once
// when the disc reads cleanly, and a bounded number of tries for a sector the drive refuses.
class ParanoiaReader {
 public:
  // Null when paranoia cannot take the disc in `cdio`. The handle stays the caller's and must
  // outlive the reader.
  static std::unique_ptr<ParanoiaReader> open(CdIo_t* cdio, ParanoiaLimits limits);
  ~ParanoiaReader();
  ParanoiaReader(const ParanoiaReader&) = delete;
  ParanoiaReader& operator=(const ParanoiaReader&) = delete;

  // Reads `count` audio sectors from absolute address `address` into `out` as 16-bit
  // little-endian PCM. Sectors the drive keeps refusing come back as silence.
  void read(int32_t address, int count, std::byte* out);

  // Sectors given up on and silenced so far.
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

struct CdioDeleter {
  void operator()(CdIo_t* cdio) const;
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioDeleter>;

// The table of contents libcdio reports, nullopt when it has none or an inconsistent one.
std::optional<TableOfContents> read_cdio_toc(CdIo_t* cdio);

// The disc's catalogue number, empty when there is none.
std::string read_cdio_mcn(CdIo_t* cdio);

// The titles and performers of the disc's CD-Text for the tracks of `toc`, empty when it has
// none.
CdText read_cdio_cd_text(CdIo_t* cdio, const TableOfContents& toc);

// Reads audio sectors as DiscSource::read_audio does, given the disc's table of contents:
// sectors before the first track and of data tracks are silence, sectors libcdio cannot read
// are silence, the count stops at the leadout. With `paranoia`, audio sectors are read through it.
int read_cdio_audio(CdIo_t* cdio, const TableOfContents& toc, int32_t start, int count,
                    std::byte* out, ParanoiaReader* paranoia = nullptr);

std::unique_ptr<DiscSource> open_cdio_drive(const std::string& path, Failure& error);

// Why the drive at `path` refused this user (errno `failure`), and who may open it: the group
// the node belongs to.
std::string refused_drive_reason(const std::string& path, int failure);

}  // namespace platform::disc
