#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/audio_sink.h"
#include "platform/audio/clock.h"
#include "platform/disc/disc_source.h"
#include "platform/mci/driver/driver.h"

namespace platform::mci::cdaudio {

inline constexpr std::chrono::milliseconds default_probe_interval_ms{500};

// What the cdaudio driver is built on. The defaults open libcdio on MCI_CDAUDIO_DEVICE (or the
// system's default drive) and keep time on the steady clock; tests put in-memory discs and a test
// clock here.
struct Backends {
  // Opens the drive or image named by `element`; empty means the configured drive. Returns null
  // with `error` set (an MCI error code) when there is no such drive.
  std::function<std::unique_ptr<disc::DiscSource>(const std::string& element, MCIERROR& error)>
      open_source;
  // Opens the audio output for one drive.
  std::function<std::unique_ptr<audio::AudioSink>()> open_sink;
  std::shared_ptr<audio::Clock> clock;
  // How often the worker looks at the drive (door, media, end of play). Tests make it short so
  // that completions arrive soon after the test clock passes an end.
  std::chrono::milliseconds probe_interval = default_probe_interval_ms;
};

Backends default_backends();

// Backends left empty are filled in: the clock-only sink, the steady clock, the libcdio source.
std::unique_ptr<Driver> make_driver(Backends backends);

}  // namespace platform::mci::cdaudio
