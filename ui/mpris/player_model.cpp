/*
 * Turns the window's refreshes into player properties, and player commands into button clicks.
 * Each refresh reads the window's state, label and buttons into a new PlayerProperties, compares
 * it with the stored one, stores it and reports the differences. The playback commands decide by
 * the stored properties, so they act on what the last refresh saw. They don't set the status
 * themselves; it follows when the window refreshes.
 */
#include "ui/mpris/player_model.h"

#include <utility>

#include "mci/raised_error.h"
#include "ui/display_text.h"
#include "ui/mpris/msf_time.h"

namespace ui::mpris {
namespace {

using toolkit::ButtonName;

// What the window writes before the track time in lblTrackInfo.
constexpr std::string_view track_time_prefix = " Track Time: ";
// A disc standing here counts as stopped, unless it was paused before (see read_properties).
constexpr std::string_view start_of_track = "00:00:00";

// The mm:ss:ff part of a tmsf position; empty for any other position.
std::string_view time_in_track(const cdaudio::PositionValue& position) {
  if (!is_tmsf_shaped(position)) return {};
  // Drops the track number and its colon: 03:01:20:00 leaves 01:20:00.
  return std::string_view(position.text()).substr(3);
}

// " Track Time: 04:10:00" gives 250 seconds, 250'000'000. Another beginning or a malformed time
// gives nullopt.
std::optional<std::int64_t> shown_track_length_us(std::string_view label) {
  if (!label.starts_with(track_time_prefix)) return std::nullopt;
  return msf_to_microseconds(label.substr(track_time_prefix.size()));
}

}  // namespace

std::string_view name_of(PlaybackStatus status) {
  switch (status) {
    case PlaybackStatus::playing:
      return "Playing";
    case PlaybackStatus::paused:
      return "Paused";
    case PlaybackStatus::stopped:
      break;
  }
  return "Stopped";
}

std::string_view name_of(Property property) {
  switch (property) {
    case Property::PlaybackStatus:
      return "PlaybackStatus";
    case Property::Metadata:
      return "Metadata";
    case Property::CanGoNext:
      return "CanGoNext";
    case Property::CanGoPrevious:
      return "CanGoPrevious";
    case Property::CanPlay:
      return "CanPlay";
    case Property::CanPause:
      break;
  }
  return "CanPause";
}

std::string track_id_of(std::int32_t track_number) {
  return "/org/cdplayer/Track/" + std::to_string(track_number);
}

std::string title_of(std::int32_t track_number) { return "Track " + std::to_string(track_number); }

PlayerModel::PlayerModel(toolkit::Form& form, frmCDPlayer& window) : form_(form), window_(window) {
  // The hook captures `this`, so the model must not be copied, and its destructor puts an empty
  // handler in place.
  window_.on_refreshed([this](const cdaudio::PositionValue& position) { refreshed(position); });
}

PlayerModel::~PlayerModel() { window_.on_refreshed({}); }

void PlayerModel::play() {
  if (properties_.playback_status == PlaybackStatus::playing || !properties_.can_play) return;
  form_.button(ButtonName::cmdPlay).click();
}

void PlayerModel::pause() {
  if (properties_.playback_status != PlaybackStatus::playing || !properties_.can_pause) return;
  form_.button(ButtonName::cmdPause).click();
}

void PlayerModel::play_pause() {
  if (properties_.playback_status == PlaybackStatus::playing) {
    pause();
  } else {
    play();
  }
}

void PlayerModel::stop() {
  if (properties_.playback_status == PlaybackStatus::stopped) return;
  // Set for the length of the click, so that a refresh during it does not take a disc at the start
  // of a track for one that is still paused.
  stopping_ = true;
  form_.button(ButtonName::cmdStop).click();
  stopping_ = false;
}

void PlayerModel::next() {
  if (properties_.can_go_next) form_.button(ButtonName::cmdNext).click();
}

void PlayerModel::previous() {
  if (properties_.can_go_previous) form_.button(ButtonName::cmdPrev).click();
}

void PlayerModel::raise() { form_.raise(); }
void PlayerModel::quit() { form_.close(); }

// Asks the player once for each newly shown track and keeps the answer for the refreshes that
// follow.
bool PlayerModel::is_audio_track(std::int32_t track) {
  if (track != typed_track_) {
    typed_track_ = track;
    try {
      typed_track_is_audio_ = window_.state().Player->TrackType(track) == 0;
    } catch (const mci::RaisedError&) {
      // A failed query counts as audio, so that playing stays on offer; this answer is kept like
      // any other.
      typed_track_is_audio_ = true;
    }
  }
  return typed_track_is_audio_;
}

PlayerProperties PlayerModel::read_properties(const cdaudio::PositionValue& position) {
  const frmCDPlayer::WindowState& state = window_.state();
  const std::string_view time = time_in_track(position);
  PlayerProperties read;
  const bool has_track = !position.is_empty() && state.CurrentTrack > 0 && state.Player;
  if (!has_track) {
    // Zero matches no shown track, so the next one is asked about afresh, even if it has the same
    // number as the last.
    typed_track_ = 0;
    return read;
  }
  read.metadata =
      TrackMetadata{state.CurrentTrack,
                    shown_track_length_us(form_.label(toolkit::LabelName::lblTrackInfo).caption()),
                    title_of(state.CurrentTrack)};
  // A position that is not tmsf has an empty time, which counts as 0.
  read.position_us = msf_to_microseconds(time).value_or(0);
  read.can_go_next = form_.button(ButtonName::cmdNext).enabled();
  read.can_go_previous = form_.button(ButtonName::cmdPrev).enabled();

  // The window offers fast-forward everywhere but at the disc's end.
  const bool at_disc_end = !form_.button(ButtonName::cmdFF).enabled();
  const bool audio = is_audio_track(state.CurrentTrack);
  read.can_play = audio && !at_disc_end;
  read.can_pause = read.can_play && form_.button(ButtonName::cmdPause).enabled();

  if (state.CurrentState == "playing") {
    read.playback_status = PlaybackStatus::playing;
  } else if (state.CurrentState == "stopped" && read.can_play) {
    // A paused disc that goes to another track stands at its start and stays paused there, until
    // it plays again or is stopped.
    const PlayerProperties& before = properties_;
    // Paused at 01:10:00 in track 2, then moved to the start of track 3: the number differs, so it
    // stays paused. The next refresh finds the same track but an earlier position of 0, so it
    // still does. Going from 01:10:00 to 00:00:00 within one track meets neither condition and
    // reads as stopped.
    const bool kept_paused =
        before.playback_status == PlaybackStatus::paused && !stopping_ &&
        (!before.metadata || before.metadata->track_number != state.CurrentTrack ||
         before.position_us == 0);
    // The window says "stopped" for a paused disc too; a time past the start, such as 00:12:30,
    // tells them apart.
    if ((!time.empty() && time != start_of_track) || kept_paused) {
      read.playback_status = PlaybackStatus::paused;
    }
  }
  return read;
}
void PlayerModel::refreshed(const cdaudio::PositionValue& position) {
  PlayerProperties read = read_properties(position);
  std::vector<Property> changed;
  auto compare = [&changed](Property property, const auto& before, const auto& after) {
    if (!(before == after)) changed.push_back(property);
  };
  compare(Property::PlaybackStatus, properties_.playback_status, read.playback_status);
  compare(Property::Metadata, properties_.metadata, read.metadata);
  compare(Property::CanGoNext, properties_.can_go_next, read.can_go_next);
  compare(Property::CanGoPrevious, properties_.can_go_previous, read.can_go_previous);
  compare(Property::CanPlay, properties_.can_play, read.can_play);
  compare(Property::CanPause, properties_.can_pause, read.can_pause);
  // Stored before the handler is called, so a handler that reads properties() gets the new values.
  properties_ = std::move(read);
  if (!changed.empty() && changed_) changed_(changed);
}

}  // namespace ui::mpris
