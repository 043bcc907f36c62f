// The player: one window over the cdaudio device. It reads no command line and no
// configuration, and hands none to Qt either (which would act on options like -style).

#include <memory>

#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "ui/frm_cd_player.h"
#include "ui/mpris/service.h"
#include "ui/qt/application.h"

int main(int, char** argv) {
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  ui::qt::Application application(qt_argc, qt_argv);
  std::unique_ptr<ui::toolkit::Form> form = application.create_form();
  {
    ui::frmCDPlayer window(*form,
                           [] { return cdaudio::MciCDPlayer::Create(mci::platform_services()); });
    // Media keys and desktop widgets reach the window through the session bus, when there is one.
    const std::unique_ptr<ui::mpris::Service> media_player =
        ui::mpris::Service::start(*form, window);
    form->run();
    // Leaving this scope drops the player, which stops the disc and closes the device.
  }
  return 0;
}
