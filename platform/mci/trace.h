#pragma once

#include <string_view>

#include "platform/mci/mci.h"

namespace platform::mci {

// With MCI_TRACE naming a file, appends `command -> result "reply"` to it. The file is opened
// without waiting; one that cannot be opened, or is no regular file (a FIFO, a device), is skipped
// with one line on standard error: tracing never holds up or breaks a command.
void trace_command(const char* command, MCIERROR result, std::string_view reply) noexcept;

}  // namespace platform::mci
