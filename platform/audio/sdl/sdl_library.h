#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace platform::audio::sdl {

// The SDL functions the sink uses. SDL is loaded rather than linked: Debian's SDL brings some
// thirty libraries (sound servers, Wayland, codecs) that a player should not load, map and
// relocate at start-up. The SDL sink loads it on a thread of its own when it is made, so that the
// first play does not wait for it; the libraries of a sound server's client are loaded only when
// the first play opens the device.
struct SdlLibrary {
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&SDL_GetError) GetError;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
  decltype(&SDL_GetNumAudioDrivers) GetNumAudioDrivers;
  decltype(&SDL_GetAudioDriver) GetAudioDriver;
  decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
  // What SDL keeps for a thread it did not start (its error message) is freed only by this.
  decltype(&SDL_TLSCleanup) TLSCleanup;
};

// The library, loaded once and kept for the life of the process; null with `error` set when it
// cannot be loaded. Thread-safe.
const SdlLibrary* sdl_library(std::string& error);

}  // namespace platform::audio::sdl
