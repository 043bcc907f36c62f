#pragma once

#include <string>

#include "platform/mci/driver/driver.h"
#include "platform/mci/faults/command_description.h"
#include "platform/mci/request.h"

namespace platform::mci::testing {

// What a driver command asks for, e.g. "status item=position track=3"; a request adds its device
// and flags to that.
using faults::describe;
std::string describe(const Request& request);

}  // namespace platform::mci::testing
