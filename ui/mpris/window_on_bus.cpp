/*
 * Serves media-player requests by pressing the form's own buttons, and turns the window's
 * refreshes into a set of properties whose changes are passed on through callbacks. Playback
 * requests first refresh the window and then decide from properties_, so they rely on that refresh
 * having gone through follow. There read_properties builds the new set, which is compared with the
 * old one for changed properties and for jumps in position. Two flags, seek_asked_ and stopping_,
 * are raised around an action so that a refresh during it is read in its light. Volume goes its
 * own way: it is set and reported directly.
 */
#include "ui/mpris/window_on_bus.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "mci/raised_error.h"
#include "ui/display_text.h"
#include "ui/mpris/msf_time.h"

namespace ui::mpris {
namespace {

using toolkit::ButtonName;

constexpr std::string_view start_of_track = "00:00:00";
// The device's volume that leaves the samples as read.
constexpr double cdaudio_unity_volume = 1000;

// The mm:ss:ff part of a tmsf position; empty for any other position.
std::string_view time_in_track(const cdaudio::PositionValue& position) {
  // The track number and its colon take three characters: "02:00:01:30" gives "00:01:30".
  if (!is_tmsf_shaped(position)) return {};
  return std::string_view(position.text()).substr(3);
}

// Needs track_number set beforehand, and a fallback title too: an empty track title leaves that
// one standing. A track without an artist takes the album's, and with neither the artist list is
// left alone.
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

// These are the property names of the MPRIS player interface, which clients match by exact
// spelling.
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
      return "CanPause";
    case Property::CanSeek:
      return "CanSeek";
    case Property::Volume:
      break;
  }
  return "Volume";
}

// Track 3 gives "/org/cdplayer/Track/3". set_position compares a caller's id with this same text,
// so ids handed out must be built here.
std::string track_id_of(std::int32_t track_number) {
  return "/org/cdplayer/Track/" + std::to_string(track_number);
}

std::string title_of(std::int32_t track_number) { return "Track " + std::to_string(track_number); }

// Both callbacks hold this object's address, so it must stay in place while they are registered;
// the destructor replaces them with empty ones, which needs the window to be still alive then.
WindowOnBus::WindowOnBus(toolkit::Form& form, frmCDPlayer& window, Clock clock)
    : form_(form), window_(window), clock_(std::move(clock)) {
  window_.on_refreshed([this](const frmCDPlayer::Refreshed& refreshed) { follow(refreshed); });
  window_.on_titles_changed([this](const DiscTitles& titles) { follow_titles(titles); });
}

WindowOnBus::~WindowOnBus() {
  window_.on_titles_changed({});
  window_.on_refreshed({});
}

// On false the playback requests stop, since properties_ may not describe the disc as it is now.
bool WindowOnBus::read_afresh() { return window_.refresh_now(); }

void WindowOnBus::play() {
  if (read_afresh()) click_play();
}

void WindowOnBus::pause() {
  if (read_afresh()) click_pause();
}

void WindowOnBus::play_pause() {
  if (!read_afresh()) return;
  if (properties_.playback_status == PlaybackStatus::playing) {
    click_pause();
  } else {
    click_play();
  }
}

void WindowOnBus::stop() {
  if (!read_afresh()) return;
  if (properties_.playback_status == PlaybackStatus::stopped) return;
  // A disc paused at 0 still reads as "stopped" at 0 after the click; without this flag
  // read_properties would take it as kept paused.
  stopping_ = true;
  form_.button(ButtonName::cmdStop).click();
  stopping_ = false;
}

void WindowOnBus::next() {
  if (read_afresh()) click_next();
}

void WindowOnBus::previous() {
  if (!read_afresh()) return;
  if (properties_.can_go_previous) form_.button(ButtonName::cmdPrev).click();
}

// This and the other click helpers judge by properties_ without refreshing, so callers call
// read_afresh first; play_pause thereby needs one refresh for either choice.
void WindowOnBus::click_play() {
  if (properties_.playback_status == PlaybackStatus::playing || !properties_.can_play) return;
  form_.button(ButtonName::cmdPlay).click();
}

void WindowOnBus::click_pause() {
  if (properties_.playback_status != PlaybackStatus::playing || !properties_.can_pause) return;
  form_.button(ButtonName::cmdPause).click();
}

void WindowOnBus::click_next() {
  if (properties_.can_go_next) form_.button(ButtonName::cmdNext).click();
}

// While `move` runs, a refresh that finds a track counts as a seek however small the step, even
// one that jumped would put down to normal play. Only refreshes made before `move` returns are
// covered.
void WindowOnBus::reporting_seeked(const std::function<void()>& move) {
  seek_asked_ = true;
  move();
  seek_asked_ = false;
}

// Callers check can_seek first, which holds only when metadata is present. Fractions of a
// millisecond are dropped: 1,234,567 becomes 1234.
void WindowOnBus::move_to(std::int64_t position_us) {
  reporting_seeked([this, position_us] {
    window_.move_in_track(properties_.metadata->track_number, position_us / 1000);
  });
}

void WindowOnBus::seek(std::int64_t offset_us) {
  if (!read_afresh() || !properties_.can_seek) return;
  const std::int64_t length_us = *properties_.metadata->length_us;
  // Both stay far from overflow: an offset beyond the track's length says as much as its length.
  const std::int64_t offset = std::clamp(offset_us, -length_us, length_us);
  // In a 60 s track at 50 s, +20 s gives 70 s and goes to the next track, while -60 s gives -10 s
  // and is raised to 0.
  const std::int64_t target_us = std::max<std::int64_t>(properties_.position_us + offset, 0);
  if (target_us >= length_us) {
    reporting_seeked([this] { click_next(); });
  } else {
    move_to(target_us);
  }
}

// An id of another track is ignored, so a client acting on outdated metadata cannot move the track
// that is current now. Positions out of range are ignored too, not clamped as in seek.
void WindowOnBus::set_position(std::string_view track_id, std::int64_t position_us) {
  if (!read_afresh() || !properties_.can_seek) return;
  if (track_id != track_id_of(properties_.metadata->track_number)) return;
  if (position_us < 0 || position_us > *properties_.metadata->length_us) return;
  move_to(position_us);
}

void WindowOnBus::set_rate(double rate) {
  if (rate == 0.0) pause();
}

void WindowOnBus::set_volume(double volume) {
  // std::clamp would let NaN through, and std::lround has no defined result for it.
  if (std::isnan(volume)) return;
  const auto thousandths =
      static_cast<std::int32_t>(std::lround(std::clamp(volume, 0.0, 1.0) * cdaudio_unity_volume));
  const bool set = window_.ask_player(
      [thousandths](cdaudio::MciCDPlayer& player) { player.Volume(thousandths); });
  // The rounded value is what gets reported: 0.4567 becomes 457 thousandths and then 0.457.
  const double now_set = static_cast<double>(thousandths) / cdaudio_unity_volume;
  if (!set || now_set == properties_.volume) return;
  properties_.volume = now_set;
  if (changed_) changed_({Property::Volume});
}

void WindowOnBus::raise() { form_.raise(); }
void WindowOnBus::quit() { form_.close(); }

// Remembers the answer for one track, so that repeated refreshes do not ask the player each time.
// The number is stored before asking: a track whose query fails counts as audio and is not asked
// about again until the number changes. Player must not be null.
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
  // A refresh carries no volume, so the last one set is kept.
  read.volume = properties_.volume;
  const bool has_track =
      !refreshed.position.is_empty() && refreshed.track > 0 && window_.state().Player;
  if (!has_track) {
    // Forgets the remembered type, so that a disc inserted later is asked even if it starts at the
    // same track number.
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
  read.can_seek = audio && read.metadata->length_us.has_value();

  if (refreshed.mode == "playing") {
    read.playback_status = PlaybackStatus::playing;
  } else if (refreshed.mode == "stopped" && read.can_play) {
    // A paused disc that goes to another track stands at its start and stays paused there, until
    // it plays again or is stopped.
    const PlayerProperties& before = properties_;
    // Paused at 01:10:00 in track 2 and moved to the start of track 3, the number differs and the
    // pause is kept. Falling back to 00:00:00 within track 2 is a stop, because the position
    // before was not 0.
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
  // Built anew rather than edited, so that nothing of the earlier titles lingers where the new
  // ones are empty.
  TrackMetadata after{before.track_number, before.length_us, title_of(before.track_number)};
  add_titles(after, titles);
  if (after == before) return;
  properties_.metadata = std::move(after);
  if (changed_) changed_({Property::Metadata});
}

// Compares the distance moved with what playing could have covered in `elapsed`, give or take
// position_tolerance.
bool WindowOnBus::jumped(const PlayerProperties& before, const PlayerProperties& after,
                         std::chrono::steady_clock::duration elapsed) {
  // A disc that comes or goes starts no position to follow.
  if (!before.metadata || !after.metadata) return false;
  const std::int32_t from_track = before.metadata->track_number;
  const std::int32_t to_track = after.metadata->track_number;
  std::int64_t moved_us = after.position_us - before.position_us;
  // From 2:58 of a 3:00 track to 0:01 of the next is 2 + 1 = 3 s moved. With the length unknown,
  // the step to the next track counts as a jump.
  if (to_track == from_track + 1 && before.metadata->length_us) {
    // Played on into the next track: what was left of the one before, and the new one's start.
    moved_us = *before.metadata->length_us - before.position_us + after.position_us;
  } else if (to_track != from_track) {
    return true;
  }
  const bool played_before = before.playback_status == PlaybackStatus::playing;
  const bool plays_now = after.playback_status == PlaybackStatus::playing;
  const std::int64_t elapsed_us =
      std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  // Across a start or a pause the disc played for some part of the time between.
  const std::int64_t least_us = played_before && plays_now ? elapsed_us : 0;
  const std::int64_t most_us = played_before || plays_now ? elapsed_us : 0;
  const std::int64_t tolerance_us =
      std::chrono::duration_cast<std::chrono::microseconds>(position_tolerance).count();
  return moved_us < least_us - tolerance_us || moved_us > most_us + tolerance_us;
}

void WindowOnBus::follow(const frmCDPlayer::Refreshed& refreshed) {
  PlayerProperties read = read_properties(refreshed);
  const std::chrono::steady_clock::time_point now = clock_();
  // Must come before properties_ and read_at_ are overwritten, as it measures against the previous
  // refresh. Without a track nothing is reported, even for a requested seek.
  const bool seeked = read.metadata && (seek_asked_ || jumped(properties_, read, now - read_at_));
  read_at_ = now;
  std::vector<Property> changed;
  auto compare = [&changed](Property property, const auto& before, const auto& after) {
    if (!(before == after)) changed.push_back(property);
  };
  // Position is left out of the comparison: it moves with play and is announced only through
  // seeked_.
  compare(Property::PlaybackStatus, properties_.playback_status, read.playback_status);
  compare(Property::Metadata, properties_.metadata, read.metadata);
  compare(Property::CanGoNext, properties_.can_go_next, read.can_go_next);
  compare(Property::CanGoPrevious, properties_.can_go_previous, read.can_go_previous);
  compare(Property::CanPlay, properties_.can_play, read.can_play);
  compare(Property::CanPause, properties_.can_pause, read.can_pause);
  compare(Property::CanSeek, properties_.can_seek, read.can_seek);
  // Stored before the callbacks run, so that whatever they read from here is already the new
  // state.
  properties_ = std::move(read);
  if (!changed.empty() && changed_) changed_(changed);
  if (seeked && seeked_) seeked_(properties_.position_us);
}

}  // namespace ui::mpris
