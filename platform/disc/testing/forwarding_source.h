#pragma once

#include <memory>

#include "platform/disc/disc_source.h"

namespace platform::disc {

// A DiscSource that passes every call on to `target`. The cdaudio driver owns the source it is
// given; with this a test hands it a source and keeps its own handle on the disc behind it.
std::unique_ptr<DiscSource> forward_to(std::shared_ptr<DiscSource> target);

}  // namespace platform::disc
