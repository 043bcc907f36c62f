#pragma once

#include "platform/disc/testing/memory_disc.h"

namespace bench {

// The disc the benchmarks play on a memory drive (platform/mci/testing/memory_drive.h), so that
// they measure the runtime and the driver, not a disc: three audio tracks of 20, 30 and 25 s.
inline platform::disc::MemoryDiscDescription three_audio_tracks() {
  return platform::disc::MemoryDiscDescription{}.audio(20 * 75).audio(30 * 75).audio(25 * 75);
}

}  // namespace bench
