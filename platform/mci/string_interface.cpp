#include <cstring>
#include <string>

#include "platform/mci/c_boundary.h"
#include "platform/mci/command_parser.h"
#include "platform/mci/driver/diagnostics.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/mci.h"
#include "platform/mci/runtime.h"
#include "platform/mci/trace.h"

namespace platform::mci {

namespace {

// Parses and runs the command; `text` is the reply, empty when the command failed.
MCIERROR run_command(const char* command, HWND callback, std::string& text) noexcept {
  const MCIERROR error = without_exceptions([&] {
    Request request;
    MCIERROR parsed =
        command != nullptr ? parse_command_string(command, request) : MCIERR_MISSING_COMMAND_STRING;
    if (parsed != 0) return parsed;
    Outcome outcome = run_request(request, callback);
    if (outcome.error == 0) text = std::move(outcome.text);
    return outcome.error;
  });
  if (error != 0) text.clear();
  return error;
}

}  // namespace

MCIERROR mciSendStringA(const char* command, char* reply, UINT reply_size, HWND callback) {
  ReportedReasons reasons;
  std::string text;
  MCIERROR error = run_command(command, callback, text);
  // A reply that does not fit leaves the empty text, not a cut one that could be mistaken for
  // the whole reply. The command has run all the same.
  if (reply != nullptr) {
    if (text.size() >= reply_size) {
      if (!text.empty()) error = MCIERR_PARAM_OVERFLOW;
      text.clear();
    }
    if (reply_size > 0) std::memcpy(reply, text.c_str(), text.size() + 1);
  }
  trace_command(command, error, text, reasons.take());
  return error;
}

}  // namespace platform::mci
