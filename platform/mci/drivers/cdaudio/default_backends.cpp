/*
 * Supplies the cdaudio driver's default backends, turning an element name and the MCI_CDAUDIO_*
 * environment variables into a disc source and an audio sink. Opening goes from a path choice to
 * the disc library, and a failure there becomes an MCI error plus a reason that the driver
 * reports. The environment is read at each call and nothing is cached, so a changed variable
 * affects the next open, not sources or sinks already made.
 */
#include "platform/mci/drivers/cdaudio/cdaudio_driver.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/audio/audio_sink.h"
#include "platform/audio/clock.h"
#include "platform/audio/sdl/sdl_sink.h"
#include "platform/disc/disc_image.h"
#include "platform/disc/libcdio/libcdio_source.h"
#include "platform/mci/driver/diagnostics.h"
#include "platform/mci/driver/mci_errors.h"

namespace platform::mci::cdaudio {

namespace {

// The error an open answers for each way a drive or image can fail to open.
MCIERROR mci_error_of(disc::FailureCode code) {
  switch (code) {
    case disc::FailureCode::not_found:
      return MCIERR_FILE_NOT_FOUND;
    case disc::FailureCode::invalid_image:
    case disc::FailureCode::unusable_drive:
      return MCIERR_INVALID_FILE;
    case disc::FailureCode::no_drive:
      return MCIERR_DEVICE_NOT_INSTALLED;
  }
  // Reached only by a code outside the cases above; with no default label, the compiler can warn
  // when a new FailureCode is left unmapped.
  return MCIERR_DRIVER;
}

// The drive `element` names, else the configured one, else the system's default.
std::string drive_path(const std::string& element) {
  if (!element.empty()) return element;
  // A variable set to the empty string counts as unset and falls through to the default drive.
  if (const char* configured = std::getenv("MCI_CDAUDIO_DEVICE");
      configured != nullptr && *configured != '\0')
    return configured;
  return disc::default_cd_drive();
}

// The default drive again, for one that was gone; only when no drive was named, since a named
// drive is that node and no other.
std::unique_ptr<disc::DiscSource> find_default_drive_again(const std::string& element) {
  const char* configured = std::getenv("MCI_CDAUDIO_DEVICE");
  // Tested at each call with the same precedence as drive_path, so only a drive that came from the
  // system default can be replaced by another.
  if (!element.empty() || (configured != nullptr && *configured != '\0')) return nullptr;
  const std::string path = disc::default_cd_drive();
  if (path.empty()) return nullptr;
  // The reason is dropped: null already says that there is no replacement yet.
  disc::Failure ignored;
  return disc::open_drive_or_image(path, ignored);
}

OpenedSource open_configured_source(const std::string& element) {
  const std::string path = drive_path(element);
  disc::Failure failure;
  if (path.empty()) {
    // An empty path never reaches the disc library; this failure takes the same exit below as a
    // failed open.
    failure = {disc::FailureCode::no_drive,
               "no CD drive was found: connect one, or name a drive or a disc image "
               "(cdplayer FILE, or MCI_CDAUDIO_DEVICE=FILE)"};
  } else if (std::unique_ptr<disc::DiscSource> source =
                 disc::open_drive_or_image_drive(path, failure)) {
    return source;
  }
  return SourceFailure{mci_error_of(failure.code), std::move(failure.reason)};
}

}  // namespace

OpenedSource open_image_disc(const std::string& path) {
  disc::Failure failure;
  if (std::unique_ptr<disc::DiscSource> source = disc::open_disc_image(path, failure))
    return source;
  return SourceFailure{mci_error_of(failure.code), std::move(failure.reason)};
}

std::unique_ptr<audio::AudioSink> open_configured_sink(std::shared_ptr<const audio::Clock> clock) {
  const char* configured = std::getenv("MCI_CDAUDIO_OUTPUT");
  const std::string_view name = configured != nullptr && *configured != '\0' ? configured : "sdl";
  if (name == "sdl") {
    audio::SdlSinkOptions options;
    options.clock = clock;
    return audio::make_sdl_sink(std::move(options));
  }
  if (name == "none") return audio::make_clock_sink(std::move(clock));
  // Reported here because a null sink carries no reason; the driver's open then answers
  // MCIERR_CANNOT_LOAD_DRIVER.
  report_failure("cdaudio", "MCI_CDAUDIO_OUTPUT=" + std::string(name) +
                                " names no audio output (known: sdl, none)");
  return nullptr;
}

Backends default_backends() {
  Backends backends;
  backends.open_source = open_configured_source;
  backends.find_again = find_default_drive_again;
  backends.open_disc = open_image_disc;
  backends.clock = audio::steady_clock();
  // The lambda holds its own reference to the clock, so sinks keep time on the same clock as the
  // backends.
  backends.open_sink = [clock = backends.clock] { return open_configured_sink(clock); };
  return backends;
}

}  // namespace platform::mci::cdaudio
