#pragma once

#include <chrono>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/audio/audio_sink.h"
#include "platform/audio/clock.h"
#include "platform/disc/disc_source.h"
#include "platform/mci/driver/driver.h"
#include "platform/mci/driver/mci_errors.h"

// The cdaudio driver. Where the other platform leaves the behaviour open, ours is:
// - Modes: "open" while the tray is open, "not ready" while no disc can be read (none, or still
//   spinning up or reading its table of contents), "playing", and "stopped" (also after pause,
//   which keeps the position). "resume" is MCIERR_UNSUPPORTED_FUNCTION. "media present" is true
//   while a disc spins up (and before the first look at the drive), "ready" only once it can be
//   read.
// - Commands that need the disc ("play", "seek", "info", "status" of "length", "number of
//   tracks", "type track" and "position track") wait while a disc is coming (the first look after
//   the open, a closed tray, a spin-up), at most Backends::disc_wait, then answer as the disc is.
//   The other status items never wait.
// - Positions in milliseconds and msf are absolute disc addresses, tmsf ones count from the start
//   of their track; the leadout in tmsf is the last track plus its length. ms = floor(frames *
//   1000 / 75) and frames = nearest(ms * 75 / 1000), so a position read and written back in ms
//   stays on its frame. Lengths are in msf form in msf and in tmsf.
// - Errors: a track or position the disc lacks, or a play range that is reversed or starts
//   before the first track, MCIERR_OUTOFRANGE; malformed position text MCIERR_BAD_INTEGER; a play
//   that starts in a data track MCIERR_HARDWARE (a range running into one ends at its start); no
//   readable disc MCIERR_DEVICE_NOT_READY; no catalogue number for "info upc"
//   MCIERR_NO_IDENTITY; another process holding the drive MCIERR_MUST_USE_SHAREABLE; a missing
//   image MCIERR_FILE_NOT_FOUND, an unreadable one MCIERR_INVALID_FILE, and so a device node that
//   is no CD drive or a drive this user may not open; no drive at all
//   MCIERR_DEVICE_NOT_INSTALLED.
// - "info identity" is 16 hex digits: the disc ID computed from the table of contents the way
//   online disc databases do, then the leadout address; "info product" is at most 31 characters.
// - Titles, an extension of our own (command strings only: MCI_INFO has no flag for them): "info
//   title" and "info artist" answer the disc's CD-Text title and performer, "info title track N"
//   and "info artist track N" those of track N, in Latin-1 and cut to 127 characters so that they
//   fit a 128-character reply buffer. A disc without CD-Text, or without that entry, answers an
//   empty reply with success: no titles is no error. A track the disc lacks is MCIERR_OUTOFRANGE,
//   no readable disc MCIERR_DEVICE_NOT_READY, "track" with another info item
//   MCIERR_FLAGS_NOT_COMPATIBLE.
// - Volume, an extension in the digital-video devices' form (command strings only): "setaudio
//   <alias> volume to N", N from 0 to 1000, scales every sample by N/1000 from the next output
//   buffer on (1000, the default, leaves them bit for bit as read; halves round away from zero);
//   "status <alias> volume" answers N. Another N is MCIERR_OUTOFRANGE, and the volume stays. It is
//   the drive's: every session sees it, plays, door moves and new discs keep it, and it goes back
//   to 1000 only when the drive's last session in the process closes. No disc is needed.
// - De-emphasis: the frames of tracks flagged with pre-emphasis (disc::Track::pre_emphasis) are
//   de-emphasised on their way to the sink, before the volume, unless MCI_CDAUDIO_DEEMPHASIS is
//   "off" when the drive is opened; "info <alias> emphasis track N" (command strings only)
//   answers "true" or "false" for the flag of track N, MCIERR_OUTOFRANGE for a track the disc
//   lacks, MCIERR_DEVICE_NOT_READY without a disc.
// - Completions: successful at the end of a play range, when a door has moved, and at once for
//   commands without lasting action; aborted by stop, pause, seek, a door move, a play with
//   another end point, or the last close; failure when the disc is lost under a play, or its
//   sound output is and does not come back (the output's bound: a minute for SDL's).
// - "set door open" answers "open" and no media at once, while the worker moves the tray; "set
//   door closed" on an open tray answers "not ready" until the disc has been read.
// - The last close of a drive in the process stops its play.
// - Sound: MCI_CDAUDIO_OUTPUT chooses the output, read when a drive is first opened: "sdl" (also
//   when unset or empty) plays through SDL2 audio, on the driver SDL picks or SDL_AUDIODRIVER
//   names; "none" keeps time without sound. Any other value fails the open with
//   MCIERR_CANNOT_LOAD_DRIVER. A play that finds no sound output to open fails with
//   MCIERR_HARDWARE and leaves the device where it was. While the output of a play is gone and
//   being looked for again, the mode stays "playing" and the position stands at the frame heard
//   last; the play goes on from there once the output is back.
// - A drive unplugged while it plays ends the play with a failure and answers as an empty drive.
//   It is used again once its node is back; the system's default drive (no element, no
//   MCI_CDAUDIO_DEVICE) also once any drive is back, under whatever name.
// - A play that ends by itself with a failure is reported from the drive's own thread, with the
//   output's reason ("the play stopped: ...").
// - A failed open or play reports its reason (report_failure in driver/diagnostics.h): which line
//   of a cue sheet is wrong, which data file is missing, why the sound output would not start.
namespace platform::mci::cdaudio {

inline constexpr std::chrono::milliseconds default_probe_interval_ms{500};
// What a drive may take to spin up a disc: the longest a command that needs the disc waits for it.
inline constexpr std::chrono::milliseconds default_disc_wait_ms{30000};

// Why no drive opened: the error the open answers, and the reason for the user (which line of a
// cue sheet is wrong, which data file is missing), which the driver reports where it answers the
// error. An empty reason adds nothing to the error.
struct SourceFailure {
  MCIERROR error = MCIERR_DEVICE_NOT_INSTALLED;
  std::string reason;
};

// What Backends::open_source hands back: the drive's source, or the failure that kept it from
// opening. Made implicitly from either, so that a backend returns what it has; a null source is a
// drive that is not there, with no reason given.
class OpenedSource {
 public:
  template <std::derived_from<disc::DiscSource> Source>
  OpenedSource(std::unique_ptr<Source> source) : source_(std::move(source)) {}
  OpenedSource(SourceFailure failure) : failure_(std::move(failure)) {}

  explicit operator bool() const { return source_ != nullptr; }
  // The source, handed over to the caller.
  std::unique_ptr<disc::DiscSource> take_source() { return std::move(source_); }
  // Why there is no source.
  const SourceFailure& failure() const { return failure_; }

 private:
  std::unique_ptr<disc::DiscSource> source_;
  SourceFailure failure_;
};

// What the cdaudio driver is built on. The defaults open libcdio on MCI_CDAUDIO_DEVICE (or the
// system's default drive), the output MCI_CDAUDIO_OUTPUT names, and keep time on the steady
// clock; tests put in-memory discs and a test clock here.
struct Backends {
  // Opens the drive or image named by `element`; empty means the configured drive. Hands back its
  // source, or the error and reason of a drive that will not open.
  std::function<OpenedSource(const std::string& element)> open_source;
  // Opens the audio output for one drive; null when none is configured (the open then fails).
  std::function<std::unique_ptr<audio::AudioSink>()> open_sink;
  std::shared_ptr<audio::Clock> clock;
  // How often the worker looks at the drive (door, media, end of play). Tests make it short so
  // that completions arrive soon after the test clock passes an end.
  std::chrono::milliseconds probe_interval = default_probe_interval_ms;
  // How long a command that needs the disc waits for one that is still coming.
  std::chrono::milliseconds disc_wait = default_disc_wait_ms;
  // For a drive opened by `element` that has gone (unplugged): the drive to use in its place now,
  // null while there is none. Empty: a drive that goes is only waited for under its own name.
  std::function<std::unique_ptr<disc::DiscSource>(const std::string& element)> find_again;
};

Backends default_backends();

// The output MCI_CDAUDIO_OUTPUT names, keeping time on `clock`; null (with the reason reported)
// for a name that is no output. Read at each call, so that the setting of the moment holds.
std::unique_ptr<audio::AudioSink> open_configured_sink(std::shared_ptr<const audio::Clock> clock);

// Backends left empty are filled in: the configured output, the steady clock, the libcdio source.
std::unique_ptr<Driver> make_driver(Backends backends);

}  // namespace platform::mci::cdaudio
