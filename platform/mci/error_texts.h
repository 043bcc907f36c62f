#pragma once

#include <string_view>

#include "platform/mci/mci.h"

namespace platform::mci {

// Our description of an MCI error code (0 included: "no error"); empty for a code we do not
// define. Every text is shorter than 128 characters.
std::string_view error_text(MCIERROR error);

}  // namespace platform::mci
