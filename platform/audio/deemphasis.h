#pragma once

#include <array>
#include <cstdint>

namespace platform::audio {

// Undoes the pre-emphasis some CDs were mastered with (time constants 50 µs and 15 µs): a
// first-order shelf at 44.1 kHz, unity at DC and falling towards 0.3 (-10.5 dB) at the top. Its
// response stays within 0.08 dB of the analogue filter (1 + s·15 µs) / (1 + s·50 µs) from 0 to
// 20 kHz. The state of each channel carries from one call to the next, so that a stream filtered
// in pieces comes out as if filtered in one.
class Deemphasis {
 public:
  // Filters `frames` interleaved stereo frames in place, going on from those filtered before.
  void apply(int16_t* samples, int64_t frames);
  // Forgets what came before: the next frame is filtered as if silence preceded it.
  void reset() { *this = Deemphasis{}; }

 private:
  struct Channel {
    double input = 0;   // the previous input sample
    double output = 0;  // the previous output, unrounded
  };
  std::array<Channel, 2> channels_{};
};

}  // namespace platform::audio
