#pragma once

#include <new>

#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/mci.h"

namespace platform::mci {

// The MCI functions are a C interface: an exception thrown below one of them (by a driver, the
// file system, an allocation) is the command's failure, never the caller's.
template <typename Body>
MCIERROR without_exceptions(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return MCIERR_OUT_OF_MEMORY;
  } catch (...) {
    return MCIERR_INTERNAL;
  }
}

}  // namespace platform::mci
