#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "platform/disc/testing/memory_disc.h"
#include "platform/mci/faults/fault_plan.h"
#include "platform/mci/mci.h"
#include "platform/mci/testing/memory_drive.h"
#include "testing/support/eventually.h"
#include "ui/frm_cd_player.h"

namespace ui::testing {

using platform::mci::testing::MemoryDrive;

// The drive the window's tests play, with a fault plan (empty at first) between the runtime and
// the driver. The disc: track 1 audio of 60 s at 00:02:00, track 2 audio of 30 s, track 3 data of
// 15 s.
inline MemoryDrive window_drive() {
  return MemoryDrive(platform::disc::MemoryDiscDescription{}.audio(4500).audio(2250).data(1125),
                     std::make_shared<platform::mci::faults::FaultPlan>(),
                     std::chrono::milliseconds{2});
}

// The production factory: the player on this process's MCI services.
inline PlayerFactory player_factory() {
  return [] { return cdaudio::MciCDPlayer::Create(mci::platform_services()); };
}

// A command string sent past the window, as another part of the program would.
inline std::string send_command(const std::string& command) {
  char reply[128] = "";
  const auto error = platform::mci::mciSendStringA(command.c_str(), reply, sizeof reply, 0);
  return error == 0 ? std::string(reply) : "error " + std::to_string(error);
}

// Waits, with a generous bound, for a condition that the driver's threads make true.
template <typename Predicate>
bool eventually(Predicate predicate) {
  return support::eventually(predicate, std::chrono::seconds{5}, support::no_pause);
}

}  // namespace ui::testing
