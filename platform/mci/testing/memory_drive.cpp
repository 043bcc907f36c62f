/*
 * Builds a cdaudio driver whose clock, disc and sink come from shared pointers, which the backends
 * copy, and installs it, behind the fault plan if there is one, under "cdaudio".
 */
#include "platform/mci/testing/memory_drive.h"

#include <string>
#include <utility>

#include "platform/audio/audio_sink.h"
#include "platform/disc/testing/forwarding_source.h"
#include "platform/mci/testing/runtime_testing.h"

namespace platform::mci::testing {

MemoryDrive::MemoryDrive(const disc::MemoryDiscDescription& description,
                         std::shared_ptr<faults::FaultPlan> faults,
                         std::chrono::milliseconds probe_interval)
    : disc_(disc::MemoryDisc::create(description)), faults_(std::move(faults)) {
  cdaudio::Backends backends;
  backends.clock = clock_;
  // The path is ignored: each open gets a source that forwards to the one disc that disc()
  // returns.
  backends.open_source = [target = disc_](const std::string&) { return disc::forward_to(target); };
  backends.open_sink = [clock = clock_] { return audio::make_clock_sink(clock); };
  backends.probe_interval = probe_interval;
  auto driver = cdaudio::make_driver(std::move(backends));
  // The plan is copied, not moved, so faults() still returns it.
  if (faults_) driver = faults::with_faults(std::move(driver), faults_);
  install_driver("cdaudio", std::move(driver));
}

MemoryDrive::~MemoryDrive() { install_driver("cdaudio", nullptr); }

}  // namespace platform::mci::testing
