#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/disc/disc_source.h"
#include "platform/disc/libcdio/libcdio_source.h"

namespace platform::disc {

// Opens a disc image through libcdio's parsers, for tests that hold our readers against libcdio
// and of the paranoia path: libcdio's parsers are not safe on hostile images, so only an image
// our own reader takes reaches them. With `paranoia` set, audio is read through the same
// paranoia reads as a drive's, within those limits.
std::unique_ptr<DiscSource> open_cdio_image(const std::string& path, std::string& error,
                                            std::optional<ParanoiaLimits> paranoia = {});

}  // namespace platform::disc
