/*
 * Carries commands and queries from the caller to the MCI services and turns refusals into
 * RaisedError. A command string has its placeholder filled and flags appended, is sent as Latin-1,
 * and its reply is decoded back to UTF-8; a non-zero result goes through raise_mci_error, which
 * fetches the text with ErrorDescription. Command strings and LongID use the ID as text, while the
 * calls built on id_number need it to be a decimal number. The ID stays fixed once attached, but
 * the notification window and wait flag may change between commands and affect the next one.
 */
#include "mci/mci_device.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "mci/code_page.h"
#include "mci/decimal_text.h"

namespace mci {
namespace {

constexpr std::string_view placeholder = "<ID>";
constexpr int unicode_tests_mask = 15;

// Window handles are 32-bit signed values on the channel's side; widen them as the platform does.
HWND to_window(std::int32_t handle) {
  // The signed step extends the sign on 64-bit builds, so handle -1 becomes all ones and not
  // 0xFFFFFFFF.
  return static_cast<HWND>(static_cast<std::intptr_t>(handle));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view word) {
  // Relies on `at` being no greater than the text's size; otherwise the unsigned subtraction would
  // wrap and let the loop read out of range.
  if (text.size() - at < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (lower(text[at + k]) != lower(word[k])) return false;
  }
  return true;
}

// Inserted IDs are not scanned again, so an ID that itself contains the placeholder is not
// expanded and the loop ends.
std::string replace_placeholder(std::string_view command, std::string_view id) {
  std::string out;
  for (std::size_t i = 0; i < command.size();) {
    if (starts_with_ignoring_case(command, i, placeholder)) {
      out += id;
      i += placeholder.size();
    } else {
      out += command[i++];
    }
  }
  return out;
}

// 10000 + the MCI code in signed 32-bit arithmetic; a code read as negative cannot overflow.
std::int32_t mci_error_number(MCIERROR result) {
  const auto code = static_cast<std::int32_t>(result);
  // Compares before adding because signed overflow is undefined: with a base of 10000, codes above
  // 2147473647 raise the overflow error.
  if (code > std::numeric_limits<std::int32_t>::max() - mci_error_base) throw overflow();
  return mci_error_base + code;
}

}  // namespace

MCIDevice::MCIDevice(std::shared_ptr<MciServices> services) : services_(std::move(services)) {}

void MCIDevice::Attach(std::string_view MCIDeviceID, std::int32_t hWndNotify) {
  // A non-empty ID is what marks the channel as attached. Both fields are set after the checks, so
  // a failed Attach leaves the channel as it was and may be repeated.
  if (!id_.empty()) throw invalid_argument();
  if (hWndNotify != 0 && services_->IsWindow(to_window(hWndNotify)) == 0) {
    throw RaisedError(invalid_property_value_error, "",
                      std::string(MCIDeviceID) + " notification window does not exist");
  }
  id_ = MCIDeviceID;
  notify_window_ = hWndNotify;
}

const std::string& MCIDevice::ID() const { return id_; }

std::int32_t MCIDevice::LongID() const {
  return static_cast<std::int32_t>(services_->mciGetDeviceIDA(to_code_page(id_).c_str()));
}

std::int32_t MCIDevice::Creator() const {
  const HTASK task = services_->mciGetCreatorTask(id_number());
  if (task == 0) {
    throw RaisedError(unexpected_answer_error, "Tonbrook.MciDeviceCreator",
                      "Invalid DeviceID/Alias!");
  }
  return static_cast<std::int32_t>(task);
}

std::string MCIDevice::SendCommand(std::string_view Command) {
  // Checked again for each command, since the window may have been destroyed after it was
  // accepted.
  if (notify_window_ != 0 && services_->IsWindow(to_window(notify_window_)) == 0) {
    throw RaisedError(invalid_argument_error, "", "Bad window handle for notification");
  }
  std::string buffer(reply_buffer_bytes, ' ');
  // The flags follow the replaced text: with ID "cd", waiting on and a window set, "status <ID>
  // mode" is sent as "status cd mode wait notify".
  std::string command = replace_placeholder(Command, id_);
  if (wait_) command += " wait";
  if (notify_window_ != 0) command += " notify";

  const MCIERROR result = services_->mciSendStringA(to_code_page(command).c_str(), buffer.data(),
                                                    reply_buffer_bytes, to_window(notify_window_));
  std::string reply = CleanMciString(buffer);
  if (result != 0) raise_mci_error(result, "MCIDevice.SendCommand");
  return reply;
}

void MCIDevice::SendLongCommand(std::int32_t Command, std::int32_t CmdSpecificflags,
                                std::intptr_t CmdSpecificStructPtr) {
  // Converting the ID first means that an alias or an unattached channel raises a type mismatch
  // before anything is sent.
  const MCIDEVICEID device = id_number();
  // The flags pass through DWORD so that a set top bit is not extended into the upper half of a
  // 64-bit DWORD_PTR; the structure address keeps its full width.
  const MCIERROR result =
      services_->mciSendCommandA(device, static_cast<UINT>(Command),
                                 static_cast<DWORD_PTR>(static_cast<DWORD>(CmdSpecificflags)),
                                 static_cast<DWORD_PTR>(CmdSpecificStructPtr));
  if (result != 0) raise_mci_error(result, "MCIDevice.SendLongCommand");
}

// Goes through SendCommand, so the wait and notify flags and the window check apply here too; the
// reply is dropped.
void MCIDevice::CloseAll() { SendCommand("close all"); }

std::string MCIDevice::ErrorDescription(std::int32_t MciError) {
  std::string buffer(reply_buffer_bytes, ' ');
  if (services_->mciGetErrorStringA(static_cast<MCIERROR>(MciError), buffer.data(),
                                    reply_buffer_bytes) == 0) {
    throw RaisedError(mci_error_base, "MCIDevice.ErrorDescription", "Error not defined by MCI!");
  }
  return CleanMciString(buffer);
}

std::intptr_t MCIDevice::YieldProc(std::int32_t* lParam) const {
  const MCIDEVICEID device = id_number();
  // MCI writes the yield data straight into the caller's variable.
  DWORD yield_data = lParam ? static_cast<DWORD>(*lParam) : 0;
  // The variable starts with the caller's value, so that value comes back unchanged if the service
  // writes nothing.
  const YIELDPROC procedure = services_->mciGetYieldProc(device, &yield_data);
  if (lParam) *lParam = static_cast<std::int32_t>(yield_data);
  return reinterpret_cast<std::intptr_t>(procedure);
}

void MCIDevice::YieldProc(std::intptr_t lParam, std::int32_t NewValue) {
  const MCIDEVICEID device = id_number();
  if (services_->mciSetYieldProc(device, reinterpret_cast<YIELDPROC>(lParam),
                                 static_cast<DWORD>(NewValue)) == 0) {
    throw invalid_argument();
  }
}

void MCIDevice::YieldProc(std::int32_t NewValue) { YieldProc(std::intptr_t{0}, NewValue); }

std::int32_t MCIDevice::hWndNotify() const { return notify_window_; }

void MCIDevice::hWndNotify(std::int32_t NewValue) {
  if (NewValue != 0 && services_->IsWindow(to_window(NewValue)) == 0) {
    throw RaisedError(invalid_property_value_error, "", "Invalid Window Handle");
  }
  notify_window_ = NewValue;
}

bool MCIDevice::Wait() const { return wait_; }

void MCIDevice::Wait(bool NewValue) { wait_ = NewValue; }

// The buffer's bytes may hold UTF-16 text instead of 8-bit text; either way the reply ends at the
// first NUL, and nothing else is trimmed.
std::string MCIDevice::CleanMciString(std::string_view bytes) const {
  // A fresh copy for each call, because IsTextUnicode writes its test results back through the
  // pointer.
  int mask = unicode_tests_mask;
  const std::string reading =
      services_->IsTextUnicode(bytes.data(), static_cast<int>(bytes.size()), &mask) != 0
          ? from_utf16le(bytes)
          : from_code_page(bytes);
  // The NUL is sought after decoding because UTF-16 ASCII has a zero in every second byte: 63 00
  // 64 00 is "cd", but cutting the raw bytes would leave "c". Without a NUL the whole reading is
  // kept.
  return reading.substr(0, std::min(reading.find('\0'), reading.size()));
}

MCIDEVICEID MCIDevice::id_number() const { return static_cast<MCIDEVICEID>(to_int32(id_)); }

// The text is fetched first, so for a code that has none the error raised by ErrorDescription
// reaches the caller in place of one with this number and source.
void MCIDevice::raise_mci_error(MCIERROR result, const char* source) {
  std::string description = ErrorDescription(static_cast<std::int32_t>(result));
  throw RaisedError(mci_error_number(result), source, std::move(description));
}

}  // namespace mci
