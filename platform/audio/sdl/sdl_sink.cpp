#include "platform/audio/sdl/sdl_sink.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/sdl/playback.h"
#include "platform/audio/sdl/sdl_device.h"
#include "platform/audio/sdl/sdl_library.h"

namespace platform::audio {

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Steady = std::chrono::steady_clock;

// Frames the reader asks of the source at a time (about 93 ms, seven disc sectors).
constexpr int64_t read_chunk_frames = 4096;
// How long a newly opened device is held back for the reader to get ahead, so that its first
// buffer is audio rather than silence (a disc still spinning up is not waited for).
constexpr milliseconds prime_wait_ms{40};
// The longest a device kept open goes unchecked for having been given up by SDL. A device that
// stalls, or has been idle long enough to close, is looked at when that is due, if sooner.
constexpr milliseconds watch_interval_ms{1'000};
// How soon the owner looks again when it could not look (SDL busy with another device), and the
// least it sleeps between looks.
constexpr milliseconds watch_retry_ms{50};
// A look that comes this much later than it was due: the whole process was held (stopped,
// traced, the machine asleep), the device's callback with it. That stall is none of the output's.
constexpr milliseconds held_margin_ms{500};
// What a device closed at the end of a sink still holds is let out before it closes: the server's
// buffer and SDL's, with room to spare.
constexpr milliseconds close_tail_ms{250};
// Buffers of silence a device joining a server's mix begins with: PulseAudio drops the first
// frames of a new stream, and one buffer covers them (with none, the recording through a null
// sink's monitor lacks the range's first frames).
constexpr int lead_in_buffers = 1;
// A device whose callback has not run for this long is taken for lost: some backends (SDL's
// PipeWire one) never report their server going away. Before its first buffer a device is given
// far more than the longest gap seen, that of a stream's first buffer on a server with nothing
// else to play; once it runs, its buffers come every 23 ms, and a gap of half a second is a
// server gone (noticed that soon, a restarted server is heard again within a second).
constexpr milliseconds first_buffer_limit_ms{2'000};
constexpr milliseconds stall_limit_ms{500};
// Between attempts to open an output again after one went away: short at first, and never long,
// so that a server started again is heard within a second.
constexpr milliseconds reconnect_first_ms{100};
constexpr milliseconds reconnect_most_ms{500};
// SDL is loaded once per process, as the first sink is made; a play waits this long at most for
// the loading before its wait for the device's answer begins.
constexpr milliseconds loading_wait_ms{5'000};

// A range for the reader to store.
struct ReadJob {
  std::shared_ptr<sdl::RangeFeed> feed;
  std::shared_ptr<PcmSource> source;
  uint64_t range = 0;
};

// What the sink, its two threads and the device's callback share. The threads hold it, so that
// it outlives the sink while they end: the owner closing the device, the reader leaving a read
// that still blocks on the disc.
//
// One mutex guards the state below it; the playback has its own, which the audio callback takes
// and which is taken under this one, never the other way round. Neither is held while a device
// is opened or closed.
class Core : public std::enable_shared_from_this<Core> {
 public:
  Core(SdlSinkOptions options, std::shared_ptr<const Clock> clock)
      : options_(std::move(options)), clock_(std::move(clock)), playback_(clock_) {}

  void run() {
    std::thread([self = shared_from_this()] { self->own(); }).detach();
    std::thread([self = shared_from_this()] { self->read_ranges(); }).detach();
  }

  // The sink is gone: the threads end, the owner closing the device. Waits for SDL's loading and
  // a device being opened: neither may be left under way while the process ends.
  void quit() {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return loaded_ && opening_attempt_ == 0; });
      quit_ = true;
      drop_range_locked();
      resume_from_.reset();
    }
    playback_.halt();
    changed_.notify_all();
  }

  bool start(int64_t from, int64_t to, std::shared_ptr<PcmSource> source, std::string& error) {
    std::unique_lock lock(mutex_);
    failed_.store(false);
    failure_reason_.clear();
    // A new range replaces a play held for an output that went away.
    resume_from_.reset();
    std::shared_ptr<sdl::RangeFeed> feed = new_range_locked(from, to, std::move(source));
    if (device_) {
      playback_.begin(feed);
      return true;
    }
    // The owner opens the device (or is opening one already) while the reader fills the ring;
    // the caller waits for the answer, since a machine without sound says so quickly.
    uint64_t attempt = opening_attempt_;
    // A stop() while it opens no longer holds: this range is played on that device.
    stopped_while_opening_ = false;
    if (attempt == 0) {
      attempt = ++attempts_;
      open_asked_ = attempt;
      changed_.notify_all();
    }
    answer_awaited_ = true;
    // An owner still closing the last device keeps the answer past the wait: then a failure
    // fails the play instead.
    changed_.wait_for(lock, loading_wait_ms, [this] { return quit_ || loaded_; });
    changed_.wait_for(lock, sdl_open_answer_wait, [&] { return quit_ || answered_ >= attempt; });
    answer_awaited_ = false;
    if (answered_ == attempt && !answer_error_.empty()) {
      error = answer_error_;
      drop_range_locked();
      return false;
    }
    playback_.begin(feed);
    return true;
  }

  void stop() {
    std::unique_ptr<sdl::SdlDevice> closing;
    {
      std::lock_guard lock(mutex_);
      resume_from_.reset();
      drop_range_locked();
      // A file is complete once its device is closed: then it holds what was handed.
      if (device_ && device_->writes_file()) closing = take_device_locked();
      if (opening_attempt_ != 0) stopped_while_opening_ = true;
    }
    closing.reset();
    playback_.halt();
    changed_.notify_all();
  }

  bool failed() const {
    const uint64_t range = range_number_.load();
    return failed_.load() || (range != 0 && failed_range_.load() == range);
  }

  std::string failure_reason() const {
    std::lock_guard lock(mutex_);
    if (failed_.load()) return failure_reason_;
    return failed() ? "the disc could not be read" : std::string();
  }

  sdl::Playback& playback() { return playback_; }

  // Waits for the range's end, through a hold for an output to come back.
  bool wait_finished(milliseconds timeout) {
    const Steady::time_point deadline = Steady::now() + timeout;
    while (!playback_.wait_finished(deadline - Steady::now())) {
      std::unique_lock lock(mutex_);
      changed_.wait_until(lock, deadline, [this] { return !resume_from_; });
      // Halted for good, or out of time.
      if (!playback_.playing() || Steady::now() >= deadline) return false;
    }
    return true;
  }

  static void fill(void* user, Uint8* stream, int bytes) {
    auto* core = static_cast<Core*>(user);
    // SDL calls back a device it has given up, at the same pace, and throws the buffer away:
    // nothing is handed then, so the position stays at what was heard.
    const sdl::SdlDevice* device = core->callback_device_.load(std::memory_order_acquire);
    if (device != nullptr && device->given_up()) {
      std::memset(stream, 0, static_cast<std::size_t>(bytes));
      return;
    }
    core->playback_.fill(reinterpret_cast<int16_t*>(stream), bytes / (channel_count * 2));
  }

 private:
  // A feed for [from, to), handed to the reader; begun on the playback by the caller.
  std::shared_ptr<sdl::RangeFeed> new_range_locked(int64_t from, int64_t to,
                                                   std::shared_ptr<PcmSource> source) {
    drop_range_locked();
    auto feed = std::make_shared<sdl::RangeFeed>(static_cast<std::size_t>(options_.ring_frames),
                                                 read_chunk_frames, from, to);
    job_ = {feed, source, ++range_number_};
    feed_ = feed;
    source_ = std::move(source);
    to_ = to;
    changed_.notify_all();
    return feed;
  }

  // The range begun last is not wanted any more; a reader at work on it leaves it.
  void drop_range_locked() {
    if (feed_) feed_->cancel();
    job_ = {};
    feed_.reset();
    source_.reset();
  }

  std::unique_ptr<sdl::SdlDevice> take_device_locked() {
    callback_device_.store(nullptr, std::memory_order_release);
    return std::move(device_);
  }

  void fail_locked(std::string reason) {
    failure_reason_ = std::move(reason);
    failed_.store(true);
  }

  // The owner thread: loads SDL, then opens, watches and closes the device as asked.
  void own() {
    {
      std::string ignored;
      sdl::sdl_library(ignored);
      std::lock_guard lock(mutex_);
      loaded_ = true;
    }
    changed_.notify_all();
    std::unique_lock lock(mutex_);
    while (!quit_) {
      if (open_asked_ != 0 || (resume_from_ && !device_ && Steady::now() >= next_retry_)) {
        open_device(lock);
      } else if (!device_) {
        auto asked = [this] { return quit_ || open_asked_ != 0; };
        if (resume_from_) {
          changed_.wait_until(lock, next_retry_, asked);
        } else {
          changed_.wait(lock, [&] { return asked() || resume_from_; });
        }
      } else if (device_->writes_file()) {
        // Opened for one range and closed by stop(): nothing to look after.
        changed_.wait(lock, [this] { return quit_ || open_asked_ != 0 || !device_; });
      } else {
        const Steady::time_point due = Steady::now() + next_look_;
        if (!changed_.wait_until(lock, due, [this] { return quit_ || open_asked_ != 0; }))
          look(lock, due);
      }
    }
    std::unique_ptr<sdl::SdlDevice> device = take_device_locked();
    lock.unlock();
    // A driver that holds nothing back has no tail to let out.
    if (device && !device->writes_file() && device->latency_frames() > 0)
      std::this_thread::sleep_for(close_tail_ms);
    device.reset();
    sdl::end_sdl_thread();
  }

  // Opens a device, for a start() that asked or for a play whose output went away; lets the
  // reader prime the ring, then lets the device run, so that its first buffer is the range's.
  void open_device(std::unique_lock<std::mutex>& lock) {
    const bool reconnecting = open_asked_ == 0;
    const uint64_t attempt = reconnecting ? ++attempts_ : open_asked_;
    open_asked_ = 0;
    opening_attempt_ = attempt;
    stopped_while_opening_ = false;
    changed_.notify_all();
    const std::string driver = reconnecting ? lost_driver_ : std::string();
    lock.unlock();
    std::string error;
    std::unique_ptr<sdl::SdlDevice> device =
        sdl::SdlDevice::open(options_.device_buffer_frames, &Core::fill, this, error, driver);
    lock.lock();
    answered_ = attempt;
    answer_error_ = device ? std::string() : error;
    changed_.notify_all();
    if (!device) {
      opening_attempt_ = 0;
      if (resume_from_) {
        if (Steady::now() >= reconnect_until_) {
          fail_locked("the sound output went away and did not come back within " +
                      std::to_string(options_.reconnect_for.count() / 1000) + " s: " + error);
          resume_from_.reset();
        } else {
          retry_gap_ = std::min(retry_gap_ * 2, reconnect_most_ms);
          next_retry_ = Steady::now() + retry_gap_;
        }
      } else if (!reconnecting && !answer_awaited_) {
        // Too late to refuse the play: it fails instead.
        fail_locked(error);
        playback_.halt();
      }
      return;
    }
    // Devices that hold output back join a server's mix: they begin with silence.
    const int latency = device->latency_frames();
    playback_.restart_output(latency, latency > 0 ? lead_in_buffers * latency : 0);
    if (resume_from_) {
      // The play goes on from the frame heard last, on the new device.
      playback_.begin(new_range_locked(*resume_from_, to_, source_));
      resume_from_.reset();
    }
    const std::shared_ptr<sdl::RangeFeed> feed = feed_;
    lock.unlock();
    if (feed) feed->wait_primed(prime_wait_ms);
    lock.lock();
    opening_attempt_ = 0;
    // A file device is opened for one range: one stopped while it opened is not begun.
    if (quit_ || (device->writes_file() && stopped_while_opening_)) {
      lock.unlock();
      device.reset();
      lock.lock();
    } else {
      callback_device_.store(device.get(), std::memory_order_release);
      device_ = std::move(device);
      device_->resume();
      resumed_at_ = clock_->now();
      idle_since_.reset();
      next_look_ = watch_interval_ms;
    }
    changed_.notify_all();
  }

  // Notices a device SDL gave up or that stalls (its server went away): a play on it is held for
  // an output to come back, and the device is closed. Closes a device that has played nothing for
  // a while too.
  void look(std::unique_lock<std::mutex>& lock, Steady::time_point due) {
    next_look_ = watch_retry_ms;
    if (Steady::now() - due > held_margin_ms) {
      // Held with the whole process: the callback is given its time again from now.
      resumed_at_ = clock_->now();
      return;
    }
    const std::optional<bool> alive = device_->alive();
    if (!alive) return;
    const nanoseconds now = clock_->now();
    const std::optional<nanoseconds> last_fill = playback_.last_fill_at();
    const bool running = last_fill && *last_fill > resumed_at_;
    const nanoseconds stalls_at =
        running ? *last_fill + stall_limit_ms : resumed_at_ + first_buffer_limit_ms;
    const bool playing = playback_.playing() && !playback_.finished();
    if (!*alive || now > stalls_at) {
      if (playing) {
        resume_from_ = playback_.interrupt();
        lost_driver_ = device_->driver();
        reconnect_until_ = Steady::now() + options_.reconnect_for;
        retry_gap_ = reconnect_first_ms;
        next_retry_ = Steady::now() + retry_gap_;
      }
      close_device(lock);
      return;
    }
    if (playing || !idle_since_) {
      idle_since_ = playing ? std::nullopt : std::optional(now);
    } else if (now - *idle_since_ > options_.idle_close) {
      close_device(lock);
      return;
    }
    const nanoseconds due_next =
        idle_since_ ? std::min(stalls_at, *idle_since_ + options_.idle_close) : stalls_at;
    next_look_ = std::clamp(std::chrono::ceil<milliseconds>(due_next - now), watch_retry_ms,
                            watch_interval_ms);
  }

  void close_device(std::unique_lock<std::mutex>& lock) {
    std::unique_ptr<sdl::SdlDevice> closing = take_device_locked();
    lock.unlock();
    closing.reset();
    lock.lock();
  }

  // The reader thread: stores each range handed to it until it is stored or dropped.
  void read_ranges() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return quit_ || job_.feed; });
      if (quit_) return;
      ReadJob job = std::exchange(job_, {});
      lock.unlock();
      if (!read(*job.source, *job.feed)) failed_range_.store(job.range);
      job = {};
      lock.lock();
    }
  }

  // Keeps the ring filled until the range is stored or cancelled. False when the source failed:
  // the range cannot be played.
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

  const SdlSinkOptions options_;
  const std::shared_ptr<const Clock> clock_;
  sdl::Playback playback_;
  // The device whose callback runs, for the callback's look at it.
  std::atomic<const sdl::SdlDevice*> callback_device_{nullptr};
  std::atomic<bool> failed_{false};
  // Ranges are numbered; the reader notes here the number of one whose source failed.
  std::atomic<uint64_t> range_number_{0};
  std::atomic<uint64_t> failed_range_{0};

  mutable std::mutex mutex_;
  // Every change the owner, the reader or a waiting start() may wait for.
  std::condition_variable changed_;
  bool quit_ = false;
  bool loaded_ = false;
  std::unique_ptr<sdl::SdlDevice> device_;
  std::string failure_reason_;

  // Attempts to open a device are numbered. start() asks for one and waits for its answer.
  uint64_t attempts_ = 0;
  uint64_t open_asked_ = 0;       // asked for and not yet begun
  uint64_t opening_attempt_ = 0;  // under way
  uint64_t answered_ = 0;
  std::string answer_error_;  // of the attempt answered last; empty: it opened a device
  bool answer_awaited_ = false;
  bool stopped_while_opening_ = false;

  // The range begun last, and what the reader has yet to take of it.
  std::shared_ptr<sdl::RangeFeed> feed_;
  std::shared_ptr<PcmSource> source_;
  int64_t to_ = 0;
  ReadJob job_;

  // A play held at the frame heard last for an output to come back, and when to try again.
  std::optional<int64_t> resume_from_;
  std::string lost_driver_;
  Steady::time_point reconnect_until_;
  Steady::time_point next_retry_;
  milliseconds retry_gap_{reconnect_first_ms};

  // The owner's watch of the open device, on clock_.
  nanoseconds resumed_at_{0};
  std::optional<nanoseconds> idle_since_;
  milliseconds next_look_{watch_interval_ms};
};

class SdlSinkImpl final : public SdlSink {
 public:
  explicit SdlSinkImpl(SdlSinkOptions options) {
    std::shared_ptr<const Clock> clock = options.clock ? options.clock : steady_clock();
    core_ = std::make_shared<Core>(std::move(options), std::move(clock));
    core_->run();
  }
  ~SdlSinkImpl() override { core_->quit(); }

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
    return core_->start(from, to, std::move(source), error);
  }
  void stop() override { core_->stop(); }
  int64_t position() const override { return core_->playback().position(); }
  bool finished() const override { return core_->playback().finished(); }
  bool failed() const override { return core_->failed(); }
  std::string failure_reason() const override { return core_->failure_reason(); }
  void set_channel_enabled(Channel channel, bool enabled) override {
    core_->playback().set_channel_enabled(channel, enabled);
  }
  void set_gain(int gain) override { core_->playback().set_gain(gain); }
  SdlSinkStatistics statistics() const override { return core_->playback().statistics(); }
  bool wait_finished(milliseconds timeout) const override { return core_->wait_finished(timeout); }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace

std::unique_ptr<SdlSink> make_sdl_sink(SdlSinkOptions options) {
  return std::make_unique<SdlSinkImpl>(std::move(options));
}

}  // namespace platform::audio
