#include "platform/mci/cdaudio/cdaudio_driver.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "platform/audio/audio_sink.h"
#include "platform/audio/clock.h"
#include "platform/audio/sdl/sdl_sink.h"
#include "platform/disc/disc_image.h"
#include "platform/disc/libcdio_source.h"
#include "platform/mci/driver/mci_errors.h"

namespace platform::mci::cdaudio {

namespace {

// The drive `element` names, else the configured one, else the system's default.
std::string drive_path(const std::string& element) {
  if (!element.empty()) return element;
  if (const char* configured = std::getenv("MCI_CDAUDIO_DEVICE");
      configured != nullptr && *configured != '\0')
    return configured;
  return disc::default_cd_drive();
}

std::unique_ptr<disc::DiscSource> open_configured_source(const std::string& element,
                                                         MCIERROR& error) {
  const std::string path = drive_path(element);
  if (path.empty()) {
    error = MCIERR_DEVICE_NOT_INSTALLED;
    return nullptr;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = errno == ENOENT || errno == ENOTDIR ? MCIERR_FILE_NOT_FOUND : MCIERR_INVALID_FILE;
    return nullptr;
  }
  if (!S_ISBLK(info.st_mode) && !S_ISCHR(info.st_mode)) {
    // An image: anything wrong with it (a broken or hostile image, a data file missing or no
    // regular file, a pipe, a folder) makes an invalid file.
    disc::ImageError failure;
    auto source = disc::open_disc_image(path, failure);
    if (!source) {
      error = failure.fault == disc::ImageFault::not_found ? MCIERR_FILE_NOT_FOUND
                                                           : MCIERR_INVALID_FILE;
    }
    return source;
  }
  std::string message;
  auto source = disc::open_libcdio_source(path, message);
  // A device node that will not open is no drive.
  if (!source) error = MCIERR_DEVICE_NOT_INSTALLED;
  return source;
}

}  // namespace

std::unique_ptr<audio::AudioSink> open_configured_sink(std::shared_ptr<const audio::Clock> clock) {
  const char* configured = std::getenv("MCI_CDAUDIO_OUTPUT");
  const std::string_view name = configured != nullptr && *configured != '\0' ? configured : "sdl";
  if (name == "sdl") {
    audio::SdlSinkOptions options;
    options.clock = clock;
    return audio::make_sdl_sink(std::move(options));
  }
  if (name == "none") return audio::make_clock_sink(std::move(clock));
  std::cerr << "cdaudio: MCI_CDAUDIO_OUTPUT=" << name
            << " names no audio output (known: sdl, none)\n";
  return nullptr;
}

Backends default_backends() {
  Backends backends;
  backends.open_source = open_configured_source;
  backends.clock = audio::steady_clock();
  backends.open_sink = [clock = backends.clock] { return open_configured_sink(clock); };
  return backends;
}

}  // namespace platform::mci::cdaudio
