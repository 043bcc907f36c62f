#include "platform/audio/sdl/sdl_device.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/audio/audio_sink.h"
#include "platform/audio/sdl/sdl_library.h"

namespace platform::audio::sdl {

namespace {

// Never destroyed: devices may still be closing on the closer thread while the process exits.
std::mutex& sdl_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// The dummy driver writes each buffer as soon as it is filled, the disk driver too: nothing is
// held back.
bool writes_at_once(std::string_view driver) { return driver == "disk" || driver == "dummy"; }

// One thread for every device being closed, in the order they were handed over.
class Closer {
 public:
  struct Job {
    std::unique_ptr<SdlDevice> device;
    std::shared_ptr<void> keep;
    std::chrono::steady_clock::time_point not_before;
  };

  void add(Job job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
  }

  bool busy() {
    std::lock_guard lock(mutex_);
    return !jobs_.empty() || busy_;
  }

  bool wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return jobs_.empty() && !busy_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return !jobs_.empty(); });
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      std::this_thread::sleep_until(job.not_before);
      job.device.reset();
      job.keep.reset();
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  std::thread thread_;
};

Closer& closer() {
  // Never destroyed, like the mutex: its thread lives as long as the process.
  static auto* closer = new Closer;
  return *closer;
}

// SDL's dummy and disk drivers have one device only and refuse a second while the first is
// open: a device still being closed is waited for this long.
constexpr std::chrono::milliseconds closing_wait_ms{500};

}  // namespace

std::unique_ptr<SdlDevice> SdlDevice::open(int buffer_frames, Fill fill, void* user,
                                           std::string& error,
                                           const std::function<void()>& connected) {
  bool refused_for_another = false;
  std::unique_ptr<SdlDevice> device =
      open_now(buffer_frames, fill, user, error, refused_for_another, connected);
  // Any other failure (no server, no driver) is told at once.
  if (!device && refused_for_another && closer().busy() && closer().wait_idle(closing_wait_ms)) {
    device = open_now(buffer_frames, fill, user, error, refused_for_another, [] {});
  }
  return device;
}

std::unique_ptr<SdlDevice> SdlDevice::open_now(int buffer_frames, Fill fill, void* user,
                                               std::string& error, bool& refused_for_another,
                                               const std::function<void()>& connected) {
  std::lock_guard lock(sdl_mutex());
  std::string load_error;
  const SdlLibrary* sdl = sdl_library(load_error);
  if (sdl == nullptr) {
    error = "cannot start the sound system: " + load_error;
    return nullptr;
  }
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("cannot start the sound system: ") + sdl->GetError();
    return nullptr;
  }
  connected();
  SDL_AudioSpec wanted{};
  wanted.freq = sample_rate_hz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = channel_count;
  wanted.samples = static_cast<Uint16>(buffer_frames);
  wanted.callback = fill;
  wanted.userdata = user;
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts whatever the hardware wants to this format.
  const SDL_AudioDeviceID id = sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (id == 0) {
    error = std::string("no sound output is available: ") + sdl->GetError();
    const char* name = sdl->GetCurrentAudioDriver();
    refused_for_another = name != nullptr && writes_at_once(name);
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  const char* name = sdl->GetCurrentAudioDriver();
  const std::string_view driver = name != nullptr ? name : "";
  const int latency = writes_at_once(driver) ? 0 : obtained.samples;
  return std::unique_ptr<SdlDevice>(
      new SdlDevice(*sdl, id, obtained.samples, latency, driver == "disk"));
}

SdlDevice::~SdlDevice() {
  std::lock_guard lock(sdl_mutex());
  sdl_.CloseAudioDevice(id_);
  sdl_.QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlDevice::resume() { sdl_.PauseAudioDevice(id_, 0); }

std::optional<bool> SdlDevice::alive() const {
  // Never waits for a device being closed elsewhere: the caller asks again later.
  std::unique_lock lock(sdl_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return sdl_.GetAudioDeviceStatus(id_) != SDL_AUDIO_STOPPED;
}

void end_sdl_thread() {
  std::string ignored;
  if (const SdlLibrary* sdl = sdl_library(ignored)) sdl->TLSCleanup();
}

void close_later(std::unique_ptr<SdlDevice> device, std::shared_ptr<void> keep,
                 std::chrono::milliseconds delay) {
  closer().add({.device = std::move(device),
                .keep = std::move(keep),
                .not_before = std::chrono::steady_clock::now() + delay});
}

}  // namespace platform::audio::sdl

namespace platform::audio::sdl {

bool wait_closed(std::chrono::milliseconds timeout) { return closer().wait_idle(timeout); }

}  // namespace platform::audio::sdl
