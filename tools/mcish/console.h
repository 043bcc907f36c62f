#pragma once

#include <iosfwd>
#include <mutex>
#include <string_view>

#include "platform/win32/win32.h"

namespace tools::mcish {

// The MCI command console: one command string a line, one reply line a command.
// Output contract (scripts rely on it): the reply, an empty line for an empty reply, or
// "error N: DESCRIPTION". Empty lines and lines starting with '#' are skipped; ":sleep MS" waits.
// A line holding a NUL byte is not sent at all (the command string would end at the NUL and run
// only its beginning): it answers "error: ..." and counts as a failure.
class Console {
 public:
  // Completion notices of commands sent with "notify" go to `notices`, one line each.
  Console(std::ostream& out, std::ostream& notices);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void run_line(std::string_view line);

  // 0 when every command succeeded, 1 when any failed or a reply could not be written, 2 when
  // any line was a usage error.
  int exit_status() const;
  // True once a reply or error line could not be written.
  bool output_failed() const { return output_failed_; }

 private:
  void send(std::string_view command);
  void run_builtin(std::string_view line);
  void write_line(std::string_view text);

  std::ostream& out_;
  std::ostream& notices_;
  std::mutex notices_mutex_;
  platform::win32::HWND window_ = 0;
  bool failed_ = false;
  bool usage_error_ = false;
  bool output_failed_ = false;
};

}  // namespace tools::mcish
