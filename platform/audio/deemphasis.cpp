#include "platform/audio/deemphasis.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {

// y[n] = gain * (x[n] - zero * x[n-1]) + pole * y[n-1], with gain = (1 - pole) / (1 - zero) for
// unity at DC. Mapping the analogue pole and zero straight over (exp(-1 / (τ · 44100 Hz)): 0.6354
// and 0.2206) leaves the response 0.2 dB high at 16 kHz and 0.4 dB at 20 kHz; these two are moved
// from there so that the largest difference from the analogue response up to 20 kHz is smallest.
constexpr double pole = 0.626766;
constexpr double zero = 0.189588;
constexpr double gain = (1 - pole) / (1 - zero);

int16_t to_sample(double value) {
  return static_cast<int16_t>(std::clamp(std::nearbyint(value), -32768.0, 32767.0));
}

}  // namespace

void Deemphasis::apply(int16_t* samples, int64_t frames) {
  for (std::size_t c = 0; c < channels_.size(); ++c) {
    Channel state = channels_[c];
    int16_t* sample = samples + c;
    for (int64_t i = 0; i < frames; ++i, sample += 2) {
      const double input = *sample;
      state.output = gain * (input - zero * state.input) + pole * state.output;
      state.input = input;
      *sample = to_sample(state.output);
    }
    channels_[c] = state;
  }
}

}  // namespace platform::audio
