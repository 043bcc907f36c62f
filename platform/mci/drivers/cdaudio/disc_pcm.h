#pragma once

#include <memory>

#include "platform/audio/audio_sink.h"
#include "platform/mci/drivers/cdaudio/drive.h"

namespace platform::mci::cdaudio {

// Feeds a sink from the drive's audio sectors, taking the source's lock for each run of reads.
std::shared_ptr<audio::PcmSource> make_disc_pcm(std::shared_ptr<SourceAccess> access);

}  // namespace platform::mci::cdaudio
