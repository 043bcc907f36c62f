#pragma once

// The AudioSink contract as one suite, for every sink to instantiate in its own tests:
//   INSTANTIATE_TEST_SUITE_P(Sinks, SinkContract, ::testing::Values(SinkKind{"name", make}),
//                            support::case_name);

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/audio_sink.h"
#include "platform/audio/testing/counter_source.h"

namespace platform::audio::testing {

// What a test needs of a sink besides the contract: a way to let a range play to its end.
class SinkHarness {
 public:
  virtual ~SinkHarness() = default;
  virtual AudioSink& sink() = 0;
  // Returns once the range given last has been heard to its end.
  virtual void play_out(int64_t frames) = 0;
  // Time passes (as far as the sink can tell without sleeping).
  virtual void pass_time() = 0;
};

struct SinkKind {
  std::string name;
  std::function<std::unique_ptr<SinkHarness>()> make;
};

class SinkContract : public ::testing::TestWithParam<SinkKind> {
 protected:
  void start(int64_t from, int64_t to) {
    std::string error;
    ASSERT_TRUE(sink().start(from, to, source_, error)) << error;
  }
  AudioSink& sink() { return harness_->sink(); }

  std::unique_ptr<SinkHarness> harness_ = GetParam().make();
  std::shared_ptr<CounterSource> source_ = std::make_shared<CounterSource>();
};

}  // namespace platform::audio::testing
