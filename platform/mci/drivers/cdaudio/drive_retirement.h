#pragma once

#include <chrono>
#include <memory>

#include "platform/mci/drivers/cdaudio/drive.h"

namespace platform::mci::cdaudio {

// Ends a drive that no session holds any more. It is shut down at once (play stopped, what is
// pending aborted); its worker and sound output are then waited for on a thread of their own, the
// caller waiting at most `wait`. A worker inside a slow call to a real drive (spinning up,
// retrying a sector) would otherwise hold whoever closed the drive for seconds.
void retire_drive(std::unique_ptr<Drive> drive, std::chrono::milliseconds wait);

}  // namespace platform::mci::cdaudio
