#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cdaudio/mci_cd_player.h"
#include "cdaudio/position_value.h"
#include "mci/mci_services.h"
#include "ui/disc_titles.h"
#include "ui/error_report.h"
#include "ui/failure_reasons.h"
#include "ui/toolkit/toolkit.h"

namespace ui {

// Makes the window's one player; raises mci::RaisedError when the device cannot be opened.
using PlayerFactory = std::function<std::shared_ptr<cdaudio::MciCDPlayer>()>;

// The player window's logic: its handlers, the status refresh and hold-to-seek, on a toolkit
// form it does not own. Construction connects the handlers; Form::run() then raises Load.
// Destruction drops the player, which stops the disc and closes the device. The form must
// outlive this object; after destruction the form raises nothing into it.
//
// Until the player exists (while Load lets events run, and behind the open-failure boxes), every
// tick, click and press that would need it returns at once without doing anything. The banner's
// about box and the unload handler need no player and always work.
//
// Errors that no handler traps reach the form's error handler, which reports them (ErrorReport)
// on `errors` and the window goes on. A play that fails (Play, a Pause that plays on, a Previous
// or Next while the disc plays) is told in the box of a failed start instead, and the window goes
// on too.
class frmCDPlayer {
 public:
  // The window state record, fields in their designed order.
  struct WindowState {
    cdaudio::PositionValue DiscStart;
    cdaudio::PositionValue DiscLength;
    std::int32_t CurrentTrack = 0;
    std::string CurrentState;
    std::int32_t TrackCount = 0;
    std::int32_t DisplayX = 0;
    std::int32_t DisplayY = 0;
    bool DiscInfoLoaded = false;
    std::shared_ptr<cdaudio::MciCDPlayer> Player;
  };

  // What the status refresh remembers from one run to the next.
  struct RefreshMemory {
    cdaudio::PositionValue LastPosition;
    std::int32_t LastTrack = 0;
    std::string LastState;
  };

  // Unexpected errors are written to standard error, or to `errors`.
  frmCDPlayer(toolkit::Form& form, PlayerFactory create_player);
  frmCDPlayer(toolkit::Form& form, PlayerFactory create_player, std::ostream& errors);
  ~frmCDPlayer();
  frmCDPlayer(const frmCDPlayer&) = delete;
  frmCDPlayer& operator=(const frmCDPlayer&) = delete;

  const WindowState& state() const { return state_; }
  const RefreshMemory& refresh_memory() const { return memory_; }

  // What a run of the status refresh read and set, as the window stands when it ends.
  struct Refreshed {
    // The position read; empty when the run found no disc.
    cdaudio::PositionValue position;
    // The device's mode ("playing", "stopped", "open", ...).
    std::string mode;
    // The track the display shows.
    std::int32_t track = 0;
    // That track's length as lblTrackInfo shows it ("00:30:00"); empty when it shows none.
    std::string track_length;
    // Each button's enabled flag, by ButtonName. Hold-to-seek may have turned cmdRW or cmdFF off
    // just before the run, which then leaves them so.
    std::array<bool, std::size(toolkit::all_buttons)> enabled{};

    // The disc's titles while the window shows them (show_disc_titles), else null.
    const DiscTitles* titles = nullptr;

    bool is_enabled(toolkit::ButtonName button) const {
      return enabled[static_cast<std::size_t>(button)];
    }
  };

  // Called at the end of every run of the status refresh that completed (not one that raised).
  // An empty handler removes it.
  using RefreshedHandler = std::function<void(const Refreshed& refreshed)>;
  void on_refreshed(RefreshedHandler handler) { refreshed_ = std::move(handler); }

  // From now on the refresh that finds a new disc also reads its titles (CD-Text: an "info"
  // command for the disc's title and artist and for each track's), and the window shows them in
  // tool tips and after the display's accessible description (TitleTips). Off at first, so the
  // window sends only its designed commands until asked. With a finder, the titles it knows or
  // finds for the disc are shown so too.
  void show_disc_titles(std::shared_ptr<TitleFinder> finder = nullptr);

  // Called when a disc's titles arrive between refreshes (from the finder), on the window's
  // thread; the captions the window draws stay as they are. An empty handler removes it.
  using TitlesHandler = std::function<void(const DiscTitles& titles)>;
  void on_titles_changed(TitlesHandler handler) { titles_changed_ = std::move(handler); }

  // From now on the box of a failed open or play shows, as its detail, the reasons that `reasons`
  // heard from the driver during the request; and a play that fails later, in the background (its
  // sound output lost for good), is told once in the same box, with MCI's description of its
  // error (MCIERR_HARDWARE) from `error_texts`. On the window's thread; a later call replaces
  // what an earlier one gave, and with either missing the window hears nothing.
  void hear_failure_reasons(std::shared_ptr<FailureReasons> reasons,
                            std::shared_ptr<mci::MciServices> error_texts);

  // For callers that act on the device as it stands now, not as the last tick saw it (the
  // session bus, whose calls can come faster than the ticks): runs the status refresh as a tick
  // of tmrUpdate does, and once more when that run saw a new mode, since a change of mode sets
  // the buttons only in the run after it when the position stood still. Nothing until the player
  // exists; an error is reported as one from a tick. True when the refresh completed.
  bool refresh_now();

  // Moves the disc `ms_into_track` milliseconds past the start of track `track`, as a
  // hold-to-seek step moves it: in milliseconds, playing on from there while the disc plays and
  // seeking otherwise, the time format given back, then a refresh. The caller keeps the target
  // inside the track. Nothing until the player exists; an error is reported as one from a tick,
  // and one after the switch to milliseconds leaves that format, as in a step. True when the move
  // and its refresh completed.
  bool move_in_track(std::int32_t track, std::int64_t ms_into_track);

  // Runs `request` on the player for a part of the program that the window has no control for
  // (the session bus's volume), with errors reported as one from a tick. Nothing until the player
  // exists. True when it completed.
  bool ask_player(const std::function<void(cdaudio::MciCDPlayer& player)>& request);

 private:
  void connect();
  void disconnect();
  // Wraps a handler so that it does nothing while there is no player.
  toolkit::Handler with_player(void (frmCDPlayer::*handler)());

  void load();
  void unload(toolkit::UnloadEvent& event);
  void show_about_box();
  void place_display_line();

  void RefreshStatus();
  std::string play_info_text() const;

  // The audio check of play, pause and stop: warns and answers false for a data track.
  bool track_is_audio();
  void play_click();
  void pause_click();
  void stop_click();
  void eject_click();
  void previous_click();
  void next_click();
  // Runs a request that plays; a RaisedError from it is told as a failed play. False when it
  // failed.
  bool request_play(const std::function<void()>& request);
  // Previous and next: moves to `track`; false when the play that follows failed.
  bool move_to_track(std::int32_t track);
  void background_failure();
  // Runs `action` with errors reported as from a tick; false when it raised.
  bool reporting_errors(const std::function<void()>& action);

  void rewind_press();
  void forward_press();
  void hold_release();
  void SeekStep();

  toolkit::Form& form_;
  PlayerFactory create_player_;
  ErrorReport error_report_;
  WindowState state_;
  RefreshMemory memory_;
  RefreshedHandler refreshed_;
  TitlesHandler titles_changed_;
  // The track time lblTrackInfo shows, as the refresh wrote it.
  std::string shown_track_length_;
  std::optional<TitleTips> title_tips_;
  // A play was asked for since the last refresh, which has not seen it yet: the refresh comes
  // only at the next tick.
  bool play_asked_ = false;
  std::shared_ptr<FailureReasons> reasons_;
  std::shared_ptr<mci::MciServices> error_texts_;
  // Held while this object lives, so that a handler posted to the form can tell that it is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
