#include "platform/audio/deemphasis.h"

#include <algorithm>

namespace platform::audio {

namespace {

// y[n] = gain * (x[n] - zero * x[n-1]) + pole * y[n-1], with gain = (1 - pole) / (1 - zero) for
// unity at DC. Mapping the analogue pole and zero straight over (exp(-1 / (τ · 44100 Hz)): 0.6354
// and 0.2206) leaves the response 0.2 dB high at 16 kHz and 0.4 dB at 20 kHz; these two are moved
// from there so that the largest difference from the analogue response up to 20 kHz is smallest.
constexpr double pole = 0.626766;
constexpr double zero = 0.189588;
constexpr double gain = (1 - pole) / (1 - zero);

// To the nearest sample value, halves away from zero; the filter never leaves the range, but a
// value is kept within it all the same.
int16_t to_sample(double value) {
  const double clamped = std::clamp(value, -32768.0, 32767.0);
  return static_cast<int16_t>(clamped + (clamped < 0 ? -0.5 : 0.5));
}

}  // namespace

void Deemphasis::apply(int16_t* samples, int64_t frames) {
  // Both channels in one pass: their two chains of dependent steps then overlap.
  Channel left = channels_[0];
  Channel right = channels_[1];
  for (int64_t i = 0; i < frames; ++i) {
    int16_t* frame = samples + 2 * i;
    const double in_left = frame[0];
    const double in_right = frame[1];
    left.output = gain * (in_left - zero * left.input) + pole * left.output;
    right.output = gain * (in_right - zero * right.input) + pole * right.output;
    left.input = in_left;
    right.input = in_right;
    frame[0] = to_sample(left.output);
    frame[1] = to_sample(right.output);
  }
  channels_ = {left, right};
}

}  // namespace platform::audio
