#pragma once

#include <string_view>

#include "platform/mci/mci.h"

namespace platform::mci {

// With MCI_TRACE naming a file, appends `command -> result "reply"` to it. A file that cannot be
// opened is skipped without a word: tracing never breaks a command.
void trace_command(const char* command, MCIERROR result, std::string_view reply);

}  // namespace platform::mci
