#include "ui/about_box.h"

namespace ui {

std::string_view about_text() {
  // Each line short enough that a message box never wraps it, even on a small screen.
  return "CD Player for Linux\r\n"
         "\r\n"
         "Plays audio CDs and disc images, read digitally.\r\n"
         "Hold << or >> to move through the disc.\r\n"
         "\r\n"
         "Esc stops the disc.";
}

}  // namespace ui
