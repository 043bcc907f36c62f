#pragma once

#include <memory>
#include <vector>

#include "platform/audio/audio_sink.h"
#include "platform/mci/drivers/cdaudio/drive.h"

namespace platform::mci::cdaudio {

// Feeds a sink from the drive's audio sectors, taking the source's lock for each run of reads.
// The frames in SourceAccess::deemphasised are de-emphasised on their way; all others are given
// bit for bit as read. The filter goes on from one read to the next as long as each read starts
// where the one before it ended within such a range; a read that starts anywhere else (a seek, a
// new play, a range entered anew) starts it afresh, as if silence came before.
std::shared_ptr<audio::PcmSource> make_disc_pcm(std::shared_ptr<SourceAccess> access);

// The frames of the tracks of `toc` flagged with pre-emphasis, those of adjacent flagged tracks
// joined into one range (their audio runs on without a break).
std::vector<FrameRange> pre_emphasis_frames(const disc::TableOfContents& toc);

// Whether MCI_CDAUDIO_DEEMPHASIS leaves de-emphasis on: "off" turns it off; unset, empty and "on"
// leave it on. Any other value leaves it on, with one report of the value (diagnostics.h).
bool deemphasis_configured();

}  // namespace platform::mci::cdaudio
