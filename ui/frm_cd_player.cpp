/*
 * Runs the CD player window: clicks, timer ticks and requests from callers become commands to the
 * CD-Audio player, and a refresh then brings the display, labels and buttons in line with the
 * device. load() makes the player, and the transport and timer handlers do nothing while there is
 * none. RefreshStatus compares what the device says with what memory_ holds from the refresh
 * before, and leaves in state_ the mode and track that the next click works from. Code that seeks
 * by milliseconds switches the device's time format and puts it back before refreshing. Failed
 * plays are reported with the driver's reasons, while other errors go to the general error report.
 */
#include "ui/frm_cd_player.h"

#include <iostream>
#include <limits>
#include <utility>

#include "mci/decimal_text.h"
#include "mci/mci_device.h"
#include "mci/raised_error.h"
#include "ui/about_box.h"
#include "ui/display_text.h"

namespace ui {
namespace {

using cdaudio::PositionValue;
using cdaudio::TimeFormatCode;
using toolkit::ButtonName;
using toolkit::LabelName;
using toolkit::PictureName;
using toolkit::TimerName;

// The error of an open refused because another program holds the drive unshared.
constexpr std::int32_t drive_in_use_error = mci::mci_error_base + 291;
// MCIERR_HARDWARE: the device could not do what it was asked. A play whose sound output is lost
// for good while it plays fails with it, later, in the background.
constexpr mci::MCIERROR hardware_error = 262;
constexpr std::uint32_t about_style = toolkit::mb_ok;
constexpr std::uint32_t data_track_style = toolkit::mb_iconexclamation;
constexpr std::string_view data_track_title = "CD Player";
// Only this value of TrackType() stops a command; a track of any other type is taken as audio.
constexpr std::int32_t data_track_type = 1;

// The shape of the line that the refresh prints, for centring it once.
constexpr std::string_view display_sample = "[00] 00:00:00";
// Kept as text because a step travels in the move timer's tag, which SeekStep turns back into a
// number. The sign gives the direction.
constexpr std::string_view rewind_step_ms = "-3000";
constexpr std::string_view forward_step_ms = "3000";

std::int32_t plus(std::int32_t track, std::int32_t step) {
  const std::int64_t sum = static_cast<std::int64_t>(track) + step;
  // The sum is made in 64 bits so that it can be checked before it is narrowed: 2147483647 plus 1
  // gives 2147483648 here and raises the overflow error instead of wrapping.
  if (sum < std::numeric_limits<std::int32_t>::min() ||
      sum > std::numeric_limits<std::int32_t>::max()) {
    throw mci::overflow();
  }
  return static_cast<std::int32_t>(sum);
}

// Positions in milliseconds are disc addresses, which begin at the disc's start (two seconds in
// on a pressed disc), while the length is a duration: the disc ends at its start plus its length.
// Stopping at the length alone would leave the last two seconds out, where the refresh, reading
// tmsf, finds the position short of the end and enables fast-forward again.
PositionValue disc_end(const PositionValue& start, const PositionValue& length) {
  if (!start.is_number() || !length.is_number()) throw mci::type_mismatch();
  // With a start of 2000 and a length of 180000, the end is 182000.
  return PositionValue(start.number() + length.number());
}

}  // namespace

frmCDPlayer::frmCDPlayer(toolkit::Form& form, PlayerFactory create_player, std::ostream& errors)
    : form_(form), create_player_(std::move(create_player)), error_report_(form, errors) {
  // Handlers are bound before any player exists; the factory is only kept here and called in
  // load().
  connect();
}

frmCDPlayer::frmCDPlayer(toolkit::Form& form, PlayerFactory create_player)
    : frmCDPlayer(form, std::move(create_player), std::cerr) {}

frmCDPlayer::~frmCDPlayer() {
  // Before anything goes: once this returns, no reporting thread posts to the form for us.
  if (reasons_) reasons_->on_background({});
  // The handlers capture this object while the form is only referred to, so they must be gone from
  // the form before the members they use are.
  disconnect();
}

// Replaces whatever was listened to before. Listening needs both arguments: with either one null,
// the old listener is removed and none takes its place.
void frmCDPlayer::hear_failure_reasons(std::shared_ptr<FailureReasons> reasons,
                                       std::shared_ptr<mci::MciServices> error_texts) {
  if (reasons_) reasons_->on_background({});
  reasons_.reset();
  if (!reasons || !error_texts) return;
  reasons_ = std::move(reasons);
  error_texts_ = std::move(error_texts);
  // On the reporting thread: only a note to the form, which runs it on the window's thread.
  reasons_->on_background([this, alive = std::weak_ptr<bool>(alive_)] {
    // The posted note may still be queued when this object is gone. The weak pointer then no
    // longer locks, and `this` is not touched.
    form_.post([this, alive] {
      if (alive.lock()) background_failure();
    });
  });
}

// The player is looked for at each call, not when the handler is bound, since binding happens in
// the constructor. An event that comes before load() has made a player, or after it failed to, is
// dropped without an error.
toolkit::Handler frmCDPlayer::with_player(void (frmCDPlayer::*handler)()) {
  return [this, handler] {
    if (state_.Player) (this->*handler)();
  };
}

void frmCDPlayer::connect() {
  // Errors that a handler lets through end up here, which is why most click handlers below trap
  // nothing themselves.
  form_.on_error([this](std::exception_ptr error) { error_report_.report(std::move(error)); });
  form_.on_load([this] { load(); });
  form_.on_unload([this](toolkit::UnloadEvent& event) { unload(event); });
  // Not wrapped in with_player: the about box needs no device.
  form_.picture(PictureName::picBanner).on_click([this] { show_about_box(); });
  form_.timer(TimerName::tmrUpdate).on_timer(with_player(&frmCDPlayer::RefreshStatus));
  form_.timer(TimerName::tmrMove).on_timer(with_player(&frmCDPlayer::SeekStep));
  form_.button(ButtonName::cmdPlay).on_click(with_player(&frmCDPlayer::play_click));
  form_.button(ButtonName::cmdPause).on_click(with_player(&frmCDPlayer::pause_click));
  form_.button(ButtonName::cmdStop).on_click(with_player(&frmCDPlayer::stop_click));
  form_.button(ButtonName::cmdEject).on_click(with_player(&frmCDPlayer::eject_click));
  form_.button(ButtonName::cmdPrev).on_click(with_player(&frmCDPlayer::previous_click));
  form_.button(ButtonName::cmdNext).on_click(with_player(&frmCDPlayer::next_click));

  const toolkit::Handler rewind = with_player(&frmCDPlayer::rewind_press);
  const toolkit::Handler forward = with_player(&frmCDPlayer::forward_press);
  const toolkit::Handler release = with_player(&frmCDPlayer::hold_release);
  form_.button(ButtonName::cmdRW).on_mouse_down([rewind](const toolkit::MouseEvent&) { rewind(); });
  form_.button(ButtonName::cmdFF).on_mouse_down([forward](const toolkit::MouseEvent&) {
    forward();
  });
  for (ButtonName hold : {ButtonName::cmdRW, ButtonName::cmdFF}) {
    form_.button(hold).on_mouse_up([release](const toolkit::MouseEvent&) { release(); });
  }
}

void frmCDPlayer::disconnect() {
  form_.on_load({});
  form_.on_unload({});
  form_.on_error({});
  form_.picture(PictureName::picBanner).on_click({});
  // Clears every timer and button, whether or not connect() gave it a handler, so a handler added
  // there for one of them needs no matching line here.
  for (TimerName timer : toolkit::all_timers) form_.timer(timer).on_timer({});
  for (ButtonName button : toolkit::all_buttons) {
    form_.button(button).on_click({});
    form_.button(button).on_mouse_down({});
    form_.button(button).on_mouse_up({});
  }
}

// --- start and stop ---

void frmCDPlayer::load() {
  // The window is shown and its pending events run first, so that it is on the screen while the
  // device is being opened.
  form_.show();
  form_.run_pending_events();

  std::int32_t error_number = 0;
  std::string error_description;
  // Why the driver would not open the drive: the line of a cue sheet, the group that may open a
  // drive, the node that is no drive. The error's description alone says only what failed.
  FailureReasons::Command open_reasons(reasons_.get());
  try {
    state_.Player = create_player_();
    // A factory that returns nothing is turned into an error, so that it meets the same message
    // box as one that throws.
    if (!state_.Player) {
      throw mci::RaisedError(mci::invalid_argument_error, "frmCDPlayer",
                             "No CD-Audio device was made.");
    }
  } catch (const mci::RaisedError& error) {
    error_number = error.number();
    error_description = error.description();
  } catch (const std::exception& error) {
    error_number = mci::invalid_argument_error;
    error_description = error.what();
  }

  const std::string reasons = open_reasons.take();
  if (error_number == drive_in_use_error) {
    form_.message_box("The CD-Audio drive is already being used by an other program!",
                      failure_box_style, std::nullopt, reasons);
    // Without a player nothing below may run: RefreshStatus uses the pointer unchecked.
    form_.unload();
    return;
  }
  // Judged by the player, not the number: an error may carry the number 0.
  if (!state_.Player) {
    form_.message_box(failure_text(error_description), failure_box_style, std::nullopt, reasons);
    form_.unload();
    return;
  }

  // Chosen before the first refresh, which cuts the track and the time out of a tmsf text.
  state_.Player->TimeFormat(TimeFormatCode::tmsf);
  place_display_line();
  RefreshStatus();
}

void frmCDPlayer::place_display_line() {
  toolkit::PictureBox& display = form_.picture(PictureName::picDisplay);
  const double text_width = display.text_width(display_sample);
  const double inner_width = display.inner_width();
  const double text_height = display.text_height(display_sample);
  const double inner_height = display.inner_height();
  // Halves go to the even neighbour: an inner width of 200 and a text width of 91 give 54.5, so
  // the line starts at 54. The result is kept in state_ for each later print.
  state_.DisplayX = round_half_to_even(inner_width / 2 - text_width / 2);
  state_.DisplayY = round_half_to_even(inner_height / 2 - text_height / 2);
}

void frmCDPlayer::unload(toolkit::UnloadEvent&) {
  // A seek button may still be held down when the window closes, so the move timer is stopped
  // along with the update timer.
  form_.timer(TimerName::tmrMove).set_enabled(false);
  form_.timer(TimerName::tmrUpdate).set_enabled(false);
}

void frmCDPlayer::show_disc_titles(std::shared_ptr<TitleFinder> finder) {
  // The old follower is destroyed before the new one is made, so two never work on the same form.
  title_tips_.reset();
  title_tips_.emplace(form_, std::move(finder));
  title_tips_->on_changed([this](const DiscTitles& titles) {
    // titles_changed_ is looked up when titles arrive, so a handler set or replaced after this
    // call is the one that gets them.
    if (titles_changed_) titles_changed_(titles);
  });
}

void frmCDPlayer::show_about_box() { form_.message_box(about_text(), about_style); }

// --- status refresh ---

std::string frmCDPlayer::play_info_text() const {
  return " Tracks: " + std::to_string(state_.TrackCount) +
         "      Total Time: " + state_.DiscLength.to_text();
}

// The order matters: mode, disc facts, position, track, titles, and last the reset on a change of
// mode. On the pass that goes from "stopped" to "playing", the line is still printed from the
// known facts, which are then forgotten, so the next pass reads and shows them afresh. Needs a
// player.
void frmCDPlayer::RefreshStatus() {
  WindowState& s = state_;
  cdaudio::MciCDPlayer& player = *s.Player;
  toolkit::PictureBox& display = form_.picture(PictureName::picDisplay);
  toolkit::Label& play_info = form_.label(LabelName::lblPlayInfo);
  toolkit::Label& track_info = form_.label(LabelName::lblTrackInfo);
  auto button = [this](ButtonName name) -> toolkit::Button& { return form_.button(name); };

  s.CurrentState = player.State();

  bool disc_present = false;
  bool disc_loading = false;
  if (s.CurrentState == "open") {
    // Cleared only on the refresh that enters this mode, not on every tick spent in it.
    if (memory_.LastState != s.CurrentState) display.clear();
  } else {
    disc_present = player.Present();
    // A disc still spinning up is there but cannot be read yet: the window asks for no disc and
    // reads none of its facts, which would wait for it.
    if (disc_present && s.CurrentState == "not ready") {
      disc_present = false;
      disc_loading = true;
    }
  }

  PositionValue pos;
  if (disc_present) {
    // Read once and kept until the mode changes, which saves asking the device for them on every
    // tick.
    if (!s.DiscInfoLoaded) {
      s.TrackCount = player.Tracks();
      s.DiscStart = player.Start();
      s.DiscLength = player.Length();
      play_info.set_caption(play_info_text());
      s.DiscInfoLoaded = true;
    }

    pos = player.Position();
    if (!(pos == memory_.LastPosition)) {
      if (!form_.minimized()) {
        display.set_pen(static_cast<float>(s.DisplayX), static_cast<float>(s.DisplayY));
        std::string time;
        // "02:01:05:33" gives track 2 and the time "01:05:33", printed as "[02] 01:05:33". A plain
        // number does not name its track, so the device is asked for it.
        if (is_tmsf_shaped(pos)) {
          s.CurrentTrack = track_of_tmsf(pos.text());
          time = pos.text().substr(3);
        } else {
          s.CurrentTrack = player.Track();
          time = pos.to_text();
        }
        display.print("[" + two_digit_number(s.CurrentTrack) + "] " + time + "  ");
        display.set_spoken_text(spoken_position(s.CurrentTrack, time));
      }
      memory_.LastPosition = pos;

      button(ButtonName::cmdRW).set_enabled(pos > s.DiscStart);
      button(ButtonName::cmdFF).set_enabled(pos < s.DiscLength);
      button(ButtonName::cmdPrev).set_enabled(s.CurrentTrack > 1);
      button(ButtonName::cmdNext).set_enabled(s.CurrentTrack < s.TrackCount);
      // Reads the state just given to cmdFF, so it must come after that line: at the end of the
      // disc there is nothing left to play.
      button(ButtonName::cmdPlay)
          .set_enabled(s.CurrentState != "playing" && button(ButtonName::cmdFF).enabled());
      button(ButtonName::cmdPause)
          .set_enabled(s.CurrentState == "stopped" || s.CurrentState == "playing");
      button(ButtonName::cmdStop).set_enabled(true);
      button(ButtonName::cmdEject).set_enabled(true);
    } else {
      // An unmoved position means an unchanged track, so the comparison below finds no difference
      // and the track length is not asked for again.
      s.CurrentTrack = memory_.LastTrack;
    }

    // LastTrack is set to 0 on a change of mode, so the length of a track numbered from 1 is read
    // again after one.
    if (s.CurrentTrack != memory_.LastTrack) {
      shown_track_length_ = player.TrackLength(s.CurrentTrack);
      track_info.set_caption(" Track Time: " + shown_track_length_);
      play_info.set_caption(play_info_text());
      memory_.LastTrack = s.CurrentTrack;
    }
  } else {
    for (ButtonName name :
         {ButtonName::cmdPlay, ButtonName::cmdPause, ButtonName::cmdStop, ButtonName::cmdRW,
          ButtonName::cmdFF, ButtonName::cmdPrev, ButtonName::cmdNext, ButtonName::cmdEject}) {
      button(name).set_enabled(false);
    }
    play_info.set_caption(disc_loading ? "Loading cd..." : "Please insert an audio cd");
    track_info.set_caption("");
    shown_track_length_.clear();
  }

  // While the disc facts are known: a change of mode forgets them below.
  if (title_tips_) title_tips_->follow(player, disc_present, s.TrackCount, s.CurrentTrack);

  if (memory_.LastState != s.CurrentState) {
    form_.set_caption("CD Player - " + s.CurrentState);
    // Forgetting everything makes the next refresh reload the disc facts, which may belong to
    // another disc by then. LastState is set last, as it is what ends the change.
    s.DiscStart = PositionValue(0.0);
    s.DiscLength = PositionValue(0.0);
    s.TrackCount = 0;
    memory_.LastTrack = 0;
    memory_.LastPosition = PositionValue();
    s.DiscInfoLoaded = false;
    memory_.LastState = s.CurrentState;
  }
  // The mode read above now tells whether the disc plays, so the note of a play asked since the
  // last refresh has done its work.
  play_asked_ = false;
  if (refreshed_) {
    // Without a disc, the position is a default one and the track length empty. The titles are a
    // pointer into title_tips_, so a handler that wants them after the call must copy them.
    Refreshed refreshed{.position = pos,
                        .mode = s.CurrentState,
                        .track = s.CurrentTrack,
                        .track_length = shown_track_length_,
                        .titles = title_tips_ ? &title_tips_->titles() : nullptr};
    for (ButtonName name : toolkit::all_buttons) {
      refreshed.enabled[static_cast<std::size_t>(name)] = button(name).enabled();
    }
    refreshed_(refreshed);
  }
}

// --- transport buttons ---

bool frmCDPlayer::track_is_audio() {
  // Asks about the track of the last refresh. On false the user has already been told, and the
  // callers leave the device alone.
  if (state_.Player->TrackType(state_.CurrentTrack) != data_track_type) return true;
  form_.message_box("This track does not contain audio data!", data_track_style, data_track_title);
  return false;
}

bool frmCDPlayer::request_play(const std::function<void()>& request) {
  // Must be in place before the request runs and still live in the catch block, or the driver's
  // reasons for this failure would be left out.
  FailureReasons::Command command(reasons_.get());
  try {
    request();
    // Reached only when the request did not throw. Until the next refresh it lets move_to_track
    // treat the disc as playing.
    play_asked_ = true;
    return true;
  } catch (const mci::RaisedError& error) {
    error_report_.report_failed_play(error, command.take());
    return false;
  }
}

void frmCDPlayer::background_failure() {
  // The listener may have been removed between the posting of the note and its running.
  if (!reasons_) return;
  // Taken before the checks that may drop it: while a reason waits, later ones are not announced,
  // so leaving it there would silence the failures that follow.
  const std::string reason = reasons_->take_background();
  if (reason.empty() || !state_.Player || form_.unloaded()) return;
  std::string description;
  try {
    description = mci::MCIDevice(error_texts_).ErrorDescription(hardware_error);
  } catch (const mci::RaisedError& error) {
    // If the text of the error cannot be had, the description of that second failure stands in, so
    // the box still appears.
    description = error.description();
  }
  error_report_.report_failed_play(
      mci::RaisedError(mci::mci_error_base + static_cast<std::int32_t>(hardware_error), "",
                       description),
      reason);
}

void frmCDPlayer::play_click() {
  if (!track_is_audio()) return;
  request_play([this] { state_.Player->PlayCD(); });
}

void frmCDPlayer::pause_click() {
  if (!track_is_audio()) return;
  // Writing false plays on from where the disc stands.
  if (state_.Player->Paused()) {
    request_play([this] { state_.Player->Paused(false); });
  } else {
    // Pausing starts no play, so its failure is left to the general error report. Afterwards a
    // move to another track must only seek, hence the cleared note.
    state_.Player->Paused(true);
    play_asked_ = false;
  }
}

void frmCDPlayer::stop_click() {
  if (!track_is_audio()) return;
  state_.Player->StopCD();
  RefreshStatus();
}

void frmCDPlayer::eject_click() {
  state_.Player->DoorOpen(true);
  RefreshStatus();
}

void frmCDPlayer::previous_click() {
  // Counts from the track the device is on now, not the one last shown, which may be a tick old.
  // After a failed play there is no refresh.
  if (move_to_track(plus(state_.Player->Track(), -1))) RefreshStatus();
}

void frmCDPlayer::next_click() {
  if (move_to_track(plus(state_.Player->Track(), 1))) RefreshStatus();
}

bool frmCDPlayer::move_to_track(std::int32_t track) {
  // On a disc that plays, as the last refresh saw it or as asked since, the move plays on from
  // the track's start; otherwise it only seeks, and its failure is no failed play.
  if (state_.CurrentState == "playing" || play_asked_) {
    return request_play([this, track] { state_.Player->Track(track); });
  }
  // A failed seek throws to the caller; false is returned only for a failed play, which has been
  // reported by then.
  state_.Player->Track(track);
  return true;
}

// --- for callers other than the window's own events ---

bool frmCDPlayer::reporting_errors(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (...) {
    error_report_.report(std::current_exception());
    return false;
  }
}

bool frmCDPlayer::refresh_now() {
  if (!state_.Player) return false;
  return reporting_errors([this] {
    const std::string mode_before = memory_.LastState;
    RefreshStatus();
    // A refresh that meets a new mode ends by forgetting the disc facts. The second one reads them
    // again, so the caller does not have to wait for the next tick.
    if (memory_.LastState != mode_before) RefreshStatus();
  });
}

bool frmCDPlayer::move_in_track(std::int32_t track, std::int64_t ms_into_track) {
  if (!state_.Player) return false;
  return reporting_errors([this, track, ms_into_track] {
    cdaudio::MciCDPlayer& player = *state_.Player;
    const TimeFormatCode saved_format = player.TimeFormat();
    player.TimeFormat(TimeFormatCode::milliseconds);
    const PositionValue start = player.TrackStart(track);
    if (!start.is_number()) throw mci::type_mismatch();
    // Positions count from the disc's start, not the track's: for a track that starts at 182000,
    // 5000 ms into it is position 187000.
    player.Position(PositionValue(start.number() + static_cast<double>(ms_into_track)));
    // Put back before the refresh, which would otherwise read and print milliseconds.
    player.TimeFormat(saved_format);
    RefreshStatus();
  });
}

bool frmCDPlayer::ask_player(const std::function<void(cdaudio::MciCDPlayer& player)>& request) {
  if (!state_.Player) return false;
  return reporting_errors([this, &request] { request(*state_.Player); });
}

// --- hold-to-seek ---

void frmCDPlayer::rewind_press() {
  // The tag must be set before SeekStep reads it. The first step is taken at once, so a short
  // press moves too, and the timer repeats it while the button is held.
  form_.timer(TimerName::tmrMove).set_tag(rewind_step_ms);
  SeekStep();
  form_.timer(TimerName::tmrMove).set_enabled(true);
}

void frmCDPlayer::forward_press() {
  form_.timer(TimerName::tmrMove).set_tag(forward_step_ms);
  SeekStep();
  form_.timer(TimerName::tmrMove).set_enabled(true);
}

void frmCDPlayer::hold_release() {
  form_.timer(TimerName::tmrMove).set_enabled(false);
  RefreshStatus();
}

// Makes one step, for a press or for a tick of the move timer. The step is worked out in
// milliseconds, where it is a plain addition, and kept between the disc's start and end.
void frmCDPlayer::SeekStep() {
  cdaudio::MciCDPlayer& player = *state_.Player;
  toolkit::Timer& move_timer = form_.timer(TimerName::tmrMove);

  if (player.Present()) {
    const TimeFormatCode saved_format = player.TimeFormat();
    player.TimeFormat(TimeFormatCode::milliseconds);
    const PositionValue position = player.Position();
    const std::int32_t step_ms = mci::to_int32(move_timer.tag());
    // In milliseconds the device gives plain numbers; anything else cannot take a step.
    if (!position.is_number()) throw mci::type_mismatch();
    const PositionValue target(position.number() + step_ms);

    const PositionValue start = player.Start();
    // From 4000, a step of -3000 gives 1000; on a disc that starts at 2000 the position becomes
    // 2000, and the timer stops because no step is left that way.
    if (target <= start) {
      player.Position(player.Start());
      move_timer.set_enabled(false);
      form_.button(ButtonName::cmdRW).set_enabled(false);
    } else if (target >= disc_end(start, player.Length())) {
      player.Position(disc_end(start, player.Length()));
      move_timer.set_enabled(false);
      form_.button(ButtonName::cmdFF).set_enabled(false);
    } else {
      player.Position(target);
    }
    player.TimeFormat(saved_format);
  } else {
    // The disc went away while the button was held: further ticks would find nothing to move.
    move_timer.set_enabled(false);
    form_.run_pending_events();
  }
  RefreshStatus();
}

}  // namespace ui
