/*
 * Answers lookups and yield-callback calls for an open device by going through the shared device
 * table. Each function maps its argument to a device or ID first and returns zero or null when
 * there is none; the callback and its data travel as a pair under the table's lock.
 */
#include <string>

#include "platform/mci/mci.h"
#include "platform/mci/runtime.h"

namespace platform::mci {

MCIDEVICEID mciGetDeviceIDA(const char* device) {
  return device != nullptr ? device_id_of(device) : 0;
}

HTASK mciGetCreatorTask(MCIDEVICEID device) {
  const auto found = devices().find(device);
  return found ? found->creator : 0;
}

YIELDPROC mciGetYieldProc(MCIDEVICEID device, DWORD* yield_data) {
  const auto found = devices().find(device);
  if (!found) return nullptr;
  return devices().with_lock([&] {
    // Left unwritten when the ID is unknown, since that case has already returned.
    if (yield_data != nullptr) *yield_data = found->yield_data;
    return found->yield_proc;
  });
}

BOOL mciSetYieldProc(MCIDEVICEID device, YIELDPROC procedure, DWORD yield_data) {
  const auto found = devices().find(device);
  if (!found) return 0;
  devices().with_lock([&] {
    found->yield_proc = procedure;
    found->yield_data = procedure != nullptr ? yield_data : 0;
  });
  return 1;
}

}  // namespace platform::mci
