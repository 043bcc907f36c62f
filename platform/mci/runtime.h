#pragma once

#include <cstdint>
#include <string>

#include "platform/mci/device_table.h"
#include "platform/mci/mci.h"
#include "platform/mci/request.h"

// The part of the MCI runtime that both interfaces share: it runs a parsed Request.
//
// Where the other platform leaves the behaviour open, ours is:
// - "open" answers the new device ID as its reply ("1"); MCI_OPEN writes it into wDeviceID.
// - A reply longer than the caller's buffer fails with MCIERR_PARAM_OVERFLOW and leaves the
//   empty text; the command has run all the same. A failed command leaves the empty text too.
// - "test" parses the command and looks up its device, then answers 0 without running it.
// - A wait ended by the yield procedure (non-zero result), by the break key or by another
//   thread closing the device answers 0 and the command goes on; a wait on a command whose action
//   failed answers MCIERR_HARDWARE. Only presses of the break key during the wait count.
// - The type name of a device that is not open opens it for that one command; a play without
//   wait keeps it open until the play ends. Such an open shares the drive, so later commands of
//   the process reach it. With notify that is MCIERR_NOTIFY_ON_AUTO_OPEN;
//   "close" and "break" on it are MCIERR_ILLEGAL_FOR_AUTO_OPEN.
// - A later auto-opened play of the same device type takes the drive over: the session of the
//   earlier one is closed at once rather than kept until its play would have ended.
// - An alias of decimal digits alone ("open cdaudio alias 2"), or such a device name when no
//   alias is given, is MCIERR_BAD_CONSTANT: later commands would take it for a device ID, so it
//   is refused at the open rather than left to be confused with device 2.
// - No exception leaves mciSendStringA: one thrown below it (a driver's, or running out of
//   memory) ends the command with MCIERR_OUT_OF_MEMORY for std::bad_alloc and MCIERR_INTERNAL for
//   anything else, with the empty reply.
// - Unknown device words in "open" and unknown names elsewhere: MCIERR_INVALID_DEVICE_NAME; a
//   decimal number that names no open device: MCIERR_INVALID_DEVICE_ID.
// - Command messages: flags a message does not take are MCIERR_UNRECOGNIZED_KEYWORD, an item
//   number we do not know is MCIERR_UNSUPPORTED_FUNCTION, flags that exclude each other are
//   MCIERR_FLAGS_NOT_COMPATIBLE. MCI_SYSINFO_QUANTITY writes a DWORD into lpstrReturn.
// - mciGetErrorStringA has a text for 0 as well ("no error").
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

// How often a command sent with "wait" calls the yield procedure and looks at the break key.
inline constexpr int yield_interval_ms = 50;

}  // namespace platform::mci
