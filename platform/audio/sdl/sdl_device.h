#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/sdl/sdl_library.h"

namespace platform::audio::sdl {

// An open SDL audio device at 44.1 kHz, signed 16-bit stereo, with the audio subsystem held
// for as long as it lives. Opening and closing are serialised process-wide, since SDL's
// subsystem setup is not thread-safe. Opened and closed by a sink's device owner thread only
// (and SDL's disk driver, for tests, by the sink's stop()).
class SdlDevice {
 public:
  using Fill = void (*)(void* user, Uint8* stream, int bytes);

  // Null with the reason in `error` when no output can be opened. The device starts paused.
  //
  // `driver` names the SDL backend to use; empty: the one SDL_AUDIODRIVER names when the user
  // set it, else the desktop's own servers first: PipeWire, then PulseAudio, then SDL's own
  // order (ALSA and the rest). The reason names each backend tried and why it failed.
  static std::unique_ptr<SdlDevice> open(int buffer_frames, Fill fill, void* user,
                                         std::string& error, const std::string& driver = {});
  // Closing waits for SDL's audio thread, which a sound server can hold for a second or more.
  ~SdlDevice();
  SdlDevice(const SdlDevice&) = delete;
  SdlDevice& operator=(const SdlDevice&) = delete;

  // Lets the callback run.
  void resume();
  // False once SDL has given the device up (the sound server went away); nothing while another
  // device is being opened or closed.
  std::optional<bool> alive() const;
  // The same from the device's own callback, without locks: SDL keeps calling back a device it
  // has given up, handing what it gets to nobody.
  bool given_up() const;

  // The SDL backend that opened it ("pipewire", "pulseaudio", "alsa", "disk", ...).
  const std::string& driver() const { return driver_; }
  // Output the device still holds when it asks for the next buffer.
  int latency_frames() const { return latency_frames_; }
  // SDL's disk driver: it writes into a file, unpaced, and the file is complete only once the
  // device is closed. It is for tests; every other output is kept open between ranges.
  bool writes_file() const { return driver_ == "disk"; }

 private:
  SdlDevice(const SdlLibrary& sdl, SDL_AudioDeviceID id, std::string driver, int latency_frames)
      : sdl_(sdl), id_(id), driver_(std::move(driver)), latency_frames_(latency_frames) {}

  const SdlLibrary& sdl_;
  SDL_AudioDeviceID id_;
  std::string driver_;
  int latency_frames_;
};

// Frees what SDL keeps for the calling thread. For a thread that opened a device and ends.
void end_sdl_thread();

// Waits until no device is open any more in this process, at most `timeout`; true once none is.
// Before the sound system is set up anew (another driver, another server), or at the end, once
// every sink is gone: a sink's device is closed on its own thread after the sink.
bool wait_closed(std::chrono::milliseconds timeout);

}  // namespace platform::audio::sdl
