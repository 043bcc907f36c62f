// The AudioSink contract on the clock sink under a test clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/audio/audio_sink.h"
#include "platform/audio/testing/sink_contract.h"
#include "platform/audio/testing/test_clock.h"
#include "testing/support/case_name.h"

namespace platform::audio::testing {
namespace {

class ClockSinkHarness final : public SinkHarness {
 public:
  AudioSink& sink() override { return *sink_; }
  void play_out(int64_t frames) override {
    // The division rounds down, so one nanosecond is added to reach the last frame: at 44'100 Hz,
    // 8'000 frames give 181'405'895 ns, just short of the end, and 181'405'896 is past it.
    clock_->advance(std::chrono::nanoseconds{frames * 1'000'000'000 / sample_rate_hz + 1});
  }
  void pass_time() override { clock_->advance(std::chrono::seconds{5}); }

 private:
  // Declared before sink_, which is built on it; both then share the clock that play_out() and
  // pass_time() advance.
  std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
  std::unique_ptr<AudioSink> sink_ = make_clock_sink(clock_);
};

INSTANTIATE_TEST_SUITE_P(Sinks, SinkContract,
                         ::testing::Values(SinkKind{
                             "clock",
                             [] { return std::unique_ptr<SinkHarness>(new ClockSinkHarness); }}),
                         support::case_name);

}  // namespace
}  // namespace platform::audio::testing
