#pragma once

#include <memory>
#include <string>

#include "platform/disc/disc_source.h"

namespace platform::disc {

/// Opens a CD drive (a device node such as /dev/sr0) or a disc image (CUE/BIN, TOC, NRG) through
/// libcdio. An image sits in a simulated drive whose tray opens and closes in memory. On failure
/// returns null with a message in `error`. libcdio's own log messages never reach the console.
std::unique_ptr<DiscSource> open_libcdio_source(const std::string& path, std::string& error);

/// The system's default CD drive, empty when there is none.
std::string default_cd_drive();

}  // namespace platform::disc
