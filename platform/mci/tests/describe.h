#pragma once

#include <string>

#include "platform/mci/driver/driver.h"
#include "platform/mci/request.h"

namespace platform::mci::testing {

// A short text of what a command asks for, naming only what differs from the defaults, e.g.
// "status item=position track=3" or "play from=00:02:00 to=#3" (a # marks a packed number).
std::string describe(const DriverCommand& command);
std::string describe(const Request& request);

}  // namespace platform::mci::testing
