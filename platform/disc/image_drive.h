#pragma once

#include <memory>

#include "platform/disc/disc_source.h"

namespace platform::disc {

// The drive that disc images are played in, as the cdaudio device has it: it holds one image or
// none. Its eject takes the disc out, and the tray is shut again at once (there is nothing to
// push back in): an ejected drive is empty, not open. change_disc() puts another image in.
// Between processes it stands for the image it was made with: its lock path and product text
// stay those of `first_disc`.
std::unique_ptr<DiscSource> make_image_drive(std::unique_ptr<DiscSource> first_disc);

}  // namespace platform::disc
