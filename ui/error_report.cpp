/*
 * Turns a caught exception into one line of text, writes it to the stream and, unless a box is
 * open or the text repeats the last one boxed, shows it in a message box.
 */
#include "ui/error_report.h"

#include "mci/raised_error.h"

namespace ui {

std::string ErrorReport::describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const mci::RaisedError& raised) {
    std::string text = "Error " + std::to_string(raised.number());
    if (!raised.source().empty()) text += " in " + raised.source();
    return text + ": " + raised.description();
  } catch (const std::exception& other) {
    return std::string("Error: ") + other.what();
  } catch (...) {
    return "Error: an unknown failure";
  }
}

void ErrorReport::report(std::exception_ptr error) noexcept {
  try {
    const std::string text = describe(error);
    errors_ << "cdplayer: " << text << std::endl;
    if (box_open_ || text == last_boxed_) return;
    // Set before the box opens, because events that run meanwhile can re-enter `report`. The local
    // guard clears it again even if `message_box` throws.
    box_open_ = true;
    last_boxed_ = text;
    struct Closed {
      bool& open;
      ~Closed() { open = false; }
    } closed{box_open_};
    form_.message_box(text, toolkit::mb_iconstop);
  } catch (...) {
    // Nothing is left to report with; the window goes on.
  }
}

}  // namespace ui
