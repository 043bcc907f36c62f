#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

// Our MCI runtime: the string and message interface of the media control services, with the
// signatures of the other platform, in our own namespace.
namespace platform::mci {

using win32::BOOL;
using win32::HWND;
using MCIERROR = uint32_t;
using MCIDEVICEID = uint32_t;
using HTASK = uintptr_t;
using UINT = uint32_t;
using DWORD = uint32_t;
using DWORD_PTR = uintptr_t;
// Called while a command sent with "wait" runs; a non-zero result ends the wait.
using YIELDPROC = UINT (*)(MCIDEVICEID device, DWORD yield_data);

// Sends one command string. The reply goes NUL-terminated into `reply` (at most `reply_size`
// characters with the NUL; `reply` may be null when no reply is wanted). With "notify", the
// completion notice is posted to `callback`. Returns 0 or an MCI error code.
MCIERROR mciSendStringA(const char* command, char* reply, UINT reply_size, HWND callback);

// Writes the description of `error` into `text`; FALSE (and an empty text) for an unknown code.
BOOL mciGetErrorStringA(MCIERROR error, char* text, UINT text_size);

// The device ID of an open device's alias or name (case-insensitive), or 0.
MCIDEVICEID mciGetDeviceIDA(const char* device);

// The task that opened the device, or 0 for an ID that names no open device.
HTASK mciGetCreatorTask(MCIDEVICEID device);

// Sends a command message with its parameter block (see mci_messages.h). Returns 0 or an MCI error.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);

// The yield procedure of a device and its data, or null for an ID that names no open device.
YIELDPROC mciGetYieldProc(MCIDEVICEID device, DWORD* yield_data);

// Installs (or with null removes) the yield procedure of a device. TRUE on success.
BOOL mciSetYieldProc(MCIDEVICEID device, YIELDPROC procedure, DWORD yield_data);

}  // namespace platform::mci
