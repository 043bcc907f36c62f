#include "platform/audio/sdl/sdl_device.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/audio/audio_sink.h"

namespace platform::audio::sdl {

namespace {

// Never destroyed: devices may still be closing on a sink's owner thread while the process
// exits.
std::mutex& sdl_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// The devices open in the process, for wait_closed().
struct OpenDevices {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
};

OpenDevices& open_devices() {
  static auto* devices = new OpenDevices;
  return *devices;
}

void count_device(int change) {
  OpenDevices& devices = open_devices();
  {
    std::lock_guard lock(devices.mutex);
    devices.count += change;
  }
  devices.changed.notify_all();
}

// The dummy driver writes each buffer as soon as it is filled, the disk driver too: nothing is
// held back.
bool writes_at_once(std::string_view driver) { return driver == "disk" || driver == "dummy"; }

// Backends tried ahead of SDL's own order, which puts PulseAudio first: on a PipeWire desktop
// that goes through pipewire-pulse, at several times the CPU of PipeWire's own protocol.
constexpr std::array<std::string_view, 2> desktop_servers = {"pipewire", "pulseaudio"};

// The backends to try in turn; one empty name: SDL chooses (SDL_AUDIODRIVER names it).
std::vector<std::string> backends_to_try(const SdlLibrary& sdl, const std::string& driver) {
  if (!driver.empty()) return {driver};
  if (const char* chosen = getenv("SDL_AUDIODRIVER"); chosen != nullptr && *chosen != '\0')
    return {std::string()};
  std::vector<std::string> names(desktop_servers.begin(), desktop_servers.end());
  for (int i = 0; i < sdl.GetNumAudioDrivers(); ++i) {
    const std::string name = sdl.GetAudioDriver(i);
    // The silent ones are for those who name them, as in SDL's own order.
    if (name == "dummy" || name == "disk") continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// SDL's dummy and disk drivers have one device only and refuse a second while the first is
// open: a device still being closed is waited for this long.
constexpr std::chrono::milliseconds closing_wait_ms{500};

}  // namespace

std::unique_ptr<SdlDevice> SdlDevice::open(int buffer_frames, Fill fill, void* user,
                                           std::string& error, const std::string& driver) {
  bool refused_for_another = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      std::lock_guard lock(sdl_mutex());
      std::string load_error;
      const SdlLibrary* sdl = sdl_library(load_error);
      if (sdl == nullptr) {
        error = "cannot start the sound system: " + load_error;
        return nullptr;
      }
      sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      std::string reasons;
      for (const std::string& backend : backends_to_try(*sdl, driver)) {
        if (!backend.empty()) sdl->SetHint(SDL_HINT_AUDIODRIVER, backend.c_str());
        const bool started = sdl->InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!backend.empty()) sdl->SetHint(SDL_HINT_AUDIODRIVER, nullptr);
        const char* current = started ? sdl->GetCurrentAudioDriver() : nullptr;
        const char* chosen = getenv("SDL_AUDIODRIVER");
        const std::string name = current != nullptr ? current
                                 : !backend.empty() ? backend
                                                    : (chosen != nullptr ? chosen : "SDL");
        if (started) {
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
          if (id != 0) {
            count_device(+1);
            const int latency = writes_at_once(name) ? 0 : obtained.samples;
            return std::unique_ptr<SdlDevice>(new SdlDevice(*sdl, id, name, latency));
          }
          refused_for_another = writes_at_once(name);
        }
        if (!reasons.empty()) reasons += "; ";
        reasons += name + ": " + sdl->GetError();
        if (started) sdl->QuitSubSystem(SDL_INIT_AUDIO);
      }
      error = "no sound output could be opened (" + reasons + ")";
    }
    // Any other failure (no server, no driver) is told at once.
    if (!refused_for_another || attempt > 0 || !wait_closed(closing_wait_ms)) break;
  }
  return nullptr;
}

SdlDevice::~SdlDevice() {
  {
    std::lock_guard lock(sdl_mutex());
    sdl_.CloseAudioDevice(id_);
    sdl_.QuitSubSystem(SDL_INIT_AUDIO);
  }
  count_device(-1);
}

void SdlDevice::resume() { sdl_.PauseAudioDevice(id_, 0); }

std::optional<bool> SdlDevice::alive() const {
  // Never waits for a device being closed elsewhere: the caller asks again later.
  std::unique_lock lock(sdl_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return sdl_.GetAudioDeviceStatus(id_) != SDL_AUDIO_STOPPED;
}

bool SdlDevice::given_up() const { return sdl_.GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED; }

void end_sdl_thread() {
  std::string ignored;
  if (const SdlLibrary* sdl = sdl_library(ignored)) sdl->TLSCleanup();
}

bool wait_closed(std::chrono::milliseconds timeout) {
  OpenDevices& devices = open_devices();
  std::unique_lock lock(devices.mutex);
  return devices.changed.wait_for(lock, timeout, [&] { return devices.count == 0; });
}

}  // namespace platform::audio::sdl
