/*
 * Answers MCI calls from scripted data and records each one as a line of text. A call is logged
 * before its answer is looked up, so refused and failing calls show in the record too. The answers
 * to mciSendStringA and mciSendCommandA are queues used up from the front, while error texts,
 * device ids, tasks, yield devices and windows are lookups that stay until changed. IsTextUnicode
 * goes on to the platform, so text detection in tests is the real one.
 */
#include "mci/testing/recording_mci_services.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/win32.h"

namespace mci::testing {
namespace {

// A null pointer is logged as null without quotes, which keeps it apart from an empty string,
// logged as a pair of quotes.
std::string quoted(const char* text) { return text ? '"' + std::string(text) + '"' : "null"; }

// Adds no terminator and clears nothing: a NUL that falls beyond `size` is lost, and bytes after a
// short text keep what the caller put there. In a buffer of 128, "done" with its NUL changes the
// first five bytes.
void copy_into(const std::string& bytes, char* buffer, UINT size) {
  if (!buffer) return;
  std::memcpy(buffer, bytes.data(), std::min<std::size_t>(bytes.size(), size));
}

}  // namespace

void RecordingMciServices::reply(std::string text, MCIERROR result) {
  replies_.push_back({Reply::Kind::text, std::move(text), result});
}

void RecordingMciServices::reply_bytes(std::string bytes, MCIERROR result) {
  replies_.push_back({Reply::Kind::bytes, std::move(bytes), result});
}

void RecordingMciServices::fail(MCIERROR result) {
  replies_.push_back({Reply::Kind::untouched, "", result});
}

// The NUL is stored as part of the bytes, so the lookup copies both kinds of entry the same way. A
// second entry for a code replaces the first.
void RecordingMciServices::error_text(MCIERROR code, std::string text) {
  error_bytes_[code] = text + '\0';
}

void RecordingMciServices::error_bytes(MCIERROR code, std::string bytes) {
  error_bytes_[code] = std::move(bytes);
}

void RecordingMciServices::device_id(std::string name, MCIDEVICEID id) {
  device_ids_[std::move(name)] = id;
}

void RecordingMciServices::creator_task(MCIDEVICEID device, HTASK task) {
  creator_tasks_[device] = task;
}

void RecordingMciServices::command_result(MCIERROR result) { command_results_.push_back(result); }

void RecordingMciServices::yield_device(MCIDEVICEID device) { yield_devices_.insert(device); }

void RecordingMciServices::open_window(HWND window) { windows_.insert(window); }

void RecordingMciServices::close_window(HWND window) { windows_.erase(window); }

std::vector<std::string> RecordingMciServices::sent_commands() const {
  std::vector<std::string> commands;
  for (const auto& s : sent_) commands.push_back(s.command);
  return commands;
}

MCIERROR RecordingMciServices::mciSendStringA(const char* command, char* reply, UINT reply_size,
                                              HWND callback) {
  calls_.push_back("mciSendStringA(" + quoted(command) + ", " + std::to_string(reply_size) + ", " +
                   std::to_string(callback) + ")");
  // A std::string cannot be built from a null pointer, so a null command is kept here as an empty
  // one; the line in calls_ still tells them apart.
  sent_.push_back({command ? command : "", reply_size, callback});
  // Stands in when the queue is empty: a text reply with no content, which writes a single NUL and
  // returns 0.
  Reply next{Reply::Kind::text, "", 0};
  if (!replies_.empty()) {
    next = std::move(replies_.front());
    replies_.pop_front();
  }
  // Kind::untouched matches neither of these two lines, so the caller's buffer stays as it was
  // filled before the call.
  if (next.kind == Reply::Kind::text) copy_into(next.content + '\0', reply, reply_size);
  if (next.kind == Reply::Kind::bytes) copy_into(next.content, reply, reply_size);
  return next.result;
}

BOOL RecordingMciServices::mciGetErrorStringA(MCIERROR error, char* text, UINT text_size) {
  calls_.push_back("mciGetErrorStringA(" + std::to_string(error) + ", " +
                   std::to_string(text_size) + ")");
  auto found = error_bytes_.find(error);
  if (found == error_bytes_.end()) return 0;
  copy_into(found->second, text, text_size);
  return 1;
}

MCIDEVICEID RecordingMciServices::mciGetDeviceIDA(const char* device) {
  calls_.push_back("mciGetDeviceIDA(" + quoted(device) + ")");
  auto found = device_ids_.find(device ? device : "");
  return found == device_ids_.end() ? 0 : found->second;
}

HTASK RecordingMciServices::mciGetCreatorTask(MCIDEVICEID device) {
  calls_.push_back("mciGetCreatorTask(" + std::to_string(device) + ")");
  auto found = creator_tasks_.find(device);
  return found == creator_tasks_.end() ? 0 : found->second;
}

MCIERROR RecordingMciServices::mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                                               DWORD_PTR parameters) {
  calls_.push_back("mciSendCommandA(" + std::to_string(device) + ", " + std::to_string(message) +
                   ", " + std::to_string(flags) + ", " + std::to_string(parameters) + ")");
  if (command_results_.empty()) return 0;
  const MCIERROR result = command_results_.front();
  command_results_.pop_front();
  return result;
}

YIELDPROC RecordingMciServices::mciGetYieldProc(MCIDEVICEID device, DWORD* yield_data) {
  calls_.push_back("mciGetYieldProc(" + std::to_string(device) + ")");
  auto found = yield_procs_.find(device);
  if (found == yield_procs_.end()) return nullptr;
  // Written only when a procedure was set for the device, so for other devices the caller's
  // variable keeps its value.
  if (yield_data) *yield_data = found->second.second;
  return found->second.first;
}

BOOL RecordingMciServices::mciSetYieldProc(MCIDEVICEID device, YIELDPROC procedure,
                                           DWORD yield_data) {
  // The procedure is logged as a decimal integer, which lets a test spell it out: address 1234
  // appears as 1234 and a null procedure as 0.
  calls_.push_back("mciSetYieldProc(" + std::to_string(device) + ", " +
                   std::to_string(reinterpret_cast<std::intptr_t>(procedure)) + ", " +
                   std::to_string(yield_data) + ")");
  if (!yield_devices_.contains(device)) return 0;
  // A null procedure is stored like any other. A later read then returns null but still delivers
  // the data.
  yield_procs_[device] = {procedure, yield_data};
  return 1;
}

BOOL RecordingMciServices::IsWindow(HWND window) {
  calls_.push_back("IsWindow(" + std::to_string(window) + ")");
  return windows_.contains(window) ? 1 : 0;
}

BOOL RecordingMciServices::IsTextUnicode(const void* bytes, int size, int* mask) {
  // The mask is written down before the real call, because IsTextUnicode uses it for output as
  // well as input.
  calls_.push_back("IsTextUnicode(" + std::to_string(size) + ", " +
                   (mask ? std::to_string(*mask) : std::string("null")) + ")");
  return platform::win32::IsTextUnicode(bytes, size, mask);
}

}  // namespace mci::testing
