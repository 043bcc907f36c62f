#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/clock.h"

namespace platform::audio {

inline constexpr int sample_rate_hz = 44100;
inline constexpr int channel_count = 2;
// Gains are in thousandths: unity_gain leaves every sample as it is, 0 silences.
inline constexpr int unity_gain = 1000;

// Supplies PCM to a sink: interleaved 16-bit signed stereo at 44.1 kHz. Positions are sample
// frames counted from disc address 0 (588 to a disc sector).
class PcmSource {
 public:
  virtual ~PcmSource() = default;
  // Fills `frames` frames from position `first` into `out` (frames * 2 samples). Called from the
  // sink's own reader thread; may block on the disc. Returns the frames written; fewer means the
  // source ended early (the sink plays silence for the rest). Negative: the source failed (the
  // disc cannot be read), and the play fails with it (AudioSink::failed()).
  virtual int64_t read(int64_t first, int16_t* out, int64_t frames) = 0;
};

enum class Channel { left, right };

// An output for one drive's audio. All operations are called by the cdaudio driver, from any of
// its threads but one at a time, except position(), finished() and failed(), which may be called at
// any moment from any thread.
class AudioSink {
 public:
  virtual ~AudioSink() = default;

  // Mandatory. Plays the frames [from, to) pulled from `source`, replacing whatever was playing.
  // Returns false, with `error` set, when the output cannot be started (no sound server, say).
  // Returns without waiting for the output: the driver calls it on the caller's thread.
  virtual bool start(int64_t from, int64_t to, std::shared_ptr<PcmSource> source,
                     std::string& error) = 0;

  // Mandatory. Stops output; position() then stays where output stopped: the first frame that
  // is not heard, every frame before it having been (or still being, from the output's buffers)
  // heard. A start() from that frame goes on with no frame lost or repeated. Returns without
  // waiting for the output, like start().
  virtual void stop() = 0;

  // Mandatory. The frame being heard now. While stopped: where output stopped. Before any start: 0.
  // A sink whose output holds frames back counts them as heard when they come out of it.
  virtual int64_t position() const = 0;

  // Mandatory. True once the last frame of the range given to start() has been heard.
  virtual bool finished() const = 0;

  // Optional. True once the output broke down during the play started last for good (the sound
  // server went away and did not come back), or its source failed: nothing more will be heard
  // of it. May be called at any moment from any thread, like finished().
  virtual bool failed() const { return false; }

  // Optional. Why, once failed() is true ("the sound output went away and did not come back
  // within 60 s: ..."); may be empty.
  virtual std::string failure_reason() const { return {}; }

  // Optional. Silences or restores one channel of the output.
  virtual void set_channel_enabled(Channel channel, bool enabled) {
    (void)channel;
    (void)enabled;
  }

  // Optional. Scales the samples on their way out by `gain` thousandths (0 to unity_gain), from
  // the next output buffer on, for this play and the following ones; at unity_gain they go out
  // bit for bit as the source gave them.
  virtual void set_gain(int gain) { (void)gain; }
};

// A sink that produces no sound and only keeps time: the position moves at 44.1 kHz on `clock`.
std::unique_ptr<AudioSink> make_clock_sink(std::shared_ptr<const Clock> clock);

}  // namespace platform::audio
