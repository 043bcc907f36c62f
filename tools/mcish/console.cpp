/*
 * Handles one line at a time: it trims the line, skips blanks and comments, runs a built-in for a
 * leading ':' and passes the rest to mciSendStringA. Replies and command errors go to one stream,
 * completion notices and built-in errors to the other. The window callback writes to the second
 * stream too, so writes there hold notices_mutex_. Failures only set flags, which exit_status
 * turns into one number.
 */
#include "tools/mcish/console.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

#include "platform/mci/mci.h"

namespace tools::mcish {
namespace {

constexpr uint32_t mm_mcinotify = 0x3B9;
// Larger than any MCI reply, so the console never meets the overflow error itself.
constexpr std::size_t reply_buffer_size = 1024;

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Matches whole values, not bits: 3 gives "unknown".
const char* reason_word(uintptr_t reason) {
  switch (reason) {
    case 1:
      return "successful";
    case 2:
      return "superseded";
    case 4:
      return "aborted";
    case 8:
      return "failure";
    default:
      return "unknown";
  }
}

}  // namespace

Console::Console(std::ostream& out, std::ostream& notices) : out_(out), notices_(notices) {
  // The callback captures this, so the destructor unregisters the window while the members it uses
  // still exist.
  window_ =
      platform::win32::register_window([this](uint32_t message, uintptr_t wparam, intptr_t lparam) {
        if (message != mm_mcinotify) return;
        std::lock_guard lock(notices_mutex_);
        notices_ << "notify " << lparam << ": " << reason_word(wparam) << std::endl;
      });
}

Console::~Console() { platform::win32::unregister_window(window_); }

void Console::run_line(std::string_view line) {
  // Checked before the comment test, so even a '#' line with a NUL counts as a failure.
  if (line.find('\0') != std::string_view::npos) {
    failed_ = true;
    write_line("error: the line holds a NUL byte; nothing of it was sent");
    return;
  }
  line = trim(line);
  if (line.empty() || line.front() == '#') return;
  if (line.front() == ':') {
    run_builtin(line);
  } else {
    send(line);
  }
}

void Console::send(std::string_view command) {
  // A string_view need not end in a NUL; the copy supplies the one that the C call needs.
  const std::string text(command);
  char reply[reply_buffer_size] = {};
  const auto error = platform::mci::mciSendStringA(text.c_str(), reply, sizeof reply, window_);
  if (error == 0) {
    write_line(reply);
    return;
  }
  failed_ = true;
  char description[reply_buffer_size] = {};
  if (!platform::mci::mciGetErrorStringA(error, description, sizeof description)) {
    std::snprintf(description, sizeof description, "unknown error");
  }
  write_line("error " + std::to_string(error) + ": " + description);
}

void Console::write_line(std::string_view text) {
  // The flush in endl makes a full disk or closed pipe show in the stream state right here, and
  // lets a reader see each reply at once.
  out_ << text << std::endl;
  if (!out_) output_failed_ = true;
}

void Console::run_builtin(std::string_view line) {
  constexpr std::string_view sleep_word = ":sleep";
  // A negative value stands for all bad input: ":sleep", ":sleep 5x", ":sleep -3" and other words
  // all end in the usage error below.
  long long milliseconds = -1;
  if (line.substr(0, sleep_word.size()) == sleep_word) {
    const auto argument = trim(line.substr(sleep_word.size()));
    const auto [end, status] =
        std::from_chars(argument.data(), argument.data() + argument.size(), milliseconds);
    if (status != std::errc() || end != argument.data() + argument.size() || argument.empty()) {
      milliseconds = -1;
    }
  }
  if (milliseconds < 0) {
    usage_error_ = true;
    std::lock_guard lock(notices_mutex_);
    notices_ << "mcish: unknown built-in '" << line << "' (known: :sleep MS)" << std::endl;
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int Console::exit_status() const {
  // A usage error outranks a failed command: with both, the status is 2.
  if (usage_error_) return 2;
  return failed_ || output_failed_ ? 1 : 0;
}

}  // namespace tools::mcish
