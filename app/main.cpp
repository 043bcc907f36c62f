// The player: one window over the cdaudio device. It reads no command line and no
// configuration; Qt gets argc and argv only because it wants them.

#include <memory>

#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "ui/frm_cd_player.h"
#include "ui/qt/application.h"

int main(int argc, char** argv) {
  ui::qt::Application application(argc, argv);
  std::unique_ptr<ui::toolkit::Form> form = application.create_form();
  {
    ui::frmCDPlayer window(*form,
                           [] { return cdaudio::MciCDPlayer::Create(mci::platform_services()); });
    form->run();
    // Leaving this scope drops the player, which stops the disc and closes the device.
  }
  return 0;
}
