#include "ui/disc_changer.h"

#include <string>
#include <utility>

#include "mci/mci_device.h"
#include "mci/raised_error.h"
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

bool DiscChanger::insert(const std::string& path) {
  FailureReasons::Command command(reasons_.get());
  mci::MCIDevice device(services_);
  // An alias of each insert's own: one may start while another waits in a message box.
  device.Attach("disc_changer_" + std::to_string(++inserts_));
  struct Closer {
    mci::MCIDevice& device;
    bool open = false;
    void close() noexcept {
      if (!std::exchange(open, false)) return;
      try {
        device.SendCommand("close <ID>");
      } catch (...) {
        // The device's own session goes with the process; nothing is left to undo.
      }
    }
    ~Closer() { close(); }
  } closer{device};
  try {
    device.SendCommand("open cdaudio alias <ID> shareable");
    closer.open = true;
    device.SendCommand("load <ID> " + quoted(path));
  } catch (const mci::RaisedError& error) {
    const std::string reason = command.take();
    closer.close();
    form_.message_box(failure_text(error.description()), failure_box_style, std::nullopt, reason);
    return false;
  }
  // The window's eject, as its user would press it: the disc in goes out and the image goes in
  // as the tray shuts. With no disc in (the button is then off) the door closes over the image.
  if (toolkit::Button& eject = form_.button(toolkit::ButtonName::cmdEject); eject.enabled()) {
    closer.close();
    eject.click();
  } else {
    device.SendCommand("set <ID> door closed");
  }
  return true;
}

}  // namespace ui
