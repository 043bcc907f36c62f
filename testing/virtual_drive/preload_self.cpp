// Linked into a test binary whose tests use the virtual drive in-process: before main, the binary
// runs itself again with umockdev's preload, which only works when loaded at start. When that
// cannot be done, the binary goes on without it and not_preloaded_reason() says why.

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "testing/virtual_drive/preload.h"

namespace {

__attribute__((constructor)) void run_under_preload(int argc, char** argv, char** envp) {
  (void)argc;
  (void)envp;
  if (virtual_drive::preloaded() || getenv("VIRTUAL_DRIVE_NOT_PRELOADED") != nullptr) return;
  if (getenv("VIRTUAL_DRIVE_REEXECUTED") != nullptr) {
    setenv("VIRTUAL_DRIVE_NOT_PRELOADED",
           "umockdev's preload did not load (is libumockdev0 installed?)", 1);
    return;
  }
  setenv("VIRTUAL_DRIVE_REEXECUTED", "1", 1);
  const std::string value = virtual_drive::preload_value(getenv("LD_PRELOAD"));
  // SDL's search for a sound device opens device nodes that fail to open, and the preload keeps
  // a slot for each failed open until it aborts: without a choice made, take the dummy driver.
  if (getenv("SDL_AUDIODRIVER") == nullptr) setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Under the thread sanitizer, GLib's and umockdev's own hand-overs between threads look like
  // races; options are read at start, so they go in before running again (children inherit them).
  if (value.find("libtsan") != std::string::npos) {
    const char* options = getenv("TSAN_OPTIONS");
    std::string with = options != nullptr ? std::string(options) + " " : std::string();
    with += "suppressions=" VIRTUAL_DRIVE_TSAN_SUPPRESSIONS;
    setenv("TSAN_OPTIONS", with.c_str(), 1);
  }
  setenv("LD_PRELOAD", value.c_str(), 1);
  execv("/proc/self/exe", argv);
  const std::string reason = std::string("cannot run again under the preload: ") + strerror(errno);
  unsetenv("LD_PRELOAD");
  setenv("VIRTUAL_DRIVE_NOT_PRELOADED", reason.c_str(), 1);
}

}  // namespace
