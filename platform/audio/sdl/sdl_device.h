#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/sdl/sdl_library.h"

namespace platform::audio::sdl {

// An open SDL audio device at 44.1 kHz, signed 16-bit stereo, with the audio subsystem held
// for as long as it lives. Opening and closing are serialised process-wide, since SDL's
// subsystem setup is not thread-safe.
class SdlDevice {
 public:
  using Fill = void (*)(void* user, Uint8* stream, int bytes);

  // Null with a message in `error` when SDL has no output to offer. The device starts paused.
  // `connected` is called once SDL's audio is up (connected to its sound server, if any), before
  // the device itself is opened: a machine without sound fails before it, and quickly.
  static std::unique_ptr<SdlDevice> open(
      int buffer_frames, Fill fill, void* user, std::string& error,
      const std::function<void()>& connected = [] {});
  // Closing waits for SDL's audio thread, which a sound server can hold for a second or more.
  ~SdlDevice();
  SdlDevice(const SdlDevice&) = delete;
  SdlDevice& operator=(const SdlDevice&) = delete;

  // Lets the callback run.
  void resume();
  // False once SDL has given the device up (the sound server went away); nothing while another
  // device is being opened or closed.
  std::optional<bool> alive() const;

  int buffer_frames() const { return buffer_frames_; }
  // Output the device still holds when it asks for the next buffer.
  int latency_frames() const { return latency_frames_; }
  // SDL's disk driver: it writes into a file, unpaced, and the file is complete only once the
  // device is closed. It is for tests; every other output is kept open between ranges.
  bool writes_file() const { return writes_file_; }

 private:
  // `refused_for_another`: the driver has one device only, and it may be open still.
  static std::unique_ptr<SdlDevice> open_now(int buffer_frames, Fill fill, void* user,
                                             std::string& error, bool& refused_for_another,
                                             const std::function<void()>& connected);
  SdlDevice(const SdlLibrary& sdl, SDL_AudioDeviceID id, int buffer_frames, int latency_frames,
            bool writes_file)
      : sdl_(sdl),
        id_(id),
        buffer_frames_(buffer_frames),
        latency_frames_(latency_frames),
        writes_file_(writes_file) {}

  const SdlLibrary& sdl_;
  SDL_AudioDeviceID id_;
  int buffer_frames_;
  int latency_frames_;
  bool writes_file_;
};

// Frees what SDL keeps for the calling thread. For a thread that opened a device and ends.
void end_sdl_thread();

// Closes `device` on a thread of its own after `delay` (letting what it holds play out), then
// drops `keep`: whatever the device's callback uses. Returns at once.
void close_later(std::unique_ptr<SdlDevice> device, std::shared_ptr<void> keep,
                 std::chrono::milliseconds delay);
// Waits until every device handed to close_later() is closed, at most `timeout`; true once they
// are. Before the sound system is set up anew (another driver, another server), or at the end.
bool wait_closed(std::chrono::milliseconds timeout);

}  // namespace platform::audio::sdl
