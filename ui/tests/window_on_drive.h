#pragma once

#include <memory>
#include <sstream>

#include "cdaudio/mci_cd_player.h"
#include "ui/frm_cd_player.h"
#include "ui/tests/memory_runtime.h"
#include "ui/toolkit/testing/fake_form.h"

namespace ui::testing {

// The window on the recording toolkit over the real runtime and a memory drive; not yet loaded.
struct WindowOnDrive {
  bool tick() { return form.tick(toolkit::TimerName::tmrUpdate); }
  cdaudio::MciCDPlayer& player() { return *window->state().Player; }

  MemoryDrive drive = window_drive();
  toolkit::testing::FakeForm form;
  std::ostringstream errors;
  std::unique_ptr<frmCDPlayer> window =
      std::make_unique<frmCDPlayer>(form, player_factory(), errors);
};

}  // namespace ui::testing
