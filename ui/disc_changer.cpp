#include "ui/disc_changer.h"

#include <cstdint>
#include <string>
#include <utility>

#include "mci/mci_device.h"
#include "ui/error_report.h"

namespace ui {

DiscChanger::DiscChanger(toolkit::Form& form, std::shared_ptr<mci::MciServices> services,
                         std::shared_ptr<FailureReasons> reasons)
    : form_(form), services_(std::move(services)), reasons_(std::move(reasons)) {}

std::string DiscChanger::quoted(const std::string& path) {
  std::string text = "\"";
  for (const char c : path) {
    text += c;
    if (c == '"') text += '"';
  }
  return text + "\"";
}

namespace {

// Sends a command string as it is: a file name is bytes of the file system, which the channel's
// Latin-1 conversion of UTF-8 text would change. 0 or the MCI error.
mci::MCIERROR send(mci::MciServices& services, const std::string& command) {
  char reply[128] = "";
  return services.mciSendStringA(command.c_str(), reply, sizeof reply, 0);
}

}  // namespace

bool DiscChanger::insert(const std::string& path) {
  FailureReasons::Command command(reasons_.get());
  // An alias of each insert's own: one may start while another waits in a message box.
  const std::string alias = "disc_changer_" + std::to_string(++inserts_);
  mci::MCIERROR error = send(*services_, "open cdaudio alias " + alias + " shareable");
  const bool opened = error == 0;
  if (opened) error = send(*services_, "load " + alias + " " + quoted(path));
  if (error != 0) {
    const std::string reason = command.take();
    if (opened) send(*services_, "close " + alias);
    form_.message_box(
        failure_text(mci::MCIDevice(services_).ErrorDescription(static_cast<std::int32_t>(error))),
        failure_box_style, std::nullopt, reason);
    return false;
  }
  // The window's own eject, as its user would press it, when a disc is in (the button is off
  // without one): its refresh sees the disc go. Then the door closes over the image, and a later
  // refresh sees it come.
  if (toolkit::Button& eject = form_.button(toolkit::ButtonName::cmdEject); eject.enabled())
    eject.click();
  send(*services_, "set " + alias + " door closed");
  send(*services_, "close " + alias);
  return true;
}

}  // namespace ui
