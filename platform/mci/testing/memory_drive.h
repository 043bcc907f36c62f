#pragma once

#include <chrono>
#include <memory>

#include "platform/audio/testing/test_clock.h"
#include "platform/disc/testing/memory_disc.h"
#include "platform/mci/drivers/cdaudio/cdaudio_driver.h"
#include "platform/mci/faults/fault_plan.h"

namespace platform::mci::testing {

// While it lives, "cdaudio" in this process's MCI runtime is the real cdaudio driver on an
// in-memory disc, with a clock-only sink under a test clock; with a fault plan, the plan stands
// between the runtime and the driver. Open devices are closed when it is made and when it goes,
// which brings back the built-in driver.
class MemoryDrive {
 public:
  // `probe_interval`: how often the driver looks at the drive. Tests make it short so that
  // completions arrive soon after the test clock passes an end.
  explicit MemoryDrive(
      const disc::MemoryDiscDescription& description,
      std::shared_ptr<faults::FaultPlan> faults = nullptr,
      std::chrono::milliseconds probe_interval = cdaudio::default_probe_interval_ms);
  ~MemoryDrive();
  MemoryDrive(const MemoryDrive&) = delete;
  MemoryDrive& operator=(const MemoryDrive&) = delete;

  const std::shared_ptr<audio::TestClock>& clock() const { return clock_; }
  const std::shared_ptr<disc::MemoryDisc>& disc() const { return disc_; }
  // Null when the drive was made without one.
  const std::shared_ptr<faults::FaultPlan>& faults() const { return faults_; }

 private:
  std::shared_ptr<audio::TestClock> clock_ = std::make_shared<audio::TestClock>();
  std::shared_ptr<disc::MemoryDisc> disc_;
  std::shared_ptr<faults::FaultPlan> faults_;
};

}  // namespace platform::mci::testing
