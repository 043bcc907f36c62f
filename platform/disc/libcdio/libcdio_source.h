#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/disc/disc_source.h"
#include "platform/disc/failure.h"

namespace platform::disc {

// Opens what `path` names: a block device through libcdio as a CD drive, any other file as a disc
// image (CUE/BIN, TOC, NRG) through our own readers (open_disc_image in disc_image.h), in a
// simulated drive whose tray opens and closes in memory. This is the one place that tells a drive
// from an image. On failure returns null with `error` filled in: a path that does not exist is
// not_found, an empty one no_drive, a character device or a block device that cannot be opened
// unusable_drive (for a drive this user may not open, the reason names the group that may),
// anything else invalid_image. libcdio's own log messages never reach the console.
std::unique_ptr<DiscSource> open_drive_or_image(const std::string& path, Failure& error);

// How far paranoia goes for a sector the drive will not read before that sector becomes silence.
// Paranoia itself would retry such a sector forever.
struct ParanoiaLimits {
  int tries_per_sector = 5;                    // reads of a refused sector, one sector at a time
  std::chrono::milliseconds per_sector{2000};  // time for one sector, retries included
  // For tests through an image (testing/libcdio_image.h): sectors (absolute addresses) the drive
  // refuses to read. A drive refuses them itself.
  std::function<bool(int32_t address)> refused;
};

// How far past the sectors asked for a read of audio through paranoia may reach on the drive.
constexpr int paranoia_read_ahead_sectors = 27;

// The system's default CD drive: the first that holds a disc with audio on it, else the first
// drive; empty when there is none. Asks each drive the kernel's view of its disc, which it answers
// without reading the disc.
std::string default_cd_drive();

}  // namespace platform::disc
