/*
 * Tells whether umockdev's preload library is loaded in this process and builds the LD_PRELOAD
 * value that loads it in another. The value is put together from the caller's current list, the
 * library's name and the path of a sanitizer runtime found in the process's own memory map. The
 * dynamic loader reads LD_PRELOAD when a program starts, so a value built here takes effect with
 * the next exec.
 */
#include "testing/virtual_drive/preload.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <fstream>
#include <string_view>

#include "testing/virtual_drive/virtual_drive.h"

namespace virtual_drive {
namespace {

// The sanitizer runtime this process was started with, from its own memory map.
std::string sanitizer_runtime() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // A mapped file's path begins at the first slash of its line; anonymous mappings and names
    // such as [heap] have none.
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    for (const std::string_view runtime : {"/libasan.so", "/libtsan.so"})
      if (path.find(runtime) != std::string::npos) return path;
  }
  return {};
}

}  // namespace

bool preloaded() {
  // Loaded, not only named: the dynamic loader skips a preload it cannot find.
  void* library = dlopen(preload_library, RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return false;
  // RTLD_NOLOAD still takes a reference when the library is found, so it is given back here.
  dlclose(library);
  return true;
}

std::string preload_value(const char* current) {
  std::string list = current != nullptr ? current : "";
  if (list.find("libumockdev-preload") != std::string::npos) return list;
  const std::string runtime = sanitizer_runtime();
  std::string value;
  if (!runtime.empty() && list.find(runtime) == std::string::npos) value = runtime + ":";
  value += preload_library;
  if (!list.empty()) value += ":" + list;
  if (!runtime.empty() && list.find(runtime) != std::string::npos) {
    // Already named: it has to come first.
    value = runtime + ":" + preload_library;
    std::string rest = list;
    rest.erase(rest.find(runtime), runtime.size());
    for (const char c : rest)
      if (c != ':' && c != ' ') {
        value += ":" + rest;
        break;
      }
  }
  return value;
}

std::string not_preloaded_reason() {
  if (preloaded()) return {};
  if (const char* reason = getenv("VIRTUAL_DRIVE_NOT_PRELOADED"); reason != nullptr && *reason)
    return reason;
  return "the process was not started under " + std::string(preload_library);
}

}  // namespace virtual_drive
