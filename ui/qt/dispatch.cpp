/*
 * Deals with an exception caught by raise(): the error handler takes it if set, otherwise its
 * message goes to stderr and the program terminates.
 */
#include "ui/qt/dispatch.h"

#include <cstdio>
#include <exception>

namespace ui::qt {

void Dispatcher::failed(std::exception_ptr error) {
  if (error_) return error_(std::move(error));
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unhandled error in an event handler: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "unhandled error in an event handler\n");
  }
  std::terminate();
}

}  // namespace ui::qt
