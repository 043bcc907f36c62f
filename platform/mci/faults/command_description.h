#pragma once

#include <string>

#include "platform/mci/driver/driver.h"

namespace platform::mci::faults {

// A short text of what a command asks of a driver, naming only what differs from the defaults,
// e.g. "status item=position track=3", "set format=milliseconds" or "play from=00:02:00 to=#3"
// (a # marks a packed number). Fault rules match on its beginning.
std::string describe(const DriverCommand& command);

}  // namespace platform::mci::faults
