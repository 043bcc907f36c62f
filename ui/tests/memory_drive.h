#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "platform/audio/audio_sink.h"
#include "platform/audio/clock.h"
#include "platform/disc/forwarding_source.h"
#include "platform/disc/memory_disc.h"
#include "platform/mci/cdaudio/cdaudio_driver.h"
#include "platform/mci/faults/fault_plan.h"
#include "platform/mci/mci.h"
#include "platform/mci/runtime_testing.h"
#include "ui/frm_cd_player.h"

namespace ui::testing {

// The real MCI runtime with its cdaudio driver on an in-memory disc and a clock-only sink under
// a test clock, with a fault plan (empty at first) between the runtime and the driver. The disc:
// track 1 audio of 60 s at 00:02:00, track 2 audio of 30 s, track 3 data of 15 s.
class MemoryDrive {
 public:
  MemoryDrive() {
    platform::mci::cdaudio::Backends backends;
    backends.clock = clock;
    backends.open_source = [disc = disc](const std::string&, platform::mci::MCIERROR&) {
      return platform::disc::forward_to(disc);
    };
    backends.open_sink = [clock = clock] { return platform::audio::make_clock_sink(clock); };
    backends.probe_interval = std::chrono::milliseconds{2};
    platform::mci::install_driver(
        "cdaudio",
        platform::mci::faults::with_faults(platform::mci::cdaudio::make_driver(backends), faults));
  }
  ~MemoryDrive() {
    platform::mci::close_all_devices();
    platform::mci::install_driver("cdaudio", nullptr);
  }
  MemoryDrive(const MemoryDrive&) = delete;
  MemoryDrive& operator=(const MemoryDrive&) = delete;

  // The production factory: the player on this process's MCI services.
  static PlayerFactory player_factory() {
    return [] { return cdaudio::MciCDPlayer::Create(mci::platform_services()); };
  }

  // A command string sent past the window, as another part of the program would.
  static std::string send(const std::string& command) {
    char reply[128] = "";
    const auto error = platform::mci::mciSendStringA(command.c_str(), reply, sizeof reply, 0);
    return error == 0 ? std::string(reply) : "error " + std::to_string(error);
  }

  // Waits, with a generous bound, for a condition that the driver's threads make true.
  template <typename Predicate>
  static bool eventually(Predicate predicate) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{5};
    while (!predicate()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  std::shared_ptr<platform::audio::TestClock> clock =
      std::make_shared<platform::audio::TestClock>();
  std::shared_ptr<platform::mci::faults::FaultPlan> faults =
      std::make_shared<platform::mci::faults::FaultPlan>();
  std::shared_ptr<platform::disc::MemoryDisc> disc = platform::disc::MemoryDisc::create(
      platform::disc::MemoryDiscDescription{}.audio(4500).audio(2250).data(1125));
};

}  // namespace ui::testing
