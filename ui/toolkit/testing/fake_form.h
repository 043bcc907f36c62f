#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/toolkit/toolkit.h"

// A recording toolkit for the window logic's tests: no window, no event loop. The test plays the
// user and the clock (click, mouse_down, press_escape, advance_ms, close_by_user) and reads back
// what the logic wrote, in order, from log().
//
// Log entries, one per write:
//   "show", "raise", "unload", "gone", "run_pending_events", "caption TEXT",
//   "NAME.enabled 0|1" (buttons and timers), "NAME.caption TEXT", "tmrMove.tag TEXT",
//   "tmrMove.interval MS", "picDisplay.clear", "picDisplay.pen X Y", "picDisplay.print TEXT",
//   "message_box STYLE TITLE: TEXT" (TITLE is the one shown, application_title when none),
//   followed by " | detail: DETAIL" when the box has a detail.
namespace ui::toolkit::testing {

class FakeForm;

class FakeButton final : public Button {
 public:
  FakeButton(FakeForm& form, ButtonName name);
  bool enabled() const override { return enabled_; }
  void set_enabled(bool enabled) override;
  std::string caption() const override { return caption_; }
  void on_click(Handler handler) override { click_ = std::move(handler); }
  void on_mouse_down(MouseHandler handler) override { mouse_down_ = std::move(handler); }
  void on_mouse_up(MouseHandler handler) override { mouse_up_ = std::move(handler); }
  // As FakeForm::click(name).
  void click() override;

 private:
  friend class FakeForm;
  FakeForm& form_;
  ButtonName name_;
  bool enabled_ = true;
  std::string caption_;
  Handler click_;
  MouseHandler mouse_down_;
  MouseHandler mouse_up_;
};

class FakeLabel final : public Label {
 public:
  FakeLabel(FakeForm& form, LabelName name);
  std::string caption() const override { return caption_; }
  void set_caption(std::string_view text) override;
  // Tool tips stay out of log(), as they are shown only on the user's asking.
  void set_tool_tip(std::string_view text) override { tool_tip_ = text; }
  std::string tool_tip() const override { return tool_tip_; }

 private:
  FakeForm& form_;
  LabelName name_;
  std::string caption_;
  std::string tool_tip_;
};

// Text metrics are those of a fixed-pitch font: every character char_width wide, line_height
// high. The inner size is settable; picDisplay starts at 189 x 45 like the real one.
class FakePictureBox final : public PictureBox {
 public:
  FakePictureBox(FakeForm& form, PictureName name);
  float text_width(std::string_view text) const override;
  float text_height(std::string_view text) const override;
  float inner_width() const override { return inner_width_; }
  float inner_height() const override { return inner_height_; }
  void clear() override;
  void set_pen(float x, float y) override;
  float pen_x() const override { return pen_x_; }
  float pen_y() const override { return pen_y_; }
  void print(std::string_view text) override;
  void set_spoken_text(std::string_view text) override;
  // The last of spoken(), empty when there is none.
  std::string spoken_text() const override {
    return spoken_.empty() ? std::string() : spoken_.back();
  }
  // Tool tips and details stay out of log(), as spoken texts do.
  void set_tool_tip(std::string_view text) override { tool_tip_ = text; }
  std::string tool_tip() const override { return tool_tip_; }
  void set_detail(std::string_view text) override { detail_ = text; }
  std::string detail() const override { return detail_; }
  void on_click(Handler handler) override { click_ = std::move(handler); }

  void set_metrics(float char_width, float line_height);
  void set_inner_size(float width, float height);
  // Every text printed since the last clear, in order.
  const std::vector<std::string>& printed() const { return printed_; }
  // Every text given to set_spoken_text() since the last clear, in order. They stay out of log(),
  // which holds what is drawn and shown.
  const std::vector<std::string>& spoken() const { return spoken_; }

 private:
  friend class FakeForm;
  FakeForm& form_;
  PictureName name_;
  float char_width_ = 14;
  float line_height_ = 33;
  float inner_width_;
  float inner_height_;
  float pen_x_ = 0;
  float pen_y_ = 0;
  std::vector<std::string> printed_;
  std::vector<std::string> spoken_;
  std::string tool_tip_;
  std::string detail_;
  Handler click_;
};

class FakeTimer final : public Timer {
 public:
  FakeTimer(FakeForm& form, TimerName name);
  int interval_ms() const override { return interval_ms_; }
  void set_interval_ms(int interval_ms) override;
  bool enabled() const override { return enabled_; }
  void set_enabled(bool enabled) override;
  std::string tag() const override { return tag_; }
  void set_tag(std::string_view tag) override;
  void on_timer(Handler handler) override { timer_ = std::move(handler); }

 private:
  friend class FakeForm;
  bool running() const { return enabled_ && interval_ms_ > 0; }
  FakeForm& form_;
  TimerName name_;
  int interval_ms_;
  bool enabled_;
  std::string tag_;
  int64_t due_ms_ = 0;
  Handler timer_;
};

struct MessageBoxCall {
  std::string text;
  uint32_t style = 0;
  std::optional<std::string> title;  // as passed
  std::string detail;
};

class FakeForm final : public Form {
 public:
  FakeForm();

  // Form. run() raises Load and returns; the test then drives the events itself.
  void run() override;
  std::string caption() const override { return caption_; }
  void set_caption(std::string_view text) override;
  bool minimized() const override { return minimized_; }
  void show() override;
  void unload() override;
  bool unloaded() const override { return gone_; }
  void close() override { unload(); }
  // Restores the window when minimised.
  void raise() override;
  void run_pending_events() override;
  int message_box(std::string_view text, uint32_t style,
                  std::optional<std::string_view> title = std::nullopt,
                  std::string_view detail = {}) override;
  uintptr_t window_handle() const override { return gone_ ? 0 : handle_; }
  // The window logic posts itself no messages, so the fake delivers none.
  void on_message(MessageHandler) override {}
  // From any thread: queued until the test runs it with run_posted(); dropped once gone.
  void post(Handler handler) override;
  void on_load(Handler handler) override { load_ = std::move(handler); }
  void on_unload(UnloadHandler handler) override { unload_ = std::move(handler); }
  void on_error(ErrorHandler handler) override { error_ = std::move(handler); }
  Button& button(ButtonName name) override { return fake_button(name); }
  Label& label(LabelName name) override { return fake_label(name); }
  PictureBox& picture(PictureName name) override { return fake_picture(name); }
  Timer& timer(TimerName name) override { return fake_timer(name); }

  FakeButton& fake_button(ButtonName name);
  FakeLabel& fake_label(LabelName name);
  FakePictureBox& fake_picture(PictureName name);
  FakeTimer& fake_timer(TimerName name);

  // The user. Each returns false, and raises nothing, when the control would get no event: a
  // disabled button, a window that has gone, or no handler.
  bool click(ButtonName name);
  bool click(PictureName name);
  bool mouse_down(ButtonName name, const MouseEvent& event = {});
  bool mouse_up(ButtonName name, const MouseEvent& event = {});
  // Esc clicks cmdStop while it is enabled.
  bool press_escape();
  // The close box: the same path as unload().
  void close_by_user() { unload(); }
  void set_minimized(bool minimized) { minimized_ = minimized; }

  // The clock. Moves the time on by `ms`, raising Timer for each tick that falls due, in time
  // order (tmrUpdate first on a tie). A handler may switch timers; that takes effect at once.
  void advance_ms(int64_t ms);
  int64_t now_ms() const { return now_ms_; }
  // Raises one Timer event now, as if its interval had just passed. False when the timer is off.
  bool tick(TimerName name);
  // The event loop's turn for posted handlers: runs those queued so far, in the order posted, and
  // answers how many ran. Those posted while they run wait for the next call.
  int run_posted();

  // Runs inside run_pending_events(), so a test can queue what happens "meanwhile".
  void on_run_pending_events(std::function<void()> events) { pending_ = std::move(events); }
  // Answers message boxes; id_ok by default. Runs while the box would be open.
  void on_message_box(std::function<int(const MessageBoxCall&)> answer) {
    answer_ = std::move(answer);
  }

  const std::vector<std::string>& log() const { return log_; }
  void clear_log() { log_.clear(); }
  const std::vector<MessageBoxCall>& message_boxes() const { return message_boxes_; }

  void record(std::string entry) { log_.push_back(std::move(entry)); }

 private:
  // Runs a handler; an exception goes to the error handler, or to the test when there is none.
  template <typename Function, typename... Args>
  void raise(const Function& handler, Args&&... args) {
    if (!handler) return;
    if (!error_) return handler(std::forward<Args>(args)...);
    try {
      handler(std::forward<Args>(args)...);
    } catch (...) {
      error_(std::current_exception());
    }
  }

  std::string caption_;
  bool minimized_ = false;
  bool gone_ = false;
  uintptr_t handle_ = 0x1000;
  int64_t now_ms_ = 0;
  std::vector<std::string> log_;
  std::vector<MessageBoxCall> message_boxes_;
  std::array<FakeButton, 8> buttons_;
  std::array<FakeLabel, 2> labels_;
  std::array<FakePictureBox, 2> pictures_;
  std::array<FakeTimer, 2> timers_;
  Handler load_;
  UnloadHandler unload_;
  ErrorHandler error_;
  std::function<void()> pending_;
  std::function<int(const MessageBoxCall&)> answer_;
  std::mutex posted_mutex_;
  std::vector<Handler> posted_;
};

}  // namespace ui::toolkit::testing
