#pragma once

#include <string_view>

#include "platform/mci/mci.h"
#include "platform/mci/request.h"

namespace platform::mci {

// Parses a command string with the command table into `request`. Returns 0 or the MCI error of
// the first fault found (the device is not looked up here).
MCIERROR parse_command_string(std::string_view command, Request& request);

}  // namespace platform::mci
