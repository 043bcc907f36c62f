#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/audio/audio_sink.h"
#include "platform/audio/clock.h"

namespace platform::audio {

// Counters of an SDL sink's audio callback since the sink was made.
struct SdlSinkStatistics {
  uint64_t callbacks = 0;      // buffers handed to the device
  uint64_t underruns = 0;      // buffers short of audio because the reader fell behind
  uint64_t silent_frames = 0;  // frames of silence handed over (priming, underruns, range end)
  uint64_t refills = 0;        // times the reader was woken to refill the ring
};

struct SdlSinkOptions {
  std::shared_ptr<const Clock> clock;  // for the position between callbacks; null: steady clock
  int device_buffer_frames = 1024;     // asked of the device for each callback
  // Read ahead of the device (about 1.5 s). The reader refills it once half is free: it wakes
  // less than once a second, and the disc still has 0.7 s to answer before the device runs dry.
  int ring_frames = 65536;
  // A device kept open that has played no range for this long is closed: its silence costs
  // wake-ups here and mixing in the server. The next start() opens one again.
  std::chrono::milliseconds idle_close{10'000};
};

// Sound through SDL2 audio, 44.1 kHz 16-bit stereo. A reader thread of the sink pulls PCM from
// the source into a ring; the audio callback only copies from the ring, playing silence when it
// runs dry. The device is opened for the first start(), on a thread of its own, and let run once
// the ring holds the range's first frames; it is kept, playing silence between ranges, so that no
// control operation waits for a sound server, until it has been idle for a while
// (SdlSinkOptions::idle_close); it is closed on a thread of its own. A device SDL gives up (its
// server went away) makes failed() true; the next start() opens a new one. SDL's disk driver, for
// tests, is opened per range instead and closed by stop(), which leaves its file complete.
class SdlSink : public AudioSink {
 public:
  // Any thread.
  virtual SdlSinkStatistics statistics() const = 0;

  // Waits until the last frame of the range has been heard, at most `timeout`; true once it
  // has. Returns at once when nothing plays.
  virtual bool wait_finished(std::chrono::milliseconds timeout) const = 0;
};

// A sink on the audio driver SDL chooses (SDL_AUDIODRIVER names one). SDL is loaded now, on a
// thread of its own; the device is opened for the first start(), which fails with a message when
// no output is available (no driver, no server to connect to): start() waits for SDL to connect,
// not for the device. A device that fails to open after that (the server went away meanwhile)
// fails the play instead: failed().
std::unique_ptr<SdlSink> make_sdl_sink(SdlSinkOptions options = {});

}  // namespace platform::audio
