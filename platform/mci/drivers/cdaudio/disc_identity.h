#pragma once

#include <cstdint>
#include <string>

#include "platform/disc/disc_source.h"

namespace platform::mci::cdaudio {

// The CDDB-style disc id: digit-sum checksum of the track starts in seconds, playing time in
// seconds and the track count.
uint32_t disc_id(const disc::TableOfContents& toc);

// 16 uppercase hex digits: the disc id, then the leadout address in frames.
std::string disc_identity(const disc::TableOfContents& toc);

}  // namespace platform::mci::cdaudio
