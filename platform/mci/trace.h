#pragma once

#include <string_view>

#include "platform/mci/mci.h"

namespace platform::mci {

// With MCI_TRACE naming a file, appends `command -> result "reply"` to it, followed by
// ` because "reasons"` when the driver reported why the command failed (diagnostics.h). The line
// stays one line: line breaks in a reason become blanks. The file is opened without waiting; one
// that cannot be opened, or is no regular file (a FIFO, a device), is skipped with one report to
// the diagnostics sink: tracing never holds up or breaks a command.
void trace_command(const char* command, MCIERROR result, std::string_view reply,
                   std::string_view reasons) noexcept;

}  // namespace platform::mci
