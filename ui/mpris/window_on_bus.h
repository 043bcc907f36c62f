#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cdaudio/position_value.h"
#include "ui/frm_cd_player.h"
#include "ui/toolkit/toolkit.h"

namespace ui::mpris {

enum class PlaybackStatus { playing, paused, stopped };
// "Playing", "Paused" or "Stopped".
std::string_view name_of(PlaybackStatus status);

// The track the window shows.
struct TrackMetadata {
  std::int32_t track_number = 0;
  // From the track time the window shows; none when it shows none.
  std::optional<std::int64_t> length_us;
  // What a listener sees as the track's name: its CD-Text title, else "Track 3".
  std::string title;
  // From the disc's CD-Text, each empty where it names nothing: the disc's title, the track's
  // performer (else the disc's), the disc's performer.
  std::string album = {};
  std::vector<std::string> artists = {};
  std::vector<std::string> album_artists = {};
  // The disc's front cover (a file:// URL) when its titles came with one, else empty.
  std::string art_url = {};
  friend bool operator==(const TrackMetadata&, const TrackMetadata&) = default;
};

// "Track 3" for track 3.
std::string title_of(std::int32_t track_number);

// "/org/cdplayer/Track/3" for track 3.
std::string track_id_of(std::int32_t track_number);

// What the media player offers, as the window showed it at its last refresh, with the meanings
// media player clients give them.
struct PlayerProperties {
  // Paused is a disc that stands still inside an audio track (the device calls it "stopped"), or
  // one paused that then went to another track's start. At the disc's end it is Stopped.
  PlaybackStatus playback_status = PlaybackStatus::stopped;
  // None without a disc.
  std::optional<TrackMetadata> metadata;
  // Where the disc stands within the shown track. Moves without being reported as a change.
  std::int64_t position_us = 0;
  bool can_go_next = false;
  bool can_go_previous = false;
  // Whether the current track can be played or paused: it is an audio track and the disc is not
  // at its end. Neither depends on whether it plays.
  bool can_play = false;
  bool can_pause = false;
};

// The properties whose changes are reported, in the order they are reported.
enum class Property { PlaybackStatus, Metadata, CanGoNext, CanGoPrevious, CanPlay, CanPause };
// The property's name on the bus, e.g. "CanGoNext".
std::string_view name_of(Property property);

// The player window as the session bus sees it: a media player that other programs control. Its
// methods click the window's buttons and its properties follow what the window's refresh read
// and set (never the captions it wrote), and the disc's titles when they arrive between
// refreshes. Knows nothing of the bus itself.
//
// Everything runs on the toolkit's thread. The window and the form must outlive the model; the
// model takes the window's refresh and titles hooks for its life.
class WindowOnBus {
 public:
  // Called after a refresh that changed properties, with those that changed.
  using ChangedHandler = std::function<void(const std::vector<Property>& changed)>;

  WindowOnBus(toolkit::Form& form, frmCDPlayer& window);
  ~WindowOnBus();
  WindowOnBus(const WindowOnBus&) = delete;
  WindowOnBus& operator=(const WindowOnBus&) = delete;

  const PlayerProperties& properties() const { return properties_; }
  void on_changed(ChangedHandler handler) { changed_ = std::move(handler); }

  // Each acts as a click on its button, and only where a media player would act: nothing while
  // the button is disabled or the property that offers the action is false.
  // cmdPlay, unless the disc plays already.
  void play();
  // cmdPause, only while playing: that button also resumes a disc that stands still.
  void pause();
  // pause() while playing, play() otherwise.
  void play_pause();
  // cmdStop, unless the disc is stopped already (a paused one is not).
  void stop();
  void next();
  void previous();

  // Brings the window to the front.
  void raise();
  // Closes the window as its close box does, which ends the program.
  void quit();

 private:
  void follow(const frmCDPlayer::Refreshed& refreshed);
  void follow_titles(const DiscTitles& titles);
  PlayerProperties read_properties(const frmCDPlayer::Refreshed& refreshed);
  // Asks the device once per shown track; a track whose type cannot be read counts as audio, and
  // the play button's own check has the last word.
  bool is_audio_track(std::int32_t track);

  toolkit::Form& form_;
  frmCDPlayer& window_;
  PlayerProperties properties_;
  ChangedHandler changed_;
  // The track whose type was read last, and whether it is audio.
  std::int32_t typed_track_ = 0;
  bool typed_track_is_audio_ = true;
  // Set while stop() clicks, so that its refresh reports a paused disc as stopped.
  bool stopping_ = false;
};

}  // namespace ui::mpris
