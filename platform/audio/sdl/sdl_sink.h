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
  // An output that goes away during a play is looked for again this long before the play fails.
  std::chrono::milliseconds reconnect_for{60'000};
};

// Sound through SDL2 audio, 44.1 kHz 16-bit stereo. Two threads of the sink's own: a reader,
// which pulls PCM from the source into a ring ahead of the device, and a device owner, which
// loads SDL, opens the device, watches it and closes it. The audio callback only copies from the
// ring, playing silence when it runs dry.
//
// The device is opened for the first start() and let run once the ring holds the range's first
// frames; it is kept, playing silence between ranges, so that no control operation waits for a
// sound server, until it has been idle for a while (SdlSinkOptions::idle_close). A device SDL
// gives up, or whose callback stalls (half a second once it runs, two before its first buffer),
// during a play (the server went away) holds the play at the last frame heard: the position
// stays there, and the owner opens an output again and again for SdlSinkOptions::reconnect_for;
// once one is there, the play goes on from that frame by itself. Only when none comes back does failed()
// turn true. A stall the process itself caused (it was stopped, or the machine slept) is no
// failure: the play goes on when the process runs again.
//
// SDL's disk driver, for tests, is opened per range instead and closed by stop(), which leaves its
// file complete.
class SdlSink : public AudioSink {
 public:
  // Any thread.
  virtual SdlSinkStatistics statistics() const = 0;

  // Waits until the last frame of the range has been heard, at most `timeout`; true once it
  // has. Returns at once when nothing plays.
  virtual bool wait_finished(std::chrono::milliseconds timeout) const = 0;
};

// How long start() waits for the answer of a device being opened: a machine with no output at
// all (no server, no sound card) answers within a few milliseconds.
inline constexpr std::chrono::milliseconds sdl_open_answer_wait{50};

// A sink on the audio driver SDL_AUDIODRIVER names, else the desktop's (SdlDevice::open). SDL is
// loaded now, on the owner thread; the device is opened there for the first start(), which waits
// for the answer (once SDL is loaded, at most sdl_open_answer_wait) and fails with the reason
// when no output can be opened. A device whose opening fails later fails the play: failed().
std::unique_ptr<SdlSink> make_sdl_sink(SdlSinkOptions options = {});

}  // namespace platform::audio
