#pragma once

#include <cstdint>

// The values that status and capability items answer in dwReturn, shared by the runtime and the
// drivers. The numbers are those of the other platform.
namespace platform::mci {

// dwReturn of "type track".
inline constexpr uint32_t MCI_CDA_TRACK_AUDIO = 1088;
inline constexpr uint32_t MCI_CDA_TRACK_OTHER = 1089;

// dwReturn of the mode item.
inline constexpr uint32_t MCI_MODE_NOT_READY = 524;
inline constexpr uint32_t MCI_MODE_STOP = 525;
inline constexpr uint32_t MCI_MODE_PLAY = 526;
inline constexpr uint32_t MCI_MODE_RECORD = 527;
inline constexpr uint32_t MCI_MODE_SEEK = 528;
inline constexpr uint32_t MCI_MODE_PAUSE = 529;
inline constexpr uint32_t MCI_MODE_OPEN = 530;

// Time formats (dwTimeFormat of MCI_SET, dwReturn of the time format item).
inline constexpr uint32_t MCI_FORMAT_MILLISECONDS = 0;
inline constexpr uint32_t MCI_FORMAT_HMS = 1;
inline constexpr uint32_t MCI_FORMAT_MSF = 2;
inline constexpr uint32_t MCI_FORMAT_FRAMES = 3;
inline constexpr uint32_t MCI_FORMAT_SMPTE_24 = 4;
inline constexpr uint32_t MCI_FORMAT_SMPTE_25 = 5;
inline constexpr uint32_t MCI_FORMAT_SMPTE_30 = 6;
inline constexpr uint32_t MCI_FORMAT_SMPTE_30DROP = 7;
inline constexpr uint32_t MCI_FORMAT_BYTES = 8;
inline constexpr uint32_t MCI_FORMAT_SAMPLES = 9;
inline constexpr uint32_t MCI_FORMAT_TMSF = 10;

// Device types (dwReturn of the device type capability; lpstrDeviceType with MCI_OPEN_TYPE_ID).
inline constexpr uint32_t MCI_DEVTYPE_CD_AUDIO = 516;

}  // namespace platform::mci
