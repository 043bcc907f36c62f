/*
 * Resolves SDL's functions at run time into one table of pointers shared by the whole process. The
 * first call to sdl_library() runs load(), which yields either a complete table or an empty one
 * with a reason. Later calls get that same outcome, so a failed load is not tried again.
 */
#include "platform/audio/sdl/sdl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace platform::audio::sdl {
namespace {

constexpr const char* library_name = "libSDL2-2.0.so.0";

struct Loaded {
  SdlLibrary functions{};
  std::string error;
};

template <typename Function>
bool bind(void* handle, const char* name, Function& function, std::string& error) {
  // The cast takes its type from the field, so nothing checks that `name` matches it.
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (function == nullptr) error = std::string(library_name) + " has no " + name;
  return function != nullptr;
}

Loaded load() {
  Loaded loaded;
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call.
  void* handle = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    loaded.error = reason != nullptr ? reason : std::string("cannot load ") + library_name;
    return loaded;
  }
  SdlLibrary& f = loaded.functions;
  std::string& e = loaded.error;
  // The chain stops at the first missing symbol, which the error then names; fields bound earlier
  // are already set, hence the reset below.
  const bool complete = bind(handle, "SDL_SetHint", f.SetHint, e) &&
                        bind(handle, "SDL_InitSubSystem", f.InitSubSystem, e) &&
                        bind(handle, "SDL_QuitSubSystem", f.QuitSubSystem, e) &&
                        bind(handle, "SDL_GetError", f.GetError, e) &&
                        bind(handle, "SDL_OpenAudioDevice", f.OpenAudioDevice, e) &&
                        bind(handle, "SDL_CloseAudioDevice", f.CloseAudioDevice, e) &&
                        bind(handle, "SDL_PauseAudioDevice", f.PauseAudioDevice, e) &&
                        bind(handle, "SDL_GetCurrentAudioDriver", f.GetCurrentAudioDriver, e) &&
                        bind(handle, "SDL_GetNumAudioDrivers", f.GetNumAudioDrivers, e) &&
                        bind(handle, "SDL_GetAudioDriver", f.GetAudioDriver, e) &&
                        bind(handle, "SDL_GetAudioDeviceStatus", f.GetAudioDeviceStatus, e) &&
                        bind(handle, "SDL_TLSCleanup", f.TLSCleanup, e);
  // The handle stays open for the life of the process: SDL's audio thread may still run in it.
  if (!complete) loaded.functions = SdlLibrary{};
  return loaded;
}

}  // namespace

const SdlLibrary* sdl_library(std::string& error) {
  static const Loaded loaded = load();
  // One field speaks for the whole table, since load() leaves all of them set or all null.
  if (loaded.functions.SetHint == nullptr) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace platform::audio::sdl
