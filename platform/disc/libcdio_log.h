#pragma once

#include <string>

namespace platform::disc {

/// Routes libcdio's log away from stderr, once per process. Warnings and errors are kept, per
/// thread, for the next error message.
void quiet_libcdio_log();

/// The warnings and errors libcdio logged on this thread since the last call, then forgets them.
std::string take_libcdio_message();

}  // namespace platform::disc
