// The AudioSink contract on the SDL sink, on SDL's disk driver.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/sdl/sdl_sink.h"
#include "platform/audio/testing/counter_source.h"
#include "platform/audio/testing/sink_contract.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace platform::audio::testing {
namespace {

class SdlSinkHarness final : public SinkHarness {
 public:
  SdlSinkHarness() {
    EXPECT_TRUE(folder_.ok());
    use_disk_audio(path_);
  }
  AudioSink& sink() override { return *sink_; }
  void play_out(int64_t) override {
    ASSERT_TRUE(sink_->wait_finished(std::chrono::milliseconds{20'000}));
  }
  void pass_time() override {}

 private:
  // First, so that the output's file goes after the sink.
  support::TempFolder folder_{"sink-contract"};
  std::string path_ = folder_.file("output.raw");
  std::unique_ptr<SdlSink> sink_ = make_sdl_sink();
};

INSTANTIATE_TEST_SUITE_P(Sinks, SinkContract,
                         ::testing::Values(SinkKind{
                             "sdl",
                             [] { return std::unique_ptr<SinkHarness>(new SdlSinkHarness); }}),
                         support::case_name);

}  // namespace
}  // namespace platform::audio::testing
