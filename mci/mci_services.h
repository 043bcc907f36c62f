#pragma once

#include <cstdint>
#include <memory>

namespace mci {

// The types of the services, as the platform's MCI and window services declare them.
using MCIERROR = std::uint32_t;
using MCIDEVICEID = std::uint32_t;
using HTASK = std::uintptr_t;
using HWND = std::uintptr_t;
using BOOL = int;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using DWORD_PTR = std::uintptr_t;
using YIELDPROC = UINT (*)(MCIDEVICEID device, DWORD yield_data);

// The nine services under the MCI channel. The channel calls them on its caller's thread; an
// implementation either forwards to the platform (platform_services()) or records the calls for
// tests.
class MciServices {
 public:
  virtual ~MciServices() = default;

  // Sends a command string; the reply goes NUL-terminated into `reply`. 0 or an MCI error code.
  virtual MCIERROR mciSendStringA(const char* command, char* reply, UINT reply_size,
                                  HWND callback) = 0;
  // Writes the text of `error` into `text`; 0 when MCI has no text for the code.
  virtual BOOL mciGetErrorStringA(MCIERROR error, char* text, UINT text_size) = 0;
  // The device ID of an alias or device name, or 0.
  virtual MCIDEVICEID mciGetDeviceIDA(const char* device) = 0;
  // The task that opened a device, or 0.
  virtual HTASK mciGetCreatorTask(MCIDEVICEID device) = 0;
  // Sends a command message with its parameter block. 0 or an MCI error code.
  virtual MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                                   DWORD_PTR parameters) = 0;
  // The yield procedure of a device (null for none); `yield_data` receives its data.
  virtual YIELDPROC mciGetYieldProc(MCIDEVICEID device, DWORD* yield_data) = 0;
  // Installs a yield procedure; non-zero on success.
  virtual BOOL mciSetYieldProc(MCIDEVICEID device, YIELDPROC procedure, DWORD yield_data) = 0;
  // Non-zero while `window` names a window.
  virtual BOOL IsWindow(HWND window) = 0;
  // Non-zero when the bytes pass the tests selected in *mask as UTF-16 text.
  virtual BOOL IsTextUnicode(const void* bytes, int size, int* mask) = 0;
};

// The services of this process's MCI runtime and window registry. One shared instance; defined
// by the target mci_platform.
std::shared_ptr<MciServices> platform_services();

}  // namespace mci
