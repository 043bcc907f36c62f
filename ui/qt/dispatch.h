#pragma once

#include <utility>

#include "ui/toolkit/toolkit.h"

namespace ui::qt {

// Raises the window logic's event handlers. No exception may unwind through Qt's event loop, so
// one that escapes a handler goes to the error handler, or ends the program when there is none.
class Dispatcher {
 public:
  void set_error_handler(toolkit::ErrorHandler handler) { error_ = std::move(handler); }

  template <typename Function, typename... Args>
  void raise(const Function& handler, Args&&... args) {
    if (!handler) return;
    try {
      handler(std::forward<Args>(args)...);
    } catch (...) {
      failed(std::current_exception());
    }
  }

 private:
  void failed(std::exception_ptr error);
  toolkit::ErrorHandler error_;
};

}  // namespace ui::qt
