#pragma once

#include <exception>
#include <ostream>
#include <string>

#include "ui/toolkit/toolkit.h"

namespace ui {

// Reports the errors that no handler of the window traps, and lets the window carry on. Each
// goes to the error stream; the first also to a modal message box with its number, source and
// description. While that box is open, more errors (from ticks that keep arriving) go to the
// stream only, so a failing device never stacks up boxes; and an error just like the last one
// boxed gets no box of its own, so a device that keeps failing does not bring one up every tick.
class ErrorReport {
 public:
  ErrorReport(toolkit::Form& form, std::ostream& errors) : form_(form), errors_(errors) {}

  // Never throws.
  void report(std::exception_ptr error) noexcept;

  // The text of an error for the box and the stream.
  static std::string describe(std::exception_ptr error);

 private:
  toolkit::Form& form_;
  std::ostream& errors_;
  bool box_open_ = false;
  std::string last_boxed_;
};

}  // namespace ui
