#include "platform/audio/sdl/sdl_device.h"

#include <mutex>
#include <string_view>

#include "platform/audio/audio_sink.h"
#include "platform/audio/sdl/sdl_library.h"

namespace platform::audio::sdl {

namespace {

std::mutex& sdl_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The file drivers write each buffer as soon as it is filled: nothing is held back.
bool writes_at_once(std::string_view driver) { return driver == "disk" || driver == "dummy"; }

}  // namespace

std::unique_ptr<SdlDevice> SdlDevice::open(int buffer_frames, Fill fill, void* user,
                                           std::string& error) {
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
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  const char* driver = sdl->GetCurrentAudioDriver();
  const int latency = writes_at_once(driver != nullptr ? driver : "") ? 0 : obtained.samples;
  return std::unique_ptr<SdlDevice>(new SdlDevice(*sdl, id, obtained.samples, latency));
}

SdlDevice::~SdlDevice() {
  std::lock_guard lock(sdl_mutex());
  sdl_.CloseAudioDevice(id_);
  sdl_.QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlDevice::resume() { sdl_.PauseAudioDevice(id_, 0); }
void SdlDevice::lock() { sdl_.LockAudioDevice(id_); }
void SdlDevice::unlock() { sdl_.UnlockAudioDevice(id_); }

}  // namespace platform::audio::sdl
