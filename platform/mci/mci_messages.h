#pragma once

#include <cstdint>

#include "platform/mci/driver/mci_values.h"
#include "platform/mci/mci.h"

// Command messages, their flags and parameter blocks for mciSendCommandA, and the values that
// status and capability items answer in dwReturn. The numbers are those of the other platform.
namespace platform::mci {

// Command messages.
inline constexpr UINT MCI_OPEN = 0x0803;
inline constexpr UINT MCI_CLOSE = 0x0804;
inline constexpr UINT MCI_PLAY = 0x0806;
inline constexpr UINT MCI_SEEK = 0x0807;
inline constexpr UINT MCI_STOP = 0x0808;
inline constexpr UINT MCI_PAUSE = 0x0809;
inline constexpr UINT MCI_INFO = 0x080A;
inline constexpr UINT MCI_GETDEVCAPS = 0x080B;
inline constexpr UINT MCI_SET = 0x080D;
inline constexpr UINT MCI_SYSINFO = 0x0810;
inline constexpr UINT MCI_BREAK = 0x0811;
inline constexpr UINT MCI_STATUS = 0x0814;
inline constexpr UINT MCI_RESUME = 0x0855;

// The device ID that stands for every device the process opened (only with MCI_CLOSE).
inline constexpr MCIDEVICEID MCI_ALL_DEVICE_ID = 0xFFFFFFFF;

// The completion notice: wParam is one of MCI_NOTIFY_*, lParam the device ID.
inline constexpr uint32_t MM_MCINOTIFY = 0x03B9;
inline constexpr uintptr_t MCI_NOTIFY_SUCCESSFUL = 0x0001;
inline constexpr uintptr_t MCI_NOTIFY_SUPERSEDED = 0x0002;
inline constexpr uintptr_t MCI_NOTIFY_ABORTED = 0x0004;
inline constexpr uintptr_t MCI_NOTIFY_FAILURE = 0x0008;

// Flags every command takes.
inline constexpr DWORD_PTR MCI_NOTIFY = 0x00000001;
inline constexpr DWORD_PTR MCI_WAIT = 0x00000002;
inline constexpr DWORD_PTR MCI_FROM = 0x00000004;
inline constexpr DWORD_PTR MCI_TO = 0x00000008;
inline constexpr DWORD_PTR MCI_TRACK = 0x00000010;
inline constexpr DWORD_PTR MCI_TEST = 0x00000020;

// MCI_OPEN
inline constexpr DWORD_PTR MCI_OPEN_SHAREABLE = 0x00000100;
inline constexpr DWORD_PTR MCI_OPEN_ELEMENT = 0x00000200;
inline constexpr DWORD_PTR MCI_OPEN_ALIAS = 0x00000400;
inline constexpr DWORD_PTR MCI_OPEN_ELEMENT_ID = 0x00000800;
inline constexpr DWORD_PTR MCI_OPEN_TYPE_ID = 0x00001000;
inline constexpr DWORD_PTR MCI_OPEN_TYPE = 0x00002000;

// MCI_SEEK
inline constexpr DWORD_PTR MCI_SEEK_TO_START = 0x00000100;
inline constexpr DWORD_PTR MCI_SEEK_TO_END = 0x00000200;

// MCI_STATUS
inline constexpr DWORD_PTR MCI_STATUS_ITEM = 0x00000100;
inline constexpr DWORD_PTR MCI_STATUS_START = 0x00000200;

// MCI_STATUS items (dwItem).
inline constexpr DWORD MCI_STATUS_LENGTH = 0x00000001;
inline constexpr DWORD MCI_STATUS_POSITION = 0x00000002;
inline constexpr DWORD MCI_STATUS_NUMBER_OF_TRACKS = 0x00000003;
inline constexpr DWORD MCI_STATUS_MODE = 0x00000004;
inline constexpr DWORD MCI_STATUS_MEDIA_PRESENT = 0x00000005;
inline constexpr DWORD MCI_STATUS_TIME_FORMAT = 0x00000006;
inline constexpr DWORD MCI_STATUS_READY = 0x00000007;
inline constexpr DWORD MCI_STATUS_CURRENT_TRACK = 0x00000008;
inline constexpr DWORD MCI_CDA_STATUS_TYPE_TRACK = 0x00004001;

// MCI_SET
inline constexpr DWORD_PTR MCI_SET_DOOR_OPEN = 0x00000100;
inline constexpr DWORD_PTR MCI_SET_DOOR_CLOSED = 0x00000200;
inline constexpr DWORD_PTR MCI_SET_TIME_FORMAT = 0x00000400;
inline constexpr DWORD_PTR MCI_SET_AUDIO = 0x00000800;
inline constexpr DWORD_PTR MCI_SET_ON = 0x00002000;
inline constexpr DWORD_PTR MCI_SET_OFF = 0x00004000;

// dwAudio of MCI_SET.
inline constexpr DWORD MCI_SET_AUDIO_ALL = 0;
inline constexpr DWORD MCI_SET_AUDIO_LEFT = 1;
inline constexpr DWORD MCI_SET_AUDIO_RIGHT = 2;

// MCI_INFO
inline constexpr DWORD_PTR MCI_INFO_PRODUCT = 0x00000100;
inline constexpr DWORD_PTR MCI_INFO_FILE = 0x00000200;
inline constexpr DWORD_PTR MCI_INFO_MEDIA_UPC = 0x00000400;
inline constexpr DWORD_PTR MCI_INFO_MEDIA_IDENTITY = 0x00000800;

// MCI_GETDEVCAPS
inline constexpr DWORD_PTR MCI_GETDEVCAPS_ITEM = 0x00000100;
inline constexpr DWORD MCI_GETDEVCAPS_CAN_RECORD = 1;
inline constexpr DWORD MCI_GETDEVCAPS_HAS_AUDIO = 2;
inline constexpr DWORD MCI_GETDEVCAPS_HAS_VIDEO = 3;
inline constexpr DWORD MCI_GETDEVCAPS_DEVICE_TYPE = 4;
inline constexpr DWORD MCI_GETDEVCAPS_USES_FILES = 5;
inline constexpr DWORD MCI_GETDEVCAPS_COMPOUND_DEVICE = 6;
inline constexpr DWORD MCI_GETDEVCAPS_CAN_EJECT = 7;
inline constexpr DWORD MCI_GETDEVCAPS_CAN_PLAY = 8;
inline constexpr DWORD MCI_GETDEVCAPS_CAN_SAVE = 9;

// MCI_SYSINFO
inline constexpr DWORD_PTR MCI_SYSINFO_QUANTITY = 0x00000100;
inline constexpr DWORD_PTR MCI_SYSINFO_OPEN = 0x00000200;
inline constexpr DWORD_PTR MCI_SYSINFO_NAME = 0x00000400;
inline constexpr DWORD_PTR MCI_SYSINFO_INSTALLNAME = 0x00000800;

// MCI_BREAK
inline constexpr DWORD_PTR MCI_BREAK_KEY = 0x00000100;
inline constexpr DWORD_PTR MCI_BREAK_HWND = 0x00000200;
inline constexpr DWORD_PTR MCI_BREAK_OFF = 0x00000400;

// Booleans in dwReturn.
inline constexpr DWORD MCI_RETURN_FALSE = 0;
inline constexpr DWORD MCI_RETURN_TRUE = 1;

// Parameter blocks. dwCallback holds the window handle for MCI_NOTIFY.
struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback = 0;
};

struct MCI_OPEN_PARMSA {
  DWORD_PTR dwCallback = 0;
  MCIDEVICEID wDeviceID = 0;  // written by MCI_OPEN
  // The type name; with MCI_OPEN_TYPE_ID its low 16 bits are a device type number instead.
  const char* lpstrDeviceType = nullptr;
  const char* lpstrElementName = nullptr;
  const char* lpstrAlias = nullptr;
};

struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback = 0;
  DWORD dwFrom = 0;  // packed in the device's time format
  DWORD dwTo = 0;
};

struct MCI_SEEK_PARMS {
  DWORD_PTR dwCallback = 0;
  DWORD dwTo = 0;
};

struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback = 0;
  DWORD_PTR dwReturn = 0;
  DWORD dwItem = 0;
  DWORD dwTrack = 0;
};

struct MCI_SET_PARMS {
  DWORD_PTR dwCallback = 0;
  DWORD dwTimeFormat = 0;
  DWORD dwAudio = 0;
};

struct MCI_INFO_PARMSA {
  DWORD_PTR dwCallback = 0;
  char* lpstrReturn = nullptr;
  DWORD dwRetSize = 0;  // characters, the NUL included
};

struct MCI_GETDEVCAPS_PARMS {
  DWORD_PTR dwCallback = 0;
  DWORD_PTR dwReturn = 0;
  DWORD dwItem = 0;
};

struct MCI_SYSINFO_PARMSA {
  DWORD_PTR dwCallback = 0;
  char* lpstrReturn = nullptr;
  DWORD dwRetSize = 0;
  DWORD dwNumber = 0;
  UINT wDeviceType = 0;
};

struct MCI_BREAK_PARMS {
  DWORD_PTR dwCallback = 0;
  int nVirtKey = 0;
  HWND hwndBreak = 0;
};

}  // namespace platform::mci
