#pragma once

#include <cstdint>

namespace cdaudio {

// The time format of every position and length.
enum class TimeFormatCode : std::int32_t { milliseconds = 1, msf = 2, tmsf = 3 };

// The audio channels that SoundOn switches.
enum class SpeakerCode : std::int32_t { left = 1, right = 2, both = 3 };

}  // namespace cdaudio
