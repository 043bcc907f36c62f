#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "testing/support/child_process.h"

// sox's own de-emphasis as the oracle for ours, and a signal to try both on.
namespace platform::audio::testing {

// Interleaved stereo frames of three tones (1, 9 and 15 kHz) on the left and white noise on the
// right, well below full scale: enough energy at the top, where the two filters differ most.
inline std::vector<int16_t> emphasis_test_signal(int64_t frames) {
  std::vector<int16_t> samples(static_cast<std::size_t>(frames) * 2);
  uint32_t noise = 12345;
  for (int64_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / 44100.0;
    const double tones = 6000 * std::sin(2 * std::numbers::pi * 1000 * t) +
                         4000 * std::sin(2 * std::numbers::pi * 9000 * t) +
                         3000 * std::sin(2 * std::numbers::pi * 15000 * t);
    noise = noise * 1664525u + 1013904223u;
    const auto white = static_cast<int16_t>(static_cast<int32_t>(noise >> 16) % 24001 - 12000);
    samples[static_cast<std::size_t>(2 * n)] = static_cast<int16_t>(std::lround(tones));
    samples[static_cast<std::size_t>(2 * n + 1)] = white;
  }
  return samples;
}

// Runs `sox -D ... deemph` (no dither, 16-bit stereo at 44.1 kHz both ways) over `samples`,
// through files in `folder`. Empty, with `error` set, when sox is missing or fails.
inline std::vector<int16_t> sox_deemphasis(const std::vector<int16_t>& samples,
                                           const std::string& folder, std::string& error) {
  const std::string sox = support::find_program("sox");
  if (sox.empty()) {
    error = "sox is not installed (scripts/lib.sh installs it)";
    return {};
  }
  const std::string in = folder + "/emphasised.raw";
  const std::string out = folder + "/deemphasised.raw";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(samples.size() * 2));
  const std::vector<std::string> raw = {"-t", "raw", "-r", "44100", "-e", "signed",
                                        "-b", "16",  "-c", "2",     "-L"};
  std::vector<std::string> argv = {sox, "-D"};
  argv.insert(argv.end(), raw.begin(), raw.end());
  argv.push_back(in);
  argv.insert(argv.end(), raw.begin(), raw.end());
  argv.push_back(out);
  argv.push_back("deemph");
  const support::RunResult result = support::run(argv, {.timeout = std::chrono::seconds{30}});
  if (result.exit_code != 0) {
    error = "sox failed: " + result.output;
    return {};
  }
  std::ifstream file(out, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
  std::vector<int16_t> filtered(bytes.size() / 2);
  for (std::size_t i = 0; i < filtered.size(); ++i)
    filtered[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                       static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return filtered;
}

// How far one channel of `ours` is from `reference`: the RMS of the difference in dB against
// the RMS of the reference, and the largest difference of one sample.
struct Difference {
  double relative_db = 0;
  int largest = 0;
};

inline Difference difference(const std::vector<int16_t>& ours,
                             const std::vector<int16_t>& reference, int channel) {
  double error = 0;
  double signal = 0;
  Difference d;
  for (std::size_t i = static_cast<std::size_t>(channel); i < ours.size() && i < reference.size();
       i += 2) {
    const int apart = ours[i] - reference[i];
    error += double{1} * apart * apart;
    signal += double{1} * reference[i] * reference[i];
    d.largest = std::max(d.largest, std::abs(apart));
  }
  d.relative_db = 10 * std::log10(std::max(error, 1e-9) / std::max(signal, 1e-9));
  return d;
}

}  // namespace platform::audio::testing
