#pragma once

#include <cstdint>
#include <exception>
#include <ostream>
#include <string>
#include <string_view>

#include "mci/raised_error.h"
#include "ui/toolkit/toolkit.h"

namespace ui {

// The box of a failure that the window names for the user, a failed start's: the text
// failure_text() gives, the stop icon, brought to the foreground, only an OK button.
inline constexpr std::uint32_t failure_box_style = toolkit::mb_iconstop | toolkit::mb_setforeground;
// "Unexpected error: " followed directly by the error's description.
std::string failure_text(std::string_view description);

// Reports the errors that no handler of the window traps, and lets the window carry on. Each
// goes to the error stream; the first also to a modal message box with its number, source and
// description. While that box is open, more errors (from ticks that keep arriving) go to the
// stream only, so a failing device never stacks up boxes; and an error just like the last one
// boxed gets no box of its own, so a device that keeps failing does not bring one up every tick.
//
// Failed plays are reported here too, in the box of a failed start, and share its rule that
// boxes never stack up.
class ErrorReport {
 public:
  ErrorReport(toolkit::Form& form, std::ostream& errors) : form_(form), errors_(errors) {}

  // Never throws.
  void report(std::exception_ptr error) noexcept;

  // A play that failed, when asked or later in the background: the error goes to the stream as
  // report() writes it, and to the failure box, with `reason`, the driver's words for it, as the
  // box's detail (none when empty). Only while another box of this report is open does it go to
  // the stream alone: each failed play is a failure of its own, not a tick's repeat. Once boxed,
  // it counts as the last error boxed, so ticks that raise it again bring up no box. Never throws.
  void report_failed_play(const mci::RaisedError& error, std::string_view reason) noexcept;

  // The text of an error for the box and the stream.
  static std::string describe(std::exception_ptr error);

 private:
  // Shows a box unless one of this report's is open; false when it did not.
  bool show_box(const std::string& text, std::uint32_t style, std::string_view detail);

  toolkit::Form& form_;
  std::ostream& errors_;
  bool box_open_ = false;
  std::string last_boxed_;
};

}  // namespace ui
