#pragma once

#include <cstdint>
#include <string>

#include "platform/mci/device_table.h"
#include "platform/mci/mci.h"
#include "platform/mci/request.h"

// The part of the MCI runtime that both interfaces share: it runs a parsed Request.
namespace platform::mci {

struct Outcome {
  MCIERROR error = 0;
  std::string text;           // the reply of the string interface
  uint64_t value = 0;         // dwReturn of the message interface
  MCIDEVICEID device_id = 0;  // the new device of an open
};

// Runs one request for the calling thread. `callback` receives the completion notice when the
// request asks for one.
Outcome run_request(const Request& request, HWND callback);

// The device ID of an open device's name or alias; MCI_ALL_DEVICE_ID for "all"; 0 otherwise.
MCIDEVICEID device_id_of(const std::string& name);

// The process's open devices.
DeviceTable& devices();

}  // namespace platform::mci
