#include "ui/mpris/window_on_bus.h"

#include <utility>

#include "mci/raised_error.h"
#include "ui/display_text.h"
#include "ui/mpris/msf_time.h"

namespace ui::mpris {
namespace {

using toolkit::ButtonName;

constexpr std::string_view start_of_track = "00:00:00";

// The mm:ss:ff part of a tmsf position; empty for any other position.
std::string_view time_in_track(const cdaudio::PositionValue& position) {
  if (!is_tmsf_shaped(position)) return {};
  return std::string_view(position.text()).substr(3);
}

void add_titles(TrackMetadata& metadata, const DiscTitles& titles) {
  metadata.art_url = titles.art_url;
  const TrackTitle track = titles.track(metadata.track_number);
  if (!track.title.empty()) metadata.title = track.title;
  metadata.album = titles.album;
  const std::string& artist = track.artist.empty() ? titles.album_artist : track.artist;
  if (!artist.empty()) metadata.artists = {artist};
  if (!titles.album_artist.empty()) metadata.album_artists = {titles.album_artist};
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

WindowOnBus::WindowOnBus(toolkit::Form& form, frmCDPlayer& window) : form_(form), window_(window) {
  window_.on_refreshed([this](const frmCDPlayer::Refreshed& refreshed) { follow(refreshed); });
  window_.on_titles_changed([this](const DiscTitles& titles) { follow_titles(titles); });
}

WindowOnBus::~WindowOnBus() {
  window_.on_titles_changed({});
  window_.on_refreshed({});
}

void WindowOnBus::play() {
  if (properties_.playback_status == PlaybackStatus::playing || !properties_.can_play) return;
  form_.button(ButtonName::cmdPlay).click();
}

void WindowOnBus::pause() {
  if (properties_.playback_status != PlaybackStatus::playing || !properties_.can_pause) return;
  form_.button(ButtonName::cmdPause).click();
}

void WindowOnBus::play_pause() {
  if (properties_.playback_status == PlaybackStatus::playing) {
    pause();
  } else {
    play();
  }
}

void WindowOnBus::stop() {
  if (properties_.playback_status == PlaybackStatus::stopped) return;
  stopping_ = true;
  form_.button(ButtonName::cmdStop).click();
  stopping_ = false;
}

void WindowOnBus::next() {
  if (properties_.can_go_next) form_.button(ButtonName::cmdNext).click();
}

void WindowOnBus::previous() {
  if (properties_.can_go_previous) form_.button(ButtonName::cmdPrev).click();
}

void WindowOnBus::raise() { form_.raise(); }
void WindowOnBus::quit() { form_.close(); }

bool WindowOnBus::is_audio_track(std::int32_t track) {
  if (track != typed_track_) {
    typed_track_ = track;
    try {
      typed_track_is_audio_ = window_.state().Player->TrackType(track) == 0;
    } catch (const mci::RaisedError&) {
      typed_track_is_audio_ = true;
    }
  }
  return typed_track_is_audio_;
}

PlayerProperties WindowOnBus::read_properties(const frmCDPlayer::Refreshed& refreshed) {
  const std::string_view time = time_in_track(refreshed.position);
  PlayerProperties read;
  const bool has_track =
      !refreshed.position.is_empty() && refreshed.track > 0 && window_.state().Player;
  if (!has_track) {
    typed_track_ = 0;
    return read;
  }
  read.metadata = TrackMetadata{refreshed.track, msf_to_microseconds(refreshed.track_length),
                                title_of(refreshed.track)};
  if (refreshed.titles) add_titles(*read.metadata, *refreshed.titles);
  read.position_us = msf_to_microseconds(time).value_or(0);
  read.can_go_next = refreshed.is_enabled(ButtonName::cmdNext);
  read.can_go_previous = refreshed.is_enabled(ButtonName::cmdPrev);

  // The window offers fast-forward everywhere but at the disc's end.
  const bool at_disc_end = !refreshed.is_enabled(ButtonName::cmdFF);
  const bool audio = is_audio_track(refreshed.track);
  read.can_play = audio && !at_disc_end;
  read.can_pause = read.can_play && refreshed.is_enabled(ButtonName::cmdPause);

  if (refreshed.mode == "playing") {
    read.playback_status = PlaybackStatus::playing;
  } else if (refreshed.mode == "stopped" && read.can_play) {
    // A paused disc that goes to another track stands at its start and stays paused there, until
    // it plays again or is stopped.
    const PlayerProperties& before = properties_;
    const bool kept_paused =
        before.playback_status == PlaybackStatus::paused && !stopping_ &&
        (!before.metadata || before.metadata->track_number != refreshed.track ||
         before.position_us == 0);
    if ((!time.empty() && time != start_of_track) || kept_paused) {
      read.playback_status = PlaybackStatus::paused;
    }
  }
  return read;
}

void WindowOnBus::follow_titles(const DiscTitles& titles) {
  if (!properties_.metadata) return;
  const TrackMetadata& before = *properties_.metadata;
  TrackMetadata after{before.track_number, before.length_us, title_of(before.track_number)};
  add_titles(after, titles);
  if (after == before) return;
  properties_.metadata = std::move(after);
  if (changed_) changed_({Property::Metadata});
}

void WindowOnBus::follow(const frmCDPlayer::Refreshed& refreshed) {
  PlayerProperties read = read_properties(refreshed);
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
