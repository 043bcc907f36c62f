#include "platform/audio/audio_sink.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace platform::audio {

namespace {

// Keeps time only: while running, the position is the frame that a perfect output would be
// playing now, counted on the clock from the moment of start(). It never reads the source.
class ClockSink final : public AudioSink {
 public:
  explicit ClockSink(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}

  bool start(int64_t from, int64_t to, std::shared_ptr<PcmSource> source,
             std::string& error) override {
    (void)source;
    if (from < 0 || to < from) {
      error = "invalid range";
      return false;
    }
    std::lock_guard lock(mutex_);
    from_ = from;
    to_ = to;
    started_at_ = clock_->now();
    running_ = true;
    frozen_ = from;
    return true;
  }

  void stop() override {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    frozen_ = running_position();
    running_ = false;
  }

  int64_t position() const override {
    std::lock_guard lock(mutex_);
    return running_ ? running_position() : frozen_;
  }

  bool finished() const override {
    std::lock_guard lock(mutex_);
    if (!to_) return false;
    return (running_ ? running_position() : frozen_) >= *to_;
  }

 private:
  int64_t running_position() const {
    const auto elapsed_ns = std::max<int64_t>(0, (clock_->now() - started_at_).count());
    // Split the product so that hours of playing stay far from overflow.
    constexpr int64_t ns_per_s = 1'000'000'000;
    const int64_t frames =
        elapsed_ns / ns_per_s * sample_rate_hz + elapsed_ns % ns_per_s * sample_rate_hz / ns_per_s;
    return std::min(from_ + frames, *to_);
  }

  std::shared_ptr<const Clock> clock_;
  mutable std::mutex mutex_;
  int64_t from_ = 0;
  std::optional<int64_t> to_;
  std::chrono::nanoseconds started_at_{0};
  bool running_ = false;
  int64_t frozen_ = 0;
};

}  // namespace

std::unique_ptr<AudioSink> make_clock_sink(std::shared_ptr<const Clock> clock) {
  return std::make_unique<ClockSink>(std::move(clock));
}

}  // namespace platform::audio
