#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The window toolkit as the player window sees it: one form with its designed controls, timers,
// message boxes and the event loop. Plain C++, so the window logic and its tests never see the
// toolkit behind it (Qt in ui/qt, a recording fake in ui/toolkit/testing).
//
// Threading: every operation and every event runs on the toolkit's one thread (the GUI thread),
// one event at a time; only Form::post may be called from other threads. A handler is
// interrupted only inside run_pending_events() or a message box; other handlers may run there.
namespace ui::toolkit {

// The form's controls, by their designed names.
enum class ButtonName { cmdPlay, cmdPause, cmdStop, cmdPrev, cmdNext, cmdRW, cmdFF, cmdEject };
enum class LabelName { lblPlayInfo, lblTrackInfo };
enum class PictureName { picDisplay, picBanner };
enum class TimerName { tmrUpdate, tmrMove };

inline constexpr ButtonName all_buttons[] = {
    ButtonName::cmdPlay, ButtonName::cmdPause, ButtonName::cmdStop, ButtonName::cmdPrev,
    ButtonName::cmdNext, ButtonName::cmdRW,    ButtonName::cmdFF,   ButtonName::cmdEject};
inline constexpr LabelName all_labels[] = {LabelName::lblPlayInfo, LabelName::lblTrackInfo};
inline constexpr PictureName all_pictures[] = {PictureName::picDisplay, PictureName::picBanner};
inline constexpr TimerName all_timers[] = {TimerName::tmrUpdate, TimerName::tmrMove};

// The designed name, e.g. "cmdPlay".
std::string_view name_of(ButtonName button);
std::string_view name_of(LabelName label);
std::string_view name_of(PictureName picture);
std::string_view name_of(TimerName timer);

// The title of message boxes shown without one.
inline constexpr std::string_view application_title = "CD Player";
// The name of the program's desktop entry and icon, which the desktop matches its windows to.
inline constexpr std::string_view application_id = "org.cdplayer.CDPlayer";

// Message box style words: a button set, an icon and modifiers added together.
inline constexpr uint32_t mb_ok = 0;
inline constexpr uint32_t mb_iconstop = 16;
inline constexpr uint32_t mb_iconquestion = 32;
inline constexpr uint32_t mb_iconexclamation = 48;
inline constexpr uint32_t mb_iconinformation = 64;
inline constexpr uint32_t mb_setforeground = 65536;

// What a message box returns when closed with its OK button.
inline constexpr int id_ok = 1;

enum class MessageIcon { none, stop, question, exclamation, information };
enum class Foreground { leave, bring };

// The parts of a style word that a toolkit shows. Only the OK button set (0) exists here.
struct MessageBoxStyle {
  MessageIcon icon = MessageIcon::none;
  Foreground foreground = Foreground::leave;
};
MessageBoxStyle decode_style(uint32_t style);

// What passes with MouseDown and MouseUp. The window logic ignores it.
enum class MouseButton { left, right, middle };
struct MouseEvent {
  MouseButton button = MouseButton::left;
  int shift = 0;  // 1 shift, 2 ctrl, 4 alt, added together
  float x = 0;    // in the button's pixels
  float y = 0;
};

// The Unload event. A handler sets keep_open to cancel the unload; the window then stays.
struct UnloadEvent {
  bool keep_open = false;
};

using Handler = std::function<void()>;
using MouseHandler = std::function<void(const MouseEvent&)>;
using UnloadHandler = std::function<void(UnloadEvent&)>;
// Receives an exception that escaped a handler the toolkit raised.
using ErrorHandler = std::function<void(std::exception_ptr error)>;
// A message posted to the form's window handle, delivered on the GUI thread.
using MessageHandler = std::function<void(uint32_t message, uintptr_t wparam, intptr_t lparam)>;
// The local files dropped on the window, as paths, in the order they came.
using DropHandler = std::function<void(const std::vector<std::string>& paths)>;

// A push button. Setting an event handler replaces the previous one; an empty one removes it.
class Button {
 public:
  virtual ~Button() = default;

  // Reads back exactly what was last written. A disabled button gets no events, neither from the
  // mouse nor from the Esc key.
  virtual bool enabled() const = 0;
  virtual void set_enabled(bool enabled) = 0;
  virtual std::string caption() const = 0;

  // Click: a full press and release with the left button over it, or the Esc key for cmdStop.
  virtual void on_click(Handler handler) = 0;
  // MouseDown and MouseUp: any mouse button pressed or released over it.
  virtual void on_mouse_down(MouseHandler handler) = 0;
  virtual void on_mouse_up(MouseHandler handler) = 0;

  // Clicks it as the user would: raises Click while enabled, otherwise nothing. No MouseDown or
  // MouseUp comes with it.
  virtual void click() = 0;
};

// A label showing one text, ampersands as typed.
class Label {
 public:
  virtual ~Label() = default;
  virtual std::string caption() const = 0;
  // Shown at once.
  virtual void set_caption(std::string_view text) = 0;
  // Shown while the pointer rests on the label; empty for none.
  virtual void set_tool_tip(std::string_view text) = 0;
  virtual std::string tool_tip() const = 0;
};

// A picture box. Sizes and positions are in its scale unit, the pixel, as single precision.
class PictureBox {
 public:
  virtual ~PictureBox() = default;

  // Size of `text` on one line in the box's font.
  virtual float text_width(std::string_view text) const = 0;
  virtual float text_height(std::string_view text) const = 0;
  // The drawable area inside the border.
  virtual float inner_width() const = 0;
  virtual float inner_height() const = 0;

  // Fills the box with its background colour and puts the pen at (0, 0).
  virtual void clear() = 0;
  // Where the next print starts: the top-left corner of its first character cell.
  virtual void set_pen(float x, float y) = 0;
  virtual float pen_x() const = 0;
  virtual float pen_y() const = 0;
  // Draws `text` at the pen in the fore colour over cells filled with the background colour, into
  // the box's persistent image, then puts the pen at the start of the next line.
  virtual void print(std::string_view text) = 0;
  // What the box shows, in words for screen readers ("Track 2, 1 minute 5 seconds"); the desktop
  // hears of each change. clear() empties it. Printing leaves it alone: a printed line is drawn
  // for the eye, and only the caller knows what it means.
  virtual void set_spoken_text(std::string_view text) = 0;
  virtual std::string spoken_text() const = 0;
  // Shown while the pointer rests on the box; empty for none.
  virtual void set_tool_tip(std::string_view text) = 0;
  virtual std::string tool_tip() const = 0;
  // A detail that screen readers tell after the box's own description (its accessible
  // description), such as the title of the track it shows; empty for none.
  virtual void set_detail(std::string_view text) = 0;
  virtual std::string detail() const = 0;

  virtual void on_click(Handler handler) = 0;
};

// An interval timer. While enabled and its interval is above 0 it raises Timer every interval;
// none after it is switched off, even when a tick was already due.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual int interval_ms() const = 0;
  virtual void set_interval_ms(int interval_ms) = 0;
  virtual bool enabled() const = 0;
  // Switching on a timer that is off starts a full interval; switching on one that is on changes
  // nothing.
  virtual void set_enabled(bool enabled) = 0;
  // A free text, read back as written.
  virtual std::string tag() const = 0;
  virtual void set_tag(std::string_view tag) = 0;

  virtual void on_timer(Handler handler) = 0;
};

// The player's window with its designed controls (names, captions, timers as designed: tmrUpdate
// 500 ms and enabled, tmrMove 100 ms, disabled, tagged "(MILLISECONDS TO MOVE)").
class Form {
 public:
  virtual ~Form() = default;

  // Raises Load, then runs the event loop until the window is unloaded and returns. If Load
  // unloads the window, returns as soon as the Load handler has returned. Called once.
  virtual void run() = 0;

  virtual std::string caption() const = 0;
  // Shown in the title bar.
  virtual void set_caption(std::string_view text) = 0;
  virtual bool minimized() const = 0;

  // Shows the window modeless and without owner; visible at once.
  virtual void show() = 0;
  // Raises Unload; unless its handler keeps the window open, the window goes and run() returns.
  // Closing the window by the user takes the same path.
  virtual void unload() = 0;
  // True once the window has gone.
  virtual bool unloaded() const = 0;
  // Closes the window as its close box does: the same path as unload().
  virtual void close() = 0;
  // Brings the window to the front and activates it, restoring it when minimised.
  virtual void raise() = 0;

  // Runs the events queued so far (painting, clicks, ticks), then returns. After show() it first
  // waits, within a bound, until the window has been painted on the screen, running the events
  // that arrive meanwhile: the window is then on the screen with its contents.
  virtual void run_pending_events() = 0;

  // A modal message box with an OK button; returns id_ok once closed. No title means
  // application_title. A `detail` that is not empty is shown apart from the text, on the user's
  // asking: the words behind the message, too long or too technical for the text itself.
  virtual int message_box(std::string_view text, uint32_t style,
                          std::optional<std::string_view> title = std::nullopt,
                          std::string_view detail = {}) = 0;

  // The handle under which the window is known to the platform's IsWindow while it lives; 0 once
  // it has gone.
  virtual uintptr_t window_handle() const = 0;
  // Messages posted to window_handle() from any thread arrive here on the GUI thread.
  virtual void on_message(MessageHandler handler) = 0;
  // Callable from any thread: runs `handler` on the GUI thread as an event of its own, after the
  // events already queued, unless the window has gone by then. An exception from it goes to the
  // error handler like one from any other event.
  virtual void post(Handler handler) = 0;

  virtual void on_load(Handler handler) = 0;
  virtual void on_unload(UnloadHandler handler) = 0;
  // An exception leaving any event handler (Load included) goes here, and the toolkit carries on
  // with the next event. Without an error handler the exception ends the program (the fake lets
  // it reach the test instead).
  virtual void on_error(ErrorHandler handler) = 0;
  // Optional. Files dragged onto the window and dropped there (a file, or a file: URL, of the
  // local machine); a toolkit without drops never calls it.
  virtual void on_drop(DropHandler handler) { (void)handler; }

  virtual Button& button(ButtonName name) = 0;
  virtual Label& label(LabelName name) = 0;
  virtual PictureBox& picture(PictureName name) = 0;
  virtual Timer& timer(TimerName name) = 0;
};

// Design-time values shared by every implementation.
inline constexpr std::string_view initial_caption = "CD Player - loading";
inline constexpr int update_interval_ms = 500;
inline constexpr int move_interval_ms = 100;
inline constexpr std::string_view move_tag_placeholder = "(MILLISECONDS TO MOVE)";
std::string_view initial_caption_of(ButtonName button);
std::string_view initial_caption_of(LabelName label);

}  // namespace ui::toolkit
