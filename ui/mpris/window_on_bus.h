#pragma once

#include <chrono>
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
  // Whether seek() and set_position() can move within the track: an audio track of known length.
  bool can_seek = false;
  // The output's gain, 0.0 to 1.0, linear: as set_volume() last set it, for the player's life.
  double volume = 1.0;
};

// The properties whose changes are reported, in the order they are reported.
enum class Property {
  PlaybackStatus,
  Metadata,
  CanGoNext,
  CanGoPrevious,
  CanPlay,
  CanPause,
  CanSeek,
  Volume
};
// The property's name on the bus, e.g. "CanGoNext".
std::string_view name_of(Property property);

// The player window as the session bus sees it: a media player that other programs control. Its
// methods click the window's buttons and its properties follow what the window's refresh read
// and set (never the captions it wrote), and the disc's titles when they arrive between
// refreshes. Knows nothing of the bus itself.
//
// Each method first reads the device afresh (a refresh of the window), so that calls in a row
// act on the disc as it stands, not as the last tick saw it.
//
// Everything runs on the toolkit's thread. The window and the form must outlive the model; the
// model takes the window's refresh and titles hooks for its life.
class WindowOnBus {
 public:
  // Called after a refresh that changed properties, with those that changed.
  using ChangedHandler = std::function<void(const std::vector<Property>& changed)>;
  // Called after a refresh that found the position moved otherwise than the playing state and the
  // time since the refresh before let it run (hold-to-seek, a track change by Next or Previous,
  // a stop), and after every seek asked of the model; with the new position.
  using SeekedHandler = std::function<void(std::int64_t position_us)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // How far the position may stray from where the clock puts it before it counts as moved. A
  // refresh reads the position of the sample being heard, which runs on with the output's
  // buffering; a hold-to-seek step moves 3 s.
  static constexpr std::chrono::milliseconds position_tolerance{1000};

  // `clock` times the position's run between refreshes.
  WindowOnBus(toolkit::Form& form, frmCDPlayer& window,
              Clock clock = &std::chrono::steady_clock::now);
  ~WindowOnBus();
  WindowOnBus(const WindowOnBus&) = delete;
  WindowOnBus& operator=(const WindowOnBus&) = delete;

  const PlayerProperties& properties() const { return properties_; }
  void on_changed(ChangedHandler handler) { changed_ = std::move(handler); }
  void on_seeked(SeekedHandler handler) { seeked_ = std::move(handler); }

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

  // Moves `offset_us` forward in the current track (backward when negative) by the device
  // requests of hold-to-seek: to the track's start at most; at or past its end it acts as next().
  // Nothing while can_seek is false.
  void seek(std::int64_t offset_us);
  // Moves to `position_us` into the current track, unless `track_id` names another track (a
  // stale call), the position is negative or beyond the track's length, or can_seek is false.
  void set_position(std::string_view track_id, std::int64_t position_us);
  // The playback rate: the player plays at 1.0 only. 0.0 acts as pause(); any other rate is
  // ignored.
  void set_rate(double rate);
  // Sets the output's gain, `volume` times the samples: above 1.0 it is 1.0, below 0.0 it is 0.0,
  // in steps of a thousandth (the device's setaudio volume). Reports the change; nothing for a
  // volume that is no number or until the player exists.
  void set_volume(double volume);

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
  // Whether the position went from `before` to `after` in `elapsed` otherwise than playing (or
  // standing still) lets it.
  static bool jumped(const PlayerProperties& before, const PlayerProperties& after,
                     std::chrono::steady_clock::duration elapsed);
  // The clicks of the methods, on the properties as they stand.
  void click_play();
  void click_pause();
  void click_next();
  // Refreshes the window; false when there is nothing to act on (no player, or a failed run).
  bool read_afresh();
  // Runs `move`, which refreshes the window, and reports Seeked at that refresh.
  void reporting_seeked(const std::function<void()>& move);
  // Moves the shown track to `position_us`, which lies inside it.
  void move_to(std::int64_t position_us);

  toolkit::Form& form_;
  frmCDPlayer& window_;
  PlayerProperties properties_;
  ChangedHandler changed_;
  SeekedHandler seeked_;
  Clock clock_;
  // When the properties were read.
  std::chrono::steady_clock::time_point read_at_{};
  // Set while a seek asked of the model moves the disc: its refresh reports Seeked.
  bool seek_asked_ = false;
  // The track whose type was read last, and whether it is audio.
  std::int32_t typed_track_ = 0;
  bool typed_track_is_audio_ = true;
  // Set while stop() clicks, so that its refresh reports a paused disc as stopped.
  bool stopping_ = false;
};

}  // namespace ui::mpris
