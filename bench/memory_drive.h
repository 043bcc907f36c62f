#pragma once

#include <memory>
#include <string>

#include "platform/audio/audio_sink.h"
#include "platform/audio/clock.h"
#include "platform/disc/forwarding_source.h"
#include "platform/disc/memory_disc.h"
#include "platform/mci/cdaudio/cdaudio_driver.h"
#include "platform/mci/runtime_testing.h"

namespace bench {

// While it lives, "cdaudio" is a three-track in-memory disc under a test clock, so a benchmark
// measures the runtime and the driver, not a disc.
class MemoryDrive {
 public:
  MemoryDrive() {
    auto disc = platform::disc::MemoryDisc::create(
        platform::disc::MemoryDiscDescription{}.audio(20 * 75).audio(30 * 75).audio(25 * 75));
    platform::mci::cdaudio::Backends backends;
    backends.clock = clock_;
    backends.open_source = [disc](const std::string&, platform::mci::MCIERROR&) {
      return platform::disc::forward_to(disc);
    };
    backends.open_sink = [clock = clock_] { return platform::audio::make_clock_sink(clock); };
    platform::mci::install_driver("cdaudio", platform::mci::cdaudio::make_driver(backends));
  }
  ~MemoryDrive() { platform::mci::install_driver("cdaudio", nullptr); }
  MemoryDrive(const MemoryDrive&) = delete;
  MemoryDrive& operator=(const MemoryDrive&) = delete;

 private:
  std::shared_ptr<platform::audio::TestClock> clock_ =
      std::make_shared<platform::audio::TestClock>();
};

}  // namespace bench
