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
/// "Playing", "Paused" or "Stopped".
std::string_view name_of(PlaybackStatus status);

/// The track the window shows.
struct TrackMetadata {
  std::int32_t track_number = 0;
  /// From the track time the window shows; none when it shows none.
  std::optional<std::int64_t> length_us;
  friend bool operator==(const TrackMetadata&, const TrackMetadata&) = default;
};

/// "/org/cdplayer/Track/3" for track 3.
std::string track_id_of(std::int32_t track_number);

/// What the media player offers, as the window showed it at its last refresh.
struct PlayerProperties {
  PlaybackStatus playback_status = PlaybackStatus::stopped;
  /// None without a disc.
  std::optional<TrackMetadata> metadata;
  /// Where the disc stands within the shown track. Moves without being reported as a change.
  std::int64_t position_us = 0;
  bool can_go_next = false;
  bool can_go_previous = false;
  bool can_play = false;
  bool can_pause = false;
};

/// The properties whose changes are reported, in the order they are reported.
enum class Property { PlaybackStatus, Metadata, CanGoNext, CanGoPrevious, CanPlay, CanPause };
/// The property's name on the bus, e.g. "CanGoNext".
std::string_view name_of(Property property);

/// The player window as a media player that other programs control: its methods click the
/// window's buttons and its properties follow the window's refresh. Knows nothing of the bus.
///
/// Everything runs on the toolkit's thread. The window and the form must outlive the model; the
/// model takes the window's refresh hook for its life.
class PlayerModel {
 public:
  /// Called after a refresh that changed properties, with those that changed.
  using ChangedHandler = std::function<void(const std::vector<Property>& changed)>;

  PlayerModel(toolkit::Form& form, frmCDPlayer& window);
  ~PlayerModel();
  PlayerModel(const PlayerModel&) = delete;
  PlayerModel& operator=(const PlayerModel&) = delete;

  const PlayerProperties& properties() const { return properties_; }
  void on_changed(ChangedHandler handler) { changed_ = std::move(handler); }

  /// Each acts as a click on its button: nothing while that button is disabled.
  void play();
  /// Only while playing, since cmdPause resumes a disc that stands still.
  void pause();
  /// cmdPause while playing, cmdPlay otherwise.
  void play_pause();
  void stop();
  void next();
  void previous();

  /// Brings the window to the front.
  void raise();
  /// Closes the window as its close box does, which ends the program.
  void quit();

 private:
  void refreshed(const cdaudio::PositionValue& position);
  PlayerProperties read_properties(const cdaudio::PositionValue& position) const;

  toolkit::Form& form_;
  frmCDPlayer& window_;
  PlayerProperties properties_;
  ChangedHandler changed_;
};

}  // namespace ui::mpris
