#pragma once

// The player's command line: at most one drive or disc image, --help, --version and --offline, and
// Qt's own
// options, which are handed on to Qt. It is read before Qt is started, so that a bad argument is
// reported without connecting to a display.

#include <optional>
#include <string>
#include <vector>

namespace app {

struct CommandLine {
  // Set when the program ends at once: the text goes to standard output when the status is 0
  // (--help, --version), else to standard error.
  std::optional<int> exit_status;
  std::string message;

  // The drive or image to play, as an absolute path; empty: the configured one.
  std::string drive;
  // --offline: titles are not looked up online, whatever the configuration says.
  bool offline = false;
  // The program's name followed by Qt's own options and their values, in their order.
  std::vector<std::string> qt_arguments;
};

inline constexpr int usage_error_status = 2;

CommandLine parse_command_line(const std::vector<std::string>& arguments);

}  // namespace app
