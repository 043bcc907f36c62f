// The commands of a session, run on the caller's thread against the state the worker keeps.
#include "platform/mci/drivers/cdaudio/drive.h"

#include <string>

#include "platform/mci/driver/diagnostics.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/driver/mci_values.h"
#include "platform/mci/drivers/cdaudio/disc_identity.h"
#include "platform/mci/drivers/cdaudio/positions.h"

namespace platform::mci::cdaudio {

namespace {

using disc::samples_per_sector;

constexpr size_t max_product_chars = 31;
// So that a title fits the 128-character reply buffers that callers use.
constexpr size_t max_title_chars = 127;

DriverReply failed(MCIERROR error) { return DriverReply{error, {}, 0}; }

// Carries the same result twice, as text for command strings and as a number, so the two must be
// kept in agreement.
DriverReply answer(std::string text, uint64_t value) {
  return DriverReply{0, std::move(text), value};
}

DriverReply answer(bool flag) { return answer(flag ? "true" : "false", flag ? 1 : 0); }

DriverReply text_answer(std::string text) { return DriverReply{0, std::move(text), 0}; }

DriverReply position_answer(int32_t address, TimeFormat format, const disc::TableOfContents& toc) {
  return answer(format_position(address, format, toc), pack_position(address, format, toc));
}

DriverReply length_answer(int32_t frames, TimeFormat format) {
  return answer(format_length(frames, format), pack_length(frames, format));
}

DriverReply time_format_answer(TimeFormat format) {
  switch (format) {
    case TimeFormat::milliseconds:
      return answer("milliseconds", MCI_FORMAT_MILLISECONDS);
    case TimeFormat::msf:
      return answer("msf", MCI_FORMAT_MSF);
    case TimeFormat::tmsf:
      return answer("tmsf", MCI_FORMAT_TMSF);
  }
  return failed(MCIERR_DRIVER_INTERNAL);
}

// Whether a command answers from the disc, and so waits for one that is still coming. The items
// the window polls answer from the drive as it is.
bool needs_disc(const DriverCommand& command) {
  switch (command.verb) {
    case Verb::play:
    case Verb::seek:
    case Verb::info:
      return true;
    case Verb::status:
      switch (command.status_item) {
        case StatusItem::length:
        case StatusItem::number_of_tracks:
        case StatusItem::type_track:
          return true;
        case StatusItem::position:
          return command.track.has_value();
        default:
          return false;
      }
    default:
      return false;
  }
}

}  // namespace

DriverReply Drive::execute(const DriverCommand& command, TimeFormat& format,
                           const std::shared_ptr<Completion>& done) {
  Finishes finishes;
  DriverReply reply;
  bool pending = false;  // `done` finishes later, when the action is over
  {
    std::unique_lock lock(mutex_);
    if (needs_disc(command)) wait_for_disc(lock);
    refresh_play_locked(finishes);
    switch (command.verb) {
      case Verb::open:
      case Verb::close:
        break;
      case Verb::play:
        reply = play(command, format, done, finishes);
        pending = reply.error == 0;
        break;
      case Verb::seek:
        reply = seek(command, format, finishes);
        break;
      case Verb::stop:
      case Verb::pause:
        // A paused disc is a stopped one that keeps its place; play goes on from there.
        stop_play_locked(CompletionReason::aborted, finishes);
        break;
      case Verb::resume:
        reply = failed(MCIERR_UNSUPPORTED_FUNCTION);
        break;
      case Verb::status:
        reply = status(command, format);
        break;
      case Verb::set:
        reply = set(command, format, done, pending, finishes);
        break;
      case Verb::info:
        reply = info(command);
        break;
      case Verb::capability:
        reply = capability(command);
        break;
    }
    // An empty range is over as soon as it starts.
    refresh_play_locked(finishes);
  }
  if (reply.error == 0 && !pending && done)
    finishes.emplace_back(done, CompletionReason::successful);
  run_finishes(finishes);
  return reply;
}

DriverReply Drive::play(const DriverCommand& command, TimeFormat format,
                        const std::shared_ptr<Completion>& done, Finishes& finishes) {
  if (!disc_ready_locked()) return failed(MCIERR_DEVICE_NOT_READY);
  const disc::TableOfContents& toc = *toc_;
  int32_t from = position_locked();
  int32_t to = toc.leadout;
  if (command.from)
    if (const MCIERROR error = parse_position(*command.from, format, toc, from))
      return failed(error);
  if (command.to)
    if (const MCIERROR error = parse_position(*command.to, format, toc, to)) return failed(error);
  if (from > toc.leadout || to > toc.leadout || from > to || from < toc.tracks.front().start)
    return failed(MCIERR_OUTOFRANGE);
  // The drive cannot play data: starting inside a data track is a hardware refusal, and a range
  // that runs into one ends where it begins.
  if (from < toc.leadout && !track_holding(toc, from).audio) return failed(MCIERR_HARDWARE);
  for (const disc::Track& track : toc.tracks) {
    if (track.start > from && track.start < to && !track.audio) {
      to = track.start;
      break;
    }
  }

  // Without a from, play goes on from the very sample being heard (or heard last before a
  // pause): starting over at the first sample of its frame would repeat a piece of it.
  const int64_t start = command.from ? int64_t{from} * samples_per_sector : play_start_locked(from);
  // A new play that ends where the running one does keeps its completions. The sink goes over
  // to the new range without stopping, so that the output stays open.
  if (!(playing_ && play_to_ == to)) finish_play_done_locked(CompletionReason::aborted, finishes);
  std::string error;
  if (!sink_->start(start, int64_t{to} * samples_per_sector, pcm_, error)) {
    // The code alone would not say that it is the sound output, not the disc, that failed.
    report_failure("cdaudio", "cannot play: " + error);
    stop_play_locked(CompletionReason::failure, finishes);
    return failed(MCIERR_HARDWARE);
  }
  apply_output_locked();
  playing_ = true;
  play_to_ = to;
  place_locked(from);
  if (done) play_done_.push_back(done);
  low_speed_wanted_ = true;
  wake_worker_locked();
  return {};
}

// The target is settled before play is stopped, so a seek that fails leaves the disc playing. If
// the command has both to_end and to_start, to_end wins.
DriverReply Drive::seek(const DriverCommand& command, TimeFormat format, Finishes& finishes) {
  if (!disc_ready_locked()) return failed(MCIERR_DEVICE_NOT_READY);
  const disc::TableOfContents& toc = *toc_;
  int32_t target = toc.tracks.front().start;
  if (command.to_end) {
    target = toc.leadout;
  } else if (!command.to_start) {
    if (!command.to) return failed(MCIERR_MISSING_PARAMETER);
    if (const MCIERROR error = parse_position(*command.to, format, toc, target))
      return failed(error);
    if (target > toc.leadout || target < toc.tracks.front().start) return failed(MCIERR_OUTOFRANGE);
  }
  // Stopping records where the sound broke off in position_ and resume_sample_. Placing has to
  // follow, or that record would overwrite the target.
  stop_play_locked(CompletionReason::aborted, finishes);
  place_locked(target);
  return {};
}

DriverReply Drive::set(const DriverCommand& command, TimeFormat& format,
                       const std::shared_ptr<Completion>& done, bool& pending, Finishes& finishes) {
  if (!command.time_format && !command.audio_channels && !command.door_open && !command.volume)
    return failed(MCIERR_MISSING_PARAMETER);
  if (command.audio_channels && !command.audio_on) return failed(MCIERR_MISSING_PARAMETER);
  if (command.volume && (*command.volume < 0 || *command.volume > audio::unity_gain))
    return failed(MCIERR_OUTOFRANGE);
  if (command.door_open && !can_eject_) return failed(MCIERR_UNSUPPORTED_FUNCTION);
  if (command.time_format) format = *command.time_format;
  if (command.audio_channels) {
    const bool on = *command.audio_on;
    if (*command.audio_channels != AudioChannels::right) left_on_ = on;
    if (*command.audio_channels != AudioChannels::left) right_on_ = on;
    apply_output_locked();
  }
  if (command.volume) {
    volume_ = *command.volume;
    apply_output_locked();
  }
  if (command.door_open) {
    stop_play_locked(CompletionReason::aborted, finishes);
    // From now on the drive answers as it will once the tray has moved, so that a caller polling
    // right after the command never meets the disc half gone.
    if (*command.door_open) {
      drive_status_ = disc::DriveStatus::tray_open;
      toc_.reset();
      media_catalog_number_.clear();
      cd_text_ = {};
    } else if (drive_status_ == disc::DriveStatus::tray_open) {
      drive_status_ = disc::DriveStatus::not_ready;
    }
    door_request_ = *command.door_open;
    if (done) door_done_.push_back(done);
    pending = true;
    wake_worker_locked();
  }
  return {};
}

DriverReply Drive::status(const DriverCommand& command, TimeFormat format) const {
  switch (command.status_item) {
    case StatusItem::mode:
      if (drive_status_ == disc::DriveStatus::tray_open) return answer("open", MCI_MODE_OPEN);
      if (!disc_ready_locked()) return answer("not ready", MCI_MODE_NOT_READY);
      if (playing_) return answer("playing", MCI_MODE_PLAY);
      return answer("stopped", MCI_MODE_STOP);
    case StatusItem::media_present:
      // A disc spinning up is there, though not ready yet.
      return answer(disc_ready_locked() || disc_coming_locked());
    case StatusItem::ready:
      return answer(disc_ready_locked());
    case StatusItem::time_format:
      return time_format_answer(format);
    case StatusItem::volume:
      return answer(std::to_string(volume_), static_cast<uint64_t>(volume_));
    default:
      break;
  }
  if (!disc_ready_locked()) return failed(MCIERR_DEVICE_NOT_READY);
  const disc::TableOfContents& toc = *toc_;
  const disc::Track* track = nullptr;
  const bool wants_track = command.status_item == StatusItem::type_track ||
                           (command.track && takes_track(command.status_item));
  if (wants_track) {
    if (!command.track) return failed(MCIERR_MISSING_PARAMETER);
    track = find_track(toc, *command.track);
    if (!track) return failed(MCIERR_OUTOFRANGE);
  }
  switch (command.status_item) {
    case StatusItem::number_of_tracks:
      return answer(std::to_string(toc.tracks.size()), toc.tracks.size());
    case StatusItem::current_track: {
      const int number = track_holding(toc, position_locked()).number;
      return answer(std::to_string(number), static_cast<uint64_t>(number));
    }
    case StatusItem::position:
      if (track) return position_answer(track->start, format, toc);
      return position_answer(position_locked(), format, toc);
    case StatusItem::start_position:
      return position_answer(toc.tracks.front().start, format, toc);
    case StatusItem::length:
      if (track) return length_answer(track->length, format);
      return length_answer(toc.leadout - toc.tracks.front().start, format);
    case StatusItem::type_track:
      return track->audio ? answer("audio", MCI_CDA_TRACK_AUDIO)
                          : answer("other", MCI_CDA_TRACK_OTHER);
    default:
      return failed(MCIERR_DRIVER_INTERNAL);
  }
}

DriverReply Drive::info(const DriverCommand& command) const {
  switch (command.info_item) {
    case InfoItem::product:
      return text_answer(product_.substr(0, max_product_chars));
    case InfoItem::identity:
      if (!disc_ready_locked()) return failed(MCIERR_DEVICE_NOT_READY);
      return text_answer(disc_identity(*toc_));
    case InfoItem::upc:
      if (!disc_ready_locked()) return failed(MCIERR_DEVICE_NOT_READY);
      if (media_catalog_number_.empty()) return failed(MCIERR_NO_IDENTITY);
      return text_answer(media_catalog_number_);
    case InfoItem::title:
    case InfoItem::artist: {
      if (!disc_ready_locked()) return failed(MCIERR_DEVICE_NOT_READY);
      disc::CdTextEntry entry = cd_text_.disc;
      if (command.track) {
        if (!find_track(*toc_, *command.track)) return failed(MCIERR_OUTOFRANGE);
        entry = cd_text_.track(*command.track);
      }
      const std::string& text =
          command.info_item == InfoItem::title ? entry.title : entry.performer;
      return text_answer(text.substr(0, max_title_chars));
    }
    case InfoItem::emphasis: {
      if (!disc_ready_locked()) return failed(MCIERR_DEVICE_NOT_READY);
      if (!command.track) return failed(MCIERR_MISSING_PARAMETER);
      const disc::Track* track = find_track(*toc_, *command.track);
      if (!track) return failed(MCIERR_OUTOFRANGE);
      return text_answer(track->pre_emphasis ? "true" : "false");
    }
  }
  return failed(MCIERR_DRIVER_INTERNAL);
}

// Only ejecting depends on the drive; the other answers are fixed and need neither a disc nor the
// worker.
DriverReply Drive::capability(const DriverCommand& command) const {
  switch (command.capability_item) {
    case CapabilityItem::can_eject:
      return answer(can_eject_);
    case CapabilityItem::can_play:
    case CapabilityItem::has_audio:
      return answer(true);
    case CapabilityItem::can_record:
    case CapabilityItem::can_save:
    case CapabilityItem::compound_device:
    case CapabilityItem::has_video:
    case CapabilityItem::uses_files:
      return answer(false);
    case CapabilityItem::device_type:
      return answer("cdaudio", MCI_DEVTYPE_CD_AUDIO);
  }
  return failed(MCIERR_DRIVER_INTERNAL);
}

}  // namespace platform::mci::cdaudio
