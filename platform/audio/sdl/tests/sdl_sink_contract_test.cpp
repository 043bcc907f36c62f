// The AudioSink contract on the SDL sink, on SDL's disk driver.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio/sdl/sdl_sink.h"
#include "platform/audio/testing/counter_source.h"
#include "platform/audio/testing/sink_contract.h"

namespace platform::audio::testing {
namespace {

class SdlSinkHarness final : public SinkHarness {
 public:
  SdlSinkHarness() { use_disk_audio(path_); }
  ~SdlSinkHarness() override {
    sink_.reset();
    std::filesystem::remove(path_);
  }
  AudioSink& sink() override { return *sink_; }
  void play_out(int64_t) override {
    ASSERT_TRUE(sink_->wait_finished(std::chrono::milliseconds{20'000}));
  }
  void pass_time() override {}

 private:
  std::string path_ = ::testing::TempDir() + "sink-contract-" + std::to_string(getpid()) + ".raw";
  std::unique_ptr<SdlSink> sink_ = make_sdl_sink();
};

INSTANTIATE_TEST_SUITE_P(Sinks, SinkContract,
                         ::testing::Values(SinkKind{
                             "sdl",
                             [] { return std::unique_ptr<SinkHarness>(new SdlSinkHarness); }}),
                         sink_kind_name);

}  // namespace
}  // namespace platform::audio::testing
