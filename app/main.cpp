// The player: one window over the cdaudio device. Its command line names the drive or disc image
// to play; Qt gets only its own options from it.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/driver_diagnostics.h"
#include "app/hand_over.h"
#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "ui/disc_changer.h"
#include "ui/failure_reasons.h"
#include "ui/frm_cd_player.h"
#include "ui/mpris/service.h"
#include "ui/online/online_settings.h"
#include "ui/online/online_titles.h"
#include "ui/qt/application.h"

namespace {

constexpr std::array<int, 3> closing_signals = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe on which a signal handler tells the event loop of the signal.
int signal_pipe_write = -1;

void note_signal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a note that has not been read yet: nothing is lost.
  (void)!::write(signal_pipe_write, &byte, 1);
  errno = saved;
}

// How long a dismissed message box is given to return to the handler that showed it.
constexpr int dismissed_box_wait_ms = 50;

// SIGTERM, SIGINT and SIGHUP close the window as its close box does, so that the device is
// stopped and closed as after any other close. The handler only writes to a pipe; the event loop
// reads it and closes the window on its own thread.
//
// A message box the window waits on (an error, the about box) runs an event loop of its own, in
// the middle of a handler: it is dismissed first, as its user would, and the window is closed
// once that handler has gone on, never under it.
class ClosingSignals {
 public:
  explicit ClosingSignals(ui::toolkit::Form& form) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    read_end_ = ends[0];
    signal_pipe_write = ends[1];
    notifier_ = std::make_unique<QSocketNotifier>(read_end_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, &form] {
      char bytes[64];
      while (::read(read_end_, bytes, sizeof bytes) > 0) {
      }
      close_window(form);
    });
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : closing_signals) ::sigaction(number, &action, nullptr);
  }
  ~ClosingSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : closing_signals) ::sigaction(number, &action, nullptr);
    notifier_.reset();
    if (read_end_ >= 0) ::close(read_end_);
    if (signal_pipe_write >= 0) ::close(signal_pipe_write);
    signal_pipe_write = -1;
  }
  ClosingSignals(const ClosingSignals&) = delete;
  ClosingSignals& operator=(const ClosingSignals&) = delete;

 private:
  void close_window(ui::toolkit::Form& form) {
    if (QWidget* box = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(box)) {
        dialog->reject();
      } else {
        box->close();
      }
      QTimer::singleShot(dismissed_box_wait_ms, notifier_.get(),
                         [this, &form] { close_window(form); });
      return;
    }
    if (!form.unloaded()) form.close();
  }

  int read_end_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// Images dropped on the window, and those the bus opens (a second `cdplayer FILE` among them) when
// the player plays images, go into the drive; the window comes to the front first, for the box of
// an image the device refuses.
void take_dropped_and_opened_images(ui::toolkit::Form& form, ui::DiscChanger& changer,
                                    ui::mpris::Service* media_player) {
  form.on_drop(
      [&changer](const std::vector<std::string>& paths) { changer.insert(paths.front()); });
  const char* drive = std::getenv("MCI_CDAUDIO_DEVICE");
  if (media_player == nullptr || drive == nullptr || !app::is_disc_image(drive)) return;
  media_player->on_open_file([&form, &changer](const std::string& path) {
    form.raise();
    return changer.insert(path);
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Read before Qt starts, so that a bad command line is reported without a display.
  const app::CommandLine command_line =
      app::parse_command_line(std::vector<std::string>(argv, argv + argc));
  if (command_line.exit_status) {
    std::fputs(command_line.message.c_str(), *command_line.exit_status == 0 ? stdout : stderr);
    return *command_line.exit_status;
  }
  // The drive is named in the environment the device reads at each open, so that the one way of
  // choosing it serves the window, the devices it opens again and the processes it starts.
  if (!command_line.drive.empty() &&
      ::setenv("MCI_CDAUDIO_DEVICE", command_line.drive.c_str(), 1) != 0) {
    std::perror("cdplayer: MCI_CDAUDIO_DEVICE");
    return 1;
  }
  std::vector<std::string> qt_arguments = command_line.qt_arguments;
  std::vector<char*> qt_argv;
  for (std::string& argument : qt_arguments) qt_argv.push_back(argument.data());
  qt_argv.push_back(nullptr);
  int qt_argc = static_cast<int>(qt_arguments.size());
  ui::qt::Application application(qt_argc, qt_argv.data());
  if (app::hand_over_to_running_player(command_line.drive)) return 0;
  std::unique_ptr<ui::toolkit::Form> form = application.create_form();
  // Made here, on the window's thread, which is how it tells the window's commands from the
  // driver's own threads.
  const auto failure_reasons = std::make_shared<ui::FailureReasons>();
  const app::DriverDiagnostics diagnostics(failure_reasons);
  // Titles for discs without CD-Text: the user's store, the cache and, unless turned off, the
  // online disc database, asked on this thread's event loop.
  const auto titles =
      std::make_shared<ui::online::OnlineTitles>(ui::online::settings_from_environment(
          command_line.offline, ui::online::user_agent(CDPLAYER_VERSION, CDPLAYER_HOMEPAGE_URL)));
  {
    ui::frmCDPlayer window(*form,
                           [] { return cdaudio::MciCDPlayer::Create(mci::platform_services()); });
    window.show_disc_titles(titles);
    window.hear_failure_reasons(failure_reasons, mci::platform_services());
    // Media keys and desktop widgets reach the window through the session bus, when there is one.
    const std::unique_ptr<ui::mpris::Service> media_player =
        ui::mpris::Service::start(*form, window);
    ui::DiscChanger changer(*form, mci::platform_services(), failure_reasons);
    take_dropped_and_opened_images(*form, changer, media_player.get());
    const ClosingSignals closing(*form);
    form->run();
    // Leaving this scope drops the player, which stops the disc and closes the device.
  }
  return 0;
}
