#include "platform/audio/sdl/sdl_sink.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/sdl/playback.h"
#include "platform/audio/sdl/sdl_device.h"

namespace platform::audio {

namespace {

// Frames the reader asks of the source at a time (about 93 ms, seven disc sectors).
constexpr int64_t read_chunk_frames = 4096;
// How long start() lets the reader get ahead before the device runs. Without it the first
// buffer would be silence, and the first sound a whole buffer late; a disc slower than this
// (a drive spinning up) is covered by the silence the callback plays until the ring is primed.
constexpr std::chrono::milliseconds prime_wait_ms{40};

class SdlSinkImpl final : public SdlSink {
 public:
  explicit SdlSinkImpl(SdlSinkOptions options)
      : options_(std::move(options)),
        playback_(static_cast<std::size_t>(options_.ring_frames), read_chunk_frames,
                  options_.clock ? options_.clock : steady_clock()) {}

  ~SdlSinkImpl() override { stop(); }

  bool start(int64_t from, int64_t to, std::shared_ptr<PcmSource> source,
             std::string& error) override {
    if (from < 0 || to < from) {
      error = "invalid range";
      return false;
    }
    if (!source) {
      error = "no audio to play";
      return false;
    }
    std::lock_guard control(control_mutex_);
    end_reader();
    if (!device_) {
      device_ =
          sdl::SdlDevice::open(options_.device_buffer_frames, &SdlSinkImpl::fill, this, error);
      if (!device_) {
        freeze();
        return false;
      }
    }
    // With the callback kept out, nothing of the old range stays in the ring.
    device_->lock();
    playback_.reset(from, to, device_->latency_frames());
    device_->unlock();
    {
      std::lock_guard state(state_mutex_);
      to_ = to;
      running_ = true;
    }
    reader_stop_.store(false);
    reader_ =
        std::thread([this, from, to, source = std::move(source)] { read(*source, from, to); });
    playback_.wait_primed(prime_wait_ms);
    device_->resume();
    return true;
  }

  void stop() override {
    std::lock_guard control(control_mutex_);
    // Closed first, so that the position kept is the last one the device played.
    device_.reset();
    freeze();
    end_reader();
  }

  int64_t position() const override {
    std::lock_guard state(state_mutex_);
    return running_ ? playback_.position() : frozen_;
  }

  bool finished() const override {
    std::lock_guard state(state_mutex_);
    if (!to_) return false;
    return running_ ? playback_.finished() : frozen_ >= *to_;
  }

  void set_channel_enabled(Channel channel, bool enabled) override {
    playback_.set_channel_enabled(channel, enabled);
  }

  SdlSinkStatistics statistics() const override { return playback_.statistics(); }

  bool wait_finished(std::chrono::milliseconds timeout) const override {
    {
      std::lock_guard state(state_mutex_);
      if (!running_) return to_ && frozen_ >= *to_;
    }
    return playback_.wait_finished(timeout);
  }

 private:
  static void fill(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlSinkImpl*>(user);
    self->playback_.fill(reinterpret_cast<int16_t*>(stream), bytes / (channel_count * 2));
  }

  // Keeps the position heard now for while nothing plays.
  void freeze() {
    std::lock_guard state(state_mutex_);
    if (!running_) return;
    frozen_ = playback_.position();
    running_ = false;
  }

  void end_reader() {
    if (!reader_.joinable()) return;
    reader_stop_.store(true);
    playback_.wake_reader();
    reader_.join();
  }

  // The reader thread: keeps the ring filled until the range is stored or the sink stops.
  void read(PcmSource& source, int64_t from, int64_t to) {
    std::vector<int16_t> chunk(static_cast<std::size_t>(read_chunk_frames) * channel_count);
    sdl::PcmRing& ring = playback_.ring();
    bool source_ended = false;
    int64_t next = from;
    while (next < to && !reader_stop_.load()) {
      const uint32_t seen = playback_.taken_count();
      const int64_t wanted = std::min(read_chunk_frames, to - next);
      if (static_cast<int64_t>(ring.writable_frames()) < wanted) {
        playback_.wait_for_taking(seen);
        continue;
      }
      const int64_t got =
          source_ended ? 0
                       : std::clamp<int64_t>(source.read(next, chunk.data(), wanted), 0, wanted);
      // A source that ends early leaves silence for the rest of the range.
      if (got < wanted) {
        source_ended = true;
        std::fill(chunk.begin() + got * channel_count, chunk.begin() + wanted * channel_count,
                  int16_t{0});
      }
      ring.write(chunk.data(), static_cast<std::size_t>(wanted));
      playback_.stored(wanted);
      next += wanted;
    }
    if (next >= to) playback_.stored_all();
  }

  const SdlSinkOptions options_;
  sdl::Playback playback_;

  std::mutex control_mutex_;  // start() and stop()
  std::unique_ptr<sdl::SdlDevice> device_;
  std::thread reader_;
  std::atomic<bool> reader_stop_{false};

  mutable std::mutex state_mutex_;
  bool running_ = false;
  int64_t frozen_ = 0;
  std::optional<int64_t> to_;
};

}  // namespace

std::unique_ptr<SdlSink> make_sdl_sink(SdlSinkOptions options) {
  return std::make_unique<SdlSinkImpl>(std::move(options));
}

}  // namespace platform::audio
