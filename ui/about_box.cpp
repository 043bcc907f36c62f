#include "ui/about_box.h"

namespace ui {

std::string_view about_text() {
  return "CD Player for Linux\r\n"
         "\r\n"
         "Plays audio CDs and disc images from the drive's own digital audio.\r\n"
         "The display follows the disc twice a second; hold << or >> to move through it.\r\n"
         "\r\n"
         "Esc stops the disc.";
}

}  // namespace ui
