#include "platform/audio/sdl/sdl_sink.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/sdl/playback.h"
#include "platform/audio/sdl/sdl_device.h"
#include "platform/audio/sdl/sdl_library.h"

namespace platform::audio {

namespace {

using std::chrono::milliseconds;

// Frames the reader asks of the source at a time (about 93 ms, seven disc sectors).
constexpr int64_t read_chunk_frames = 4096;
// How long a newly opened device is held back for the reader to get ahead, so that its first
// buffer is audio rather than silence (a disc still spinning up is not waited for).
constexpr milliseconds prime_wait_ms{40};
// The longest a device kept open goes unchecked for having been given up by SDL: a loss SDL
// reports is noticed within this. A device that stalls, or has been idle long enough to close, is
// looked at when that is due, if sooner.
constexpr milliseconds watch_interval_ms{1'000};
// How soon the watcher looks again when it could not look (a start() or stop() under way), and
// the least it sleeps.
constexpr milliseconds watch_retry_ms{50};
// What a device closed at the end of a sink still holds is let out before it closes: the server's
// buffer and SDL's, with room to spare.
constexpr milliseconds close_tail_ms{250};
// Buffers of silence a device joining a server's mix begins with: PulseAudio drops the first
// frames of a new stream, and one buffer covers them (with none, the recording through a null
// sink's monitor lacks the range's first frames).
constexpr int lead_in_buffers = 1;
// A device whose callback has not run for this long is taken for lost: some backends (SDL's
// PipeWire one) never report their server going away. Far above the longest gap seen, that of a
// stream's first buffer on a server with nothing else to play.
constexpr milliseconds stall_limit_ms{2'000};

// What the device's callback uses. Shared, since a device handed over for closing may call back
// after the sink is gone.
struct Output {
  explicit Output(std::shared_ptr<const Clock> clock) : playback(std::move(clock)) {}
  sdl::Playback playback;
};

// A device being opened on the opener thread, and whether start() is still waiting to hear of it.
struct Opening {
  std::mutex mutex;
  std::condition_variable answered;
  bool connected = false;  // SDL's audio is up, the device not yet open
  bool done = false;
  std::string error;  // when done without a device
  bool caller_gone = false;
};

class SdlSinkImpl final : public SdlSink {
 public:
  explicit SdlSinkImpl(SdlSinkOptions options)
      : options_(std::move(options)),
        clock_(options_.clock ? options_.clock : steady_clock()),
        output_(std::make_shared<Output>(clock_)) {
    // Loading SDL and the thirty libraries it brings takes longer than a play may keep its
    // caller: it is done ahead, on a thread of its own. Only the library is loaded; which output
    // it uses is chosen when the first play opens the device.
    preload_ = std::thread([] {
      std::string ignored;
      sdl::sdl_library(ignored);
    });
  }

  ~SdlSinkImpl() override {
    // Never left loading while the process ends: the libraries' own ending would race with it.
    // Only a sink ended within milliseconds of being made, or of its first play, waits here.
    preload_.join();
    if (opener_.joinable()) opener_.join();
    std::lock_guard control(control_mutex_);
    output_->playback.halt();
    {
      std::lock_guard lock(watch_mutex_);
      quit_ = true;
    }
    watch_changed_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    std::unique_ptr<sdl::SdlDevice> device;
    {
      std::lock_guard lock(device_mutex_);
      device = std::move(device_);
    }
    if (!device) return;
    if (device->writes_file()) {
      device.reset();
    } else {
      // A driver that holds nothing back has no tail to let out.
      const milliseconds tail = device->latency_frames() > 0 ? close_tail_ms : milliseconds{0};
      sdl::close_later(std::move(device), output_, tail);
    }
  }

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
    std::shared_ptr<Opening> opening;
    {
      std::lock_guard lock(device_mutex_);
      if (!device_ && !opening_) opening = opening_ = std::make_shared<Opening>();
      stopped_while_opening_ = false;
    }
    failed_.store(false);
    const uint64_t range = ++range_number_;
    auto feed = std::make_shared<sdl::RangeFeed>(static_cast<std::size_t>(options_.ring_frames),
                                                 read_chunk_frames, from, to);
    // The reader is never joined: one still blocked on the disc must not hold up the caller.
    // It owns what it uses, and leaves once its feed is cancelled.
    std::thread([feed, source = std::move(source), failed_range = failed_range_, range] {
      if (!read(*source, *feed)) failed_range->store(range);
    }).detach();
    if (opening) {
      // Connecting to a sound server takes longer than a play may keep its caller: the device
      // is opened on a thread of its own while the reader fills the ring.
      if (opener_.joinable()) opener_.join();  // the last one, which has handed its device over
      opener_ = std::thread([this, opening, feed] {
        open_device(*opening, *feed);
        sdl::end_sdl_thread();
      });
      // A machine with no output at all (no driver, no server to connect to) is told to the
      // caller: that fails before the device is opened, and quickly. SDL is loaded when the sink
      // is made, so only a play within milliseconds of that waits for the loading too.
      std::unique_lock lock(opening->mutex);
      opening->answered.wait(lock, [&] { return opening->done || opening->connected; });
      if (opening->done && !opening->error.empty()) {
        error = opening->error;
        lock.unlock();
        feed->cancel();
        // The next start() tries again, whether or not the opener has let go yet.
        std::lock_guard device_lock(device_mutex_);
        if (opening_ == opening) opening_.reset();
        return false;
      }
      opening->caller_gone = true;
    }
    output_->playback.begin(feed);
    return true;
  }

  void stop() override {
    std::lock_guard control(control_mutex_);
    std::unique_ptr<sdl::SdlDevice> closing;
    {
      std::lock_guard lock(device_mutex_);
      // A file is complete once its device is closed: then it holds what was handed.
      if (device_ && device_->writes_file()) closing = std::move(device_);
      if (opening_) stopped_while_opening_ = true;
    }
    closing.reset();
    output_->playback.halt();
  }

  int64_t position() const override { return output_->playback.position(); }

  bool finished() const override { return output_->playback.finished(); }

  bool failed() const override {
    const uint64_t range = range_number_.load();
    return failed_.load() || (range != 0 && failed_range_->load() == range);
  }

  void set_channel_enabled(Channel channel, bool enabled) override {
    output_->playback.set_channel_enabled(channel, enabled);
  }

  SdlSinkStatistics statistics() const override { return output_->playback.statistics(); }

  bool wait_finished(milliseconds timeout) const override {
    return output_->playback.wait_finished(timeout);
  }

 private:
  static void fill(void* user, Uint8* stream, int bytes) {
    static_cast<Output*>(user)->playback.fill(reinterpret_cast<int16_t*>(stream),
                                              bytes / (channel_count * 2));
  }

  // The opener thread: opens the device, lets the reader prime the ring, then lets the device run,
  // so that its first buffer is the range's first frames.
  void open_device(Opening& opening, sdl::RangeFeed& first_feed) {
    std::string error;
    std::unique_ptr<sdl::SdlDevice> device = sdl::SdlDevice::open(
        options_.device_buffer_frames, &SdlSinkImpl::fill, output_.get(), error, [&opening] {
          {
            std::lock_guard lock(opening.mutex);
            opening.connected = true;
          }
          opening.answered.notify_all();
        });
    if (!device) {
      {
        std::lock_guard lock(opening.mutex);
        opening.done = true;
        opening.error = error.empty() ? "no sound output is available" : error;
        if (opening.caller_gone) {
          // Too late to refuse the play: it fails instead, and so does any begun since, which
          // waited for this device.
          failed_.store(true);
          output_->playback.halt();
        }
      }
      opening.answered.notify_all();
      // Only now may a start() open another (unless the refused one has already).
      std::lock_guard lock(device_mutex_);
      if (opening_.get() == &opening) opening_.reset();
      return;
    }
    // Devices that hold output back join a server's mix: they begin with silence.
    const int latency = device->latency_frames();
    output_->playback.restart_output(latency, latency > 0 ? lead_in_buffers * latency : 0);
    first_feed.wait_primed(prime_wait_ms);
    const bool writes_file = device->writes_file();
    std::unique_ptr<sdl::SdlDevice> unused;
    {
      std::lock_guard lock(device_mutex_);
      if (opening_.get() == &opening) opening_.reset();
      // A file device is opened for one range: one stopped while it opened is not begun.
      if (writes_file && stopped_while_opening_) {
        unused = std::move(device);
      } else {
        device_ = std::move(device);
        device_->resume();
        resumed_at_ = clock_->now();
      }
    }
    unused.reset();
    // The watcher takes its own lock before the device's: never the other way round.
    if (!writes_file) {
      {
        std::lock_guard watch_lock(watch_mutex_);
        device_watched_ = true;
      }
      watch_changed_.notify_all();
      if (!watcher_.joinable()) watcher_ = std::thread([this] { watch(); });
    }
    std::lock_guard lock(opening.mutex);
    opening.done = true;
    opening.answered.notify_all();
  }

  // The reader thread: keeps the ring filled until the range is stored or cancelled. False when
  // the source failed: the range cannot be played.
  static bool read(PcmSource& source, sdl::RangeFeed& feed) {
    std::vector<int16_t> chunk(static_cast<std::size_t>(read_chunk_frames) * channel_count);
    sdl::PcmRing& ring = feed.ring();
    bool source_ended = false;
    int64_t next = feed.from();
    const int64_t to = feed.to();
    while (next < to && !feed.cancelled()) {
      const int64_t wanted = std::min(read_chunk_frames, to - next);
      if (static_cast<int64_t>(ring.writable_frames()) < wanted) {
        feed.wait_for_room(to - next);
        continue;
      }
      const int64_t read = source_ended ? 0 : source.read(next, chunk.data(), wanted);
      if (read < 0) return false;
      const int64_t got = std::min(read, wanted);
      // A source that ends early leaves silence for the rest of the range.
      if (got < wanted) {
        source_ended = true;
        std::fill(chunk.begin() + got * channel_count, chunk.begin() + wanted * channel_count,
                  int16_t{0});
      }
      ring.write(chunk.data(), static_cast<std::size_t>(wanted));
      feed.stored(wanted);
      next += wanted;
    }
    if (next >= to) feed.stored_all();
    return true;
  }

  // Notices a device SDL gave up (its server went away): the range playing fails, and the device
  // is closed here, so that the next start() opens a new one without waiting for the old. Closes
  // a device that has played nothing for a while too. Sleeps while there is no device.
  void watch() {
    std::unique_lock lock(watch_mutex_);
    // On clock_, since when no range has played; zero while one plays.
    std::chrono::nanoseconds idle_since{0};
    milliseconds next_look = watch_interval_ms;
    while (!quit_) {
      if (!device_watched_) {
        watch_changed_.wait(lock, [this] { return quit_ || device_watched_; });
        idle_since = std::chrono::nanoseconds{0};
        next_look = watch_interval_ms;
        continue;
      }
      if (watch_changed_.wait_for(lock, next_look, [this] { return quit_; })) break;
      // A start() or stop() under way is let be: the device is looked at again shortly.
      next_look = watch_retry_ms;
      std::unique_lock control(control_mutex_, std::try_to_lock);
      if (!control.owns_lock()) continue;
      std::unique_ptr<sdl::SdlDevice> ended;
      bool lost = false;
      {
        std::lock_guard device_lock(device_mutex_);
        if (!device_) {
          device_watched_ = false;
          continue;
        }
        const std::optional<bool> alive = device_->alive();
        if (!alive) continue;
        const auto now = clock_->now();
        const auto last = output_->playback.last_fill_at().value_or(resumed_at_);
        const auto stalls_at = std::max(last, resumed_at_) + stall_limit_ms;
        lost = !*alive || now > stalls_at;
        if (output_->playback.playing()) {
          idle_since = std::chrono::nanoseconds{0};
        } else if (idle_since == std::chrono::nanoseconds{0}) {
          idle_since = now;
        }
        const bool idle = idle_since != std::chrono::nanoseconds{0};
        const bool idle_long = idle && now - idle_since > options_.idle_close;
        if (!lost && !idle_long) {
          const auto due = idle ? std::min(stalls_at, idle_since + options_.idle_close) : stalls_at;
          next_look = std::clamp(std::chrono::ceil<milliseconds>(due - now), watch_retry_ms,
                                 watch_interval_ms);
          continue;
        }
        ended = std::move(device_);
        device_watched_ = false;
      }
      if (lost && output_->playback.playing()) failed_.store(true);
      output_->playback.halt();
      sdl::close_later(std::move(ended), output_, milliseconds{0});
    }
  }

  const SdlSinkOptions options_;
  std::thread preload_;
  const std::shared_ptr<const Clock> clock_;
  const std::shared_ptr<Output> output_;
  std::atomic<bool> failed_{false};
  // Ranges are numbered; a reader whose source failed notes its range's number here. Shared with
  // the readers, which may outlive the sink.
  std::atomic<uint64_t> range_number_{0};
  const std::shared_ptr<std::atomic<uint64_t>> failed_range_ =
      std::make_shared<std::atomic<uint64_t>>(0);

  std::mutex control_mutex_;  // start(), stop() and the end of the sink
  std::mutex device_mutex_;   // device_, between the control thread and the watcher
  std::unique_ptr<sdl::SdlDevice> device_;
  std::shared_ptr<Opening> opening_;  // while a device is being opened
  bool stopped_while_opening_ = false;
  std::thread opener_;                      // started by start(), only while control_mutex_ is held
  std::chrono::nanoseconds resumed_at_{0};  // on clock_, when device_ began to run

  std::mutex watch_mutex_;
  std::condition_variable watch_changed_;
  bool quit_ = false;
  bool device_watched_ = false;  // a device is open for the watcher to look after
  std::thread watcher_;
};

}  // namespace

std::unique_ptr<SdlSink> make_sdl_sink(SdlSinkOptions options) {
  return std::make_unique<SdlSinkImpl>(std::move(options));
}

}  // namespace platform::audio
