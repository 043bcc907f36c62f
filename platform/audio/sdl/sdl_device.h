#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "platform/audio/sdl/sdl_library.h"

namespace platform::audio::sdl {

// An open SDL audio device at 44.1 kHz, signed 16-bit stereo, with the audio subsystem held
// for as long as it lives. Opening and closing are serialised process-wide, since SDL's
// subsystem setup is not thread-safe.
class SdlDevice {
 public:
  using Fill = void (*)(void* user, Uint8* stream, int bytes);

  // Null with a message in `error` when SDL has no output to offer.
  static std::unique_ptr<SdlDevice> open(int buffer_frames, Fill fill, void* user,
                                         std::string& error);
  ~SdlDevice();
  SdlDevice(const SdlDevice&) = delete;
  SdlDevice& operator=(const SdlDevice&) = delete;

  // The device starts paused; this lets the callback run.
  void resume();
  // Keeps the callback out while held.
  void lock();
  void unlock();

  int buffer_frames() const { return buffer_frames_; }
  // Output the device still holds when it asks for the next buffer.
  int latency_frames() const { return latency_frames_; }

 private:
  SdlDevice(const SdlLibrary& sdl, SDL_AudioDeviceID id, int buffer_frames, int latency_frames)
      : sdl_(sdl), id_(id), buffer_frames_(buffer_frames), latency_frames_(latency_frames) {}

  const SdlLibrary& sdl_;
  SDL_AudioDeviceID id_;
  int buffer_frames_;
  int latency_frames_;
};

}  // namespace platform::audio::sdl
