#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mci/mci_services.h"
#include "mci/raised_error.h"

namespace mci {

// A channel to one MCI device, named by an alias or a numeric device ID as text. Commands carry
// the placeholder "<ID>" where the device name goes; the channel fills it in, appends the wait
// and notify flags, and raises RaisedError when MCI refuses. Creating or destroying a channel
// sends nothing. Texts are UTF-8; MCI sees them as Latin-1. One thread at a time.
class MCIDevice {
 public:
  explicit MCIDevice(std::shared_ptr<MciServices> services = platform_services());

  // Fixes the ID text once. Error 5 when already attached; 380 when `hWndNotify` is not 0 and
  // names no window. Sends nothing.
  void Attach(std::string_view MCIDeviceID, std::int32_t hWndNotify = 0);
  // The ID text; empty before Attach.
  const std::string& ID() const;
  // The MCI device ID of the ID text, 0 when MCI has none. Never raises.
  std::int32_t LongID() const;
  // The task that opened the device named by the ID number; 12345 when MCI gives none.
  std::int32_t Creator() const;
  // Sends `Command` with "<ID>" (any case) replaced and the flags appended; returns the reply.
  std::string SendCommand(std::string_view Command);
  // Sends an MCI command message to the device named by the ID number.
  void SendLongCommand(std::int32_t Command, std::int32_t CmdSpecificflags,
                       std::intptr_t CmdSpecificStructPtr = 0);
  // Sends "close all".
  void CloseAll();
  // MCI's text for an error code; 10000 when MCI has none.
  std::string ErrorDescription(std::int32_t MciError);
  // Read: the address of the device's yield procedure; *lParam receives the yield data.
  std::intptr_t YieldProc(std::int32_t* lParam = nullptr) const;
  // Write: installs the procedure at address `lParam` with the yield data `NewValue`.
  void YieldProc(std::intptr_t lParam, std::int32_t NewValue);
  // Write with no procedure address (0).
  void YieldProc(std::int32_t NewValue);
  // The window that receives completion notices, 0 for none.
  std::int32_t hWndNotify() const;
  // 380 when `NewValue` is not 0 and names no window; the old value stays.
  void hWndNotify(std::int32_t NewValue);
  bool Wait() const;
  void Wait(bool NewValue);

  // The size of every reply and error-text buffer, in bytes.
  static constexpr int reply_buffer_bytes = 128;

 private:
  // The text of a reply buffer as the platform filled it, in UTF-8.
  std::string CleanMciString(std::string_view bytes) const;
  MCIDEVICEID id_number() const;
  [[noreturn]] void raise_mci_error(MCIERROR result, const char* source);

  std::shared_ptr<MciServices> services_;
  std::string id_;
  std::int32_t notify_window_ = 0;
  bool wait_ = false;
};

}  // namespace mci
