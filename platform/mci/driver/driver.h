#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The contract between the MCI runtime and a device driver. The runtime parses command strings
// and command messages into a DriverCommand, handles everything that is the same for every device
// (aliases, IDs, "all", wait, notify, break, yield, reply buffers), and hands the rest to the
// driver's session for the device.
namespace platform::mci {

using MCIERROR = uint32_t;

enum class TimeFormat { milliseconds, msf, tmsf };

// A position as the caller wrote it, to be read in the session's time format: the text of a
// command string ("00:02:00", "1:0:3", "2000") or the packed number of a parameter block.
using PositionArg = std::variant<std::string, uint32_t>;

enum class Verb { open, close, play, seek, stop, pause, resume, status, set, info, capability };

enum class StatusItem {
  current_track,
  length,  // with `track`: length track N
  media_present,
  mode,
  number_of_tracks,
  position,  // with `track`: position track N; with `start`: start position
  ready,
  start_position,
  time_format,
  type_track,  // always with `track`
  volume,      // the gain set with setaudio, 0 to 1000
};

// Whether a status item may name a track (`length track 3`); `type_track` must.
constexpr bool takes_track(StatusItem item) {
  switch (item) {
    case StatusItem::length:
    case StatusItem::position:
    case StatusItem::type_track:
      return true;
    case StatusItem::current_track:
    case StatusItem::media_present:
    case StatusItem::mode:
    case StatusItem::number_of_tracks:
    case StatusItem::ready:
    case StatusItem::start_position:
    case StatusItem::time_format:
    case StatusItem::volume:
      return false;
  }
  return false;
}

enum class CapabilityItem {
  can_eject,
  can_play,
  can_record,
  can_save,
  compound_device,
  device_type,
  has_audio,
  has_video,
  uses_files,
};

enum class InfoItem {
  product,
  identity,
  upc,
  title,     // with `track`: title track N; the disc's CD-Text
  artist,    // with `track`: artist track N; the disc's CD-Text
  emphasis,  // always with `track`: whether track N was recorded with pre-emphasis
};

// Whether an info item may name a track (`title track 3`).
constexpr bool takes_track(InfoItem item) {
  switch (item) {
    case InfoItem::title:
    case InfoItem::artist:
    case InfoItem::emphasis:
      return true;
    case InfoItem::product:
    case InfoItem::identity:
    case InfoItem::upc:
      return false;
  }
  return false;
}

enum class AudioChannels { all, left, right };

// The enumerators' own names, for traces and test output.
constexpr std::string_view name_of(TimeFormat format) {
  switch (format) {
    case TimeFormat::milliseconds:
      return "milliseconds";
    case TimeFormat::msf:
      return "msf";
    case TimeFormat::tmsf:
      return "tmsf";
  }
  return "?";
}

constexpr std::string_view name_of(Verb verb) {
  switch (verb) {
    case Verb::open:
      return "open";
    case Verb::close:
      return "close";
    case Verb::play:
      return "play";
    case Verb::seek:
      return "seek";
    case Verb::stop:
      return "stop";
    case Verb::pause:
      return "pause";
    case Verb::resume:
      return "resume";
    case Verb::status:
      return "status";
    case Verb::set:
      return "set";
    case Verb::info:
      return "info";
    case Verb::capability:
      return "capability";
  }
  return "?";
}

constexpr std::string_view name_of(StatusItem item) {
  switch (item) {
    case StatusItem::current_track:
      return "current_track";
    case StatusItem::length:
      return "length";
    case StatusItem::media_present:
      return "media_present";
    case StatusItem::mode:
      return "mode";
    case StatusItem::number_of_tracks:
      return "number_of_tracks";
    case StatusItem::position:
      return "position";
    case StatusItem::ready:
      return "ready";
    case StatusItem::start_position:
      return "start_position";
    case StatusItem::time_format:
      return "time_format";
    case StatusItem::type_track:
      return "type_track";
    case StatusItem::volume:
      return "volume";
  }
  return "?";
}

constexpr std::string_view name_of(CapabilityItem item) {
  switch (item) {
    case CapabilityItem::can_eject:
      return "can_eject";
    case CapabilityItem::can_play:
      return "can_play";
    case CapabilityItem::can_record:
      return "can_record";
    case CapabilityItem::can_save:
      return "can_save";
    case CapabilityItem::compound_device:
      return "compound_device";
    case CapabilityItem::device_type:
      return "device_type";
    case CapabilityItem::has_audio:
      return "has_audio";
    case CapabilityItem::has_video:
      return "has_video";
    case CapabilityItem::uses_files:
      return "uses_files";
  }
  return "?";
}

constexpr std::string_view name_of(InfoItem item) {
  switch (item) {
    case InfoItem::product:
      return "product";
    case InfoItem::identity:
      return "identity";
    case InfoItem::upc:
      return "upc";
    case InfoItem::title:
      return "title";
    case InfoItem::artist:
      return "artist";
    case InfoItem::emphasis:
      return "emphasis";
  }
  return "?";
}

constexpr std::string_view name_of(AudioChannels channels) {
  switch (channels) {
    case AudioChannels::all:
      return "all";
    case AudioChannels::left:
      return "left";
    case AudioChannels::right:
      return "right";
  }
  return "?";
}

struct DriverCommand {
  Verb verb = Verb::status;
  // play: optional range; seek: `to`, or to_start / to_end.
  std::optional<PositionArg> from;
  std::optional<PositionArg> to;
  bool to_start = false;
  bool to_end = false;
  // status, capability, info
  StatusItem status_item = StatusItem::mode;
  std::optional<int32_t> track;
  CapabilityItem capability_item = CapabilityItem::can_play;
  InfoItem info_item = InfoItem::product;
  // set: any combination in one command
  std::optional<TimeFormat> time_format;
  std::optional<bool> door_open;
  std::optional<AudioChannels> audio_channels;
  std::optional<bool> audio_on;
  // setaudio: the gain in thousandths (1000 leaves the samples as they are), unchecked.
  std::optional<int32_t> volume;
};

// What a driver answers: the reply text of the string interface and the dwReturn value of the
// message interface, both filled for status and capability items.
struct DriverReply {
  MCIERROR error = 0;
  std::string text;
  uint64_t value = 0;
};

// Reasons of a completion notice, as wParam of MM_MCINOTIFY.
enum class CompletionReason : uint32_t { successful = 1, superseded = 2, aborted = 4, failure = 8 };

// Ends once when a command's action is over: play reached its end, a seek arrived, a door
// moved. The first finish() wins. Thread-safe.
class Completion {
 public:
  void finish(CompletionReason reason) {
    std::function<void(CompletionReason)> listener;
    {
      std::lock_guard lock(mutex_);
      if (reason_) return;
      reason_ = reason;
      listener = std::move(listener_);
    }
    changed_.notify_all();
    if (listener) listener(reason);
  }

  std::optional<CompletionReason> reason() const {
    std::lock_guard lock(mutex_);
    return reason_;
  }

  // True once finished; waits at most `timeout`.
  bool wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return reason_.has_value(); });
  }

  // Runs `listener` once on finish, at once (on this thread) when already finished.
  void on_finish(std::function<void(CompletionReason)> listener) {
    std::optional<CompletionReason> done;
    {
      std::lock_guard lock(mutex_);
      if (!reason_) {
        listener_ = std::move(listener);
        return;
      }
      done = reason_;
    }
    listener(*done);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<CompletionReason> reason_;
  std::function<void(CompletionReason)> listener_;
};

// One open of a device (one alias). Sessions of the same drive share its state (mode, position,
// door); the time format belongs to the session. execute() never waits on the drive: an action
// that takes time goes on after it returns and finishes `done` when it is over. The session
// finishes an earlier command's completion with `aborted` when a new command makes its end
// unreachable (a stop, a seek, another play). Called from the MCI caller's thread; a session is
// used by one thread at a time.
class Session {
 public:
  virtual ~Session() = default;  // closes this open; the last close of a drive stops its play
  virtual DriverReply execute(const DriverCommand& command,
                              const std::shared_ptr<Completion>& done) = 0;
};

// A device type's driver. `element` names the drive (a device node or an image file); empty means
// the configured one. Fails with the MCI error in `error`: 291 when another process holds the
// drive without sharing it, or a share is asked of a drive held exclusively.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual std::unique_ptr<Session> open(const std::string& element, bool shareable,
                                        MCIERROR& error) = 0;
};

}  // namespace platform::mci
