#include "ui/mpris/player_model.h"

#include <utility>

#include "ui/display_text.h"
#include "ui/mpris/msf_time.h"

namespace ui::mpris {
namespace {

using toolkit::ButtonName;

// What the window writes before the track time in lblTrackInfo.
constexpr std::string_view track_time_prefix = " Track Time: ";
constexpr std::string_view start_of_track = "00:00:00";

// The mm:ss:ff part of a tmsf position; empty for any other position.
std::string_view time_in_track(const cdaudio::PositionValue& position) {
  if (!is_tmsf_shaped(position)) return {};
  return std::string_view(position.text()).substr(3);
}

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

PlayerModel::PlayerModel(toolkit::Form& form, frmCDPlayer& window) : form_(form), window_(window) {
  window_.on_refreshed([this](const cdaudio::PositionValue& position) { refreshed(position); });
}

PlayerModel::~PlayerModel() { window_.on_refreshed({}); }

void PlayerModel::play() { form_.button(ButtonName::cmdPlay).click(); }

void PlayerModel::pause() {
  if (properties_.playback_status == PlaybackStatus::playing) {
    form_.button(ButtonName::cmdPause).click();
  }
}

void PlayerModel::play_pause() {
  if (properties_.playback_status == PlaybackStatus::playing) {
    form_.button(ButtonName::cmdPause).click();
  } else {
    form_.button(ButtonName::cmdPlay).click();
  }
}

void PlayerModel::stop() { form_.button(ButtonName::cmdStop).click(); }
void PlayerModel::next() { form_.button(ButtonName::cmdNext).click(); }
void PlayerModel::previous() { form_.button(ButtonName::cmdPrev).click(); }
void PlayerModel::raise() { form_.raise(); }
void PlayerModel::quit() { form_.close(); }

PlayerProperties PlayerModel::read_properties(const cdaudio::PositionValue& position) const {
  const frmCDPlayer::WindowState& state = window_.state();
  const std::string_view time = time_in_track(position);
  PlayerProperties read;
  if (state.CurrentState == "playing") {
    read.playback_status = PlaybackStatus::playing;
  } else if (state.CurrentState == "stopped" && !time.empty() && time != start_of_track) {
    read.playback_status = PlaybackStatus::paused;
  }
  if (!position.is_empty() && state.CurrentTrack > 0) {
    read.metadata = TrackMetadata{
        state.CurrentTrack,
        shown_track_length_us(form_.label(toolkit::LabelName::lblTrackInfo).caption())};
    read.position_us = msf_to_microseconds(time).value_or(0);
  }
  read.can_go_next = form_.button(ButtonName::cmdNext).enabled();
  read.can_go_previous = form_.button(ButtonName::cmdPrev).enabled();
  read.can_play = form_.button(ButtonName::cmdPlay).enabled();
  read.can_pause = form_.button(ButtonName::cmdPause).enabled();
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
  properties_ = std::move(read);
  if (!changed.empty() && changed_) changed_(changed);
}

}  // namespace ui::mpris
