#include "platform/audio/deemphasis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/testing/sox_deemphasis.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace platform::audio {
namespace {

using testing::emphasis_test_signal;

std::vector<int16_t> deemphasised(std::vector<int16_t> samples) {
  Deemphasis filter;
  filter.apply(samples.data(), static_cast<int64_t>(samples.size() / 2));
  return samples;
}

// What the analogue de-emphasis (1 + s·15 µs) / (1 + s·50 µs) does to a tone, in dB.
double analogue_gain_db(double frequency_hz) {
  const double w = 2 * std::numbers::pi * frequency_hz;
  const double t1 = 50e-6;
  const double t2 = 15e-6;
  return 10 * std::log10((1 + w * w * t2 * t2) / (1 + w * w * t1 * t1));
}

double rms(const std::vector<int16_t>& samples, std::size_t from) {
  double sum = 0;
  for (std::size_t i = from; i < samples.size(); ++i) sum += double{1} * samples[i] * samples[i];
  return std::sqrt(sum / static_cast<double>(samples.size() - from));
}

struct ToneCase {
  std::string name;
  double frequency_hz;
  friend void PrintTo(const ToneCase& c, std::ostream* out) { *out << c.frequency_hz << " Hz"; }
};

class DeemphasisResponse : public ::testing::TestWithParam<ToneCase> {};

// A second of a tone on both channels; the first 10 ms, while the filter settles, are left out.
// Within 0.1 dB of the analogue response: the filter keeps within 0.08 dB of it.
TEST_P(DeemphasisResponse, AttenuatesAToneAsTheAnalogueFilterDoes) {
  const double f = GetParam().frequency_hz;
  std::vector<int16_t> tone(2 * 44100);
  for (std::size_t n = 0; n < tone.size() / 2; ++n) {
    const auto value = static_cast<int16_t>(
        std::lround(20000 * std::sin(2 * std::numbers::pi * f * static_cast<double>(n) / 44100)));
    tone[2 * n] = tone[2 * n + 1] = value;
  }
  const std::vector<int16_t> out = deemphasised(tone);
  const std::size_t settled = 2 * 441;
  const double gain_db = 20 * std::log10(rms(out, settled) / rms(tone, settled));
  EXPECT_NEAR(gain_db, analogue_gain_db(f), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Tones, DeemphasisResponse,
                         ::testing::ValuesIn(std::vector<ToneCase>{
                             {"OneKilohertz", 1000},      // -0.37 dB
                             {"TenKilohertz", 10000},     // -7.60 dB
                             {"SixteenKilohertz", 16000}  // -9.04 dB
                         }),
                         support::case_name);

// sox's de-emphasis is a second-order filter of its own design, so the two agree closely but
// not bit for bit. The tolerance: on each channel of the test signal the difference stays 40 dB
// under the signal (measured: 48 dB on the tones, 45.6 dB on the noise), and no sample is more
// than 100 apart, 0.3 % of full scale (measured: 33 and 65). The analogue pole and zero mapped
// straight over miss both bounds on the noise (34.5 dB, 187 apart).
TEST(Deemphasis, AgreesWithSoxOnTonesAndNoise) {
  support::TempFolder folder("deemphasis");
  ASSERT_TRUE(folder.ok());
  const std::vector<int16_t> signal = emphasis_test_signal(44100);
  std::string error;
  const std::vector<int16_t> reference = testing::sox_deemphasis(signal, folder.path(), error);
  ASSERT_EQ(reference.size(), signal.size()) << error;
  const std::vector<int16_t> ours = deemphasised(signal);
  for (int channel : {0, 1}) {
    const testing::Difference d = testing::difference(ours, reference, channel);
    EXPECT_LT(d.relative_db, -40) << "channel " << channel;
    EXPECT_LE(d.largest, 100) << "channel " << channel;
  }
  // The signal itself is far from sox's output: the comparison can tell.
  EXPECT_GT(testing::difference(signal, reference, 1).relative_db, -10);
}

TEST(Deemphasis, PiecesComeOutAsTheWholeAndResetStartsAfresh) {
  const std::vector<int16_t> signal = emphasis_test_signal(5000);
  const std::vector<int16_t> whole = deemphasised(signal);
  std::vector<int16_t> pieces = signal;
  Deemphasis filter;
  int64_t done = 0;
  for (int64_t piece : {1, 2, 587, 588, 1000, 3}) {
    filter.apply(pieces.data() + 2 * done, piece);
    done += piece;
  }
  filter.apply(pieces.data() + 2 * done, 5000 - done);
  EXPECT_EQ(pieces, whole);

  std::vector<int16_t> again = signal;
  filter.reset();
  filter.apply(again.data(), 5000);
  EXPECT_EQ(again, whole);
}

TEST(Deemphasis, KeepsChannelsApartAndFullScaleInRange) {
  // A square wave at full scale on the left, silence on the right.
  std::vector<int16_t> square(2 * 1000, 0);
  for (std::size_t n = 0; n < 1000; ++n) square[2 * n] = (n / 3) % 2 ? int16_t{-32768} : 32767;
  const std::vector<int16_t> out = deemphasised(square);
  for (std::size_t n = 0; n < 1000; ++n) EXPECT_EQ(out[2 * n + 1], 0) << n;
  EXPECT_NE(out, square);
  // DC passes unchanged once settled.
  std::vector<int16_t> dc(2 * 200, -32768);
  EXPECT_EQ(deemphasised(dc).back(), -32768);
}

}  // namespace
}  // namespace platform::audio
