#pragma once

#include <memory>
#include <string>

#include "mci/mci_services.h"
#include "ui/failure_reasons.h"
#include "ui/toolkit/toolkit.h"

namespace ui {

// Puts a disc image into the window's drive while the window runs, as a user changes discs: the
// image is laid on the drive's tray ("load", on an alias of its own on the same cdaudio device),
// then the window's own eject takes the disc in out (a click on cmdEject, when the window has it
// enabled, whose refresh sees the drive without a disc), and the door is closed over the image.
// The window's refresh thus sees the disc go and the new one come, as with a drive. An image the
// device refuses (not there, no image, broken, or a CD drive, which keeps its own tray) is told in
// the box of a failure: "Unexpected error: " and MCI's description, with the driver's reason as its
// detail; the disc in stays. Everything runs on the window's thread; the form must outlive it.
class DiscChanger {
 public:
  DiscChanger(toolkit::Form& form, std::shared_ptr<mci::MciServices> services,
              std::shared_ptr<FailureReasons> reasons = nullptr);

  // Puts the image at `path` in; false, once the box is closed, when it was refused.
  bool insert(const std::string& path);

  // `path` written as an MCI command string's argument: in double quotes, a quote doubled.
  static std::string quoted(const std::string& path);

 private:
  toolkit::Form& form_;
  std::shared_ptr<mci::MciServices> services_;
  std::shared_ptr<FailureReasons> reasons_;
  unsigned inserts_ = 0;
};

}  // namespace ui
