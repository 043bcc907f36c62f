/*
 * Installs one process-wide libcdio log handler that appends warnings and errors to a per-thread
 * string until that thread takes it, so text left untaken turns up in a later message.
 */
#include "platform/disc/libcdio/libcdio_private.h"

#include <cdio/logging.h>

#include <mutex>

namespace platform::disc {
namespace {

thread_local std::string last_message;

void keep_message(cdio_log_level_t level, const char message[]) {
  if (level < CDIO_LOG_WARN || message == nullptr) return;
  std::string text = message;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty()) return;
  // Messages pile up in order: "a\n" and then "b" are kept as "a; b".
  if (!last_message.empty()) last_message += "; ";
  last_message += text;
}

}  // namespace

void quiet_libcdio_log() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(keep_message); });
}

std::string take_libcdio_message() {
  std::string message;
  message.swap(last_message);
  return message;
}

}  // namespace platform::disc
