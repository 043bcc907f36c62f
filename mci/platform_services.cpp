/*
 * Forwards each MciServices call to the platform function of the same name, so that code written
 * against the interface reaches the real system. Arguments and results pass through as they are:
 * error codes, null pointers and zero handles are neither checked nor translated here.
 * platform_services() hands out one shared object for the whole process.
 */
#include "mci/mci_services.h"

#include <type_traits>

#include "platform/mci/mci.h"
#include "platform/win32/win32.h"

namespace mci {
namespace {

// The forwarding methods hand these types straight to the platform functions. Should the two
// declarations drift apart, the build stops here instead of a handle or code being converted
// silently at a call.
static_assert(std::is_same_v<MCIERROR, platform::mci::MCIERROR>);
static_assert(std::is_same_v<MCIDEVICEID, platform::mci::MCIDEVICEID>);
static_assert(std::is_same_v<HTASK, platform::mci::HTASK>);
static_assert(std::is_same_v<HWND, platform::win32::HWND>);
static_assert(std::is_same_v<YIELDPROC, platform::mci::YIELDPROC>);

class PlatformServices final : public MciServices {
 public:
  MCIERROR mciSendStringA(const char* command, char* reply, UINT reply_size,
                          HWND callback) override {
    return platform::mci::mciSendStringA(command, reply, reply_size, callback);
  }
  BOOL mciGetErrorStringA(MCIERROR error, char* text, UINT text_size) override {
    return platform::mci::mciGetErrorStringA(error, text, text_size);
  }
  MCIDEVICEID mciGetDeviceIDA(const char* device) override {
    return platform::mci::mciGetDeviceIDA(device);
  }
  HTASK mciGetCreatorTask(MCIDEVICEID device) override {
    return platform::mci::mciGetCreatorTask(device);
  }
  MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                           DWORD_PTR parameters) override {
    return platform::mci::mciSendCommandA(device, message, flags, parameters);
  }
  YIELDPROC mciGetYieldProc(MCIDEVICEID device, DWORD* yield_data) override {
    return platform::mci::mciGetYieldProc(device, yield_data);
  }
  BOOL mciSetYieldProc(MCIDEVICEID device, YIELDPROC procedure, DWORD yield_data) override {
    return platform::mci::mciSetYieldProc(device, procedure, yield_data);
  }
  BOOL IsWindow(HWND window) override { return platform::win32::IsWindow(window); }
  BOOL IsTextUnicode(const void* bytes, int size, int* mask) override {
    return platform::win32::IsTextUnicode(bytes, size, mask);
  }
};

}  // namespace

// The first call makes the object and later calls return the same one; C++ guarantees that a local
// static is initialized once even when threads race. The object has no fields, so its users share
// no state through it.
std::shared_ptr<MciServices> platform_services() {
  static const auto services = std::make_shared<PlatformServices>();
  return services;
}

}  // namespace mci
