/*
 * Plays the window toolkit in memory for tests. Writes by the window logic change a control's
 * state and append an entry to the form's one log; calls by the test raise the handlers that the
 * logic registered. The controls keep a reference to their form, through which they log and timers
 * read the clock. User, timer and posted events go through the private raise template, which
 * routes exceptions, after checks for a gone window. Time is a plain counter moved by advance_ms,
 * so ticks come in a repeatable order.
 */
#include "ui/toolkit/testing/fake_form.h"

#include <cstdio>
#include <utility>

namespace ui::toolkit::testing {
namespace {

// %g drops trailing zeros, so log entries read "189" and "74.5" rather than "189.000000".
std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string flag(bool value) { return value ? "1" : "0"; }

// The enum type picks the name_of overload, so one template serves buttons, labels, pictures and
// timers.
template <typename Name>
std::string prefix(Name name) {
  return std::string(name_of(name)) + ".";
}

}  // namespace

FakeButton::FakeButton(FakeForm& form, ButtonName name)
    : form_(form), name_(name), caption_(initial_caption_of(name)) {}

// Logs even when the value stays the same, so a test can see redundant writes.
void FakeButton::set_enabled(bool enabled) {
  enabled_ = enabled;
  form_.record(prefix(name_) + "enabled " + flag(enabled));
}

void FakeButton::click() { form_.click(name_); }

FakeLabel::FakeLabel(FakeForm& form, LabelName name)
    : form_(form), name_(name), caption_(initial_caption_of(name)) {}

void FakeLabel::set_caption(std::string_view text) {
  caption_ = text;
  form_.record(prefix(name_) + "caption " + caption_);
}

FakePictureBox::FakePictureBox(FakeForm& form, PictureName name)
    : form_(form),
      name_(name),
      inner_width_(name == PictureName::picDisplay ? 189 : 374),
      inner_height_(name == PictureName::picDisplay ? 45 : 41) {}

// Counts bytes, not characters: "[00]" at the default 14 is 56 wide, and a multi-byte UTF-8
// character counts once per byte.
float FakePictureBox::text_width(std::string_view text) const {
  return char_width_ * static_cast<float>(text.size());
}

float FakePictureBox::text_height(std::string_view) const { return line_height_; }

// Tool tip, detail, metrics and size survive a clear.
void FakePictureBox::clear() {
  printed_.clear();
  spoken_.clear();
  pen_x_ = 0;
  pen_y_ = 0;
  form_.record(prefix(name_) + "clear");
}

void FakePictureBox::set_pen(float x, float y) {
  pen_x_ = x;
  pen_y_ = y;
  form_.record(prefix(name_) + "pen " + number(x) + " " + number(y));
}

void FakePictureBox::print(std::string_view text) {
  printed_.emplace_back(text);
  pen_x_ = 0;
  pen_y_ += line_height_;
  form_.record(prefix(name_) + "print " + std::string(text));
}

void FakePictureBox::set_spoken_text(std::string_view text) { spoken_.emplace_back(text); }

void FakePictureBox::set_metrics(float char_width, float line_height) {
  char_width_ = char_width;
  line_height_ = line_height;
}

void FakePictureBox::set_inner_size(float width, float height) {
  inner_width_ = width;
  inner_height_ = height;
}

FakeTimer::FakeTimer(FakeForm& form, TimerName name)
    : form_(form),
      name_(name),
      interval_ms_(name == TimerName::tmrUpdate ? update_interval_ms : move_interval_ms),
      enabled_(name == TimerName::tmrUpdate),
      tag_(name == TimerName::tmrMove ? move_tag_placeholder : "") {
  // The form's clock starts at 0, so the first due time equals the interval.
  due_ms_ = interval_ms_;
}

// Restarts the wait from now, even for an unchanged interval. With 0 or less the timer stays
// enabled but running() is false, so it gets no ticks.
void FakeTimer::set_interval_ms(int interval_ms) {
  interval_ms_ = interval_ms;
  due_ms_ = form_.now_ms() + interval_ms;
  form_.record(prefix(name_) + "interval " + std::to_string(interval_ms));
}

void FakeTimer::set_enabled(bool enabled) {
  // Just the change from off to on starts a new interval; otherwise repeated enabling would keep
  // pushing the tick away.
  if (enabled && !enabled_) due_ms_ = form_.now_ms() + interval_ms_;
  enabled_ = enabled;
  form_.record(prefix(name_) + "enabled " + flag(enabled));
}

void FakeTimer::set_tag(std::string_view tag) {
  tag_ = tag;
  form_.record(prefix(name_) + "tag " + tag_);
}

// The order in each array must follow its enum, since the fake_ accessors index by the enum's
// value. The controls' constructors store the reference to the unfinished form without calling it.
FakeForm::FakeForm()
    : caption_(initial_caption),
      buttons_{FakeButton{*this, ButtonName::cmdPlay}, FakeButton{*this, ButtonName::cmdPause},
               FakeButton{*this, ButtonName::cmdStop}, FakeButton{*this, ButtonName::cmdPrev},
               FakeButton{*this, ButtonName::cmdNext}, FakeButton{*this, ButtonName::cmdRW},
               FakeButton{*this, ButtonName::cmdFF},   FakeButton{*this, ButtonName::cmdEject}},
      labels_{FakeLabel{*this, LabelName::lblPlayInfo}, FakeLabel{*this, LabelName::lblTrackInfo}},
      pictures_{FakePictureBox{*this, PictureName::picDisplay},
                FakePictureBox{*this, PictureName::picBanner}},
      timers_{FakeTimer{*this, TimerName::tmrUpdate}, FakeTimer{*this, TimerName::tmrMove}} {}

void FakeForm::run() {
  raise(load_);
}

void FakeForm::set_caption(std::string_view text) {
  caption_ = text;
  record("caption " + caption_);
}

void FakeForm::show() { record("show"); }

void FakeForm::raise() {
  minimized_ = false;
  record("raise");
}

// The window counts as alive while the handler runs, so window_handle() is still valid there. An
// exception taken by the error handler doesn't cancel the unload; without an error handler it
// leaves before gone_ is set.
void FakeForm::unload() {
  if (gone_) return;
  record("unload");
  UnloadEvent event;
  raise(unload_, event);
  if (event.keep_open) return;
  gone_ = true;
  record("gone");
}

void FakeForm::run_pending_events() {
  record("run_pending_events");
  // Called directly, not through the raise template, so an exception from here goes to the caller
  // of run_pending_events().
  if (pending_) pending_();
}

void FakeForm::post(Handler handler) {
  std::lock_guard lock(posted_mutex_);
  posted_.push_back(std::move(handler));
}

int FakeForm::run_posted() {
  // Takes the batch under the lock but runs it unlocked: a handler that posts again would
  // otherwise lock the same mutex twice. Its new entry lands in posted_ for the next call.
  std::vector<Handler> due;
  {
    std::lock_guard lock(posted_mutex_);
    due.swap(posted_);
  }
  int ran = 0;
  for (const Handler& handler : due) {
    // A handler may unload the window; the rest of the batch is then dropped and not counted.
    if (gone_) break;
    raise(handler);
    ++ran;
  }
  return ran;
}

int FakeForm::message_box(std::string_view text, uint32_t style,
                          std::optional<std::string_view> title, std::string_view detail) {
  // The call keeps a missing title as nullopt, while the log shows application_title in its place.
  MessageBoxCall call{std::string(text), style, std::nullopt, std::string(detail)};
  if (title) call.title = std::string(*title);
  record("message_box " + std::to_string(style) + " " +
         std::string(title ? *title : application_title) + ": " + call.text +
         (detail.empty() ? "" : " | detail: " + call.detail));
  // Stored before the answer runs, so a box opened from within the answer comes later in the list.
  // The answer gets the local copy, which growth of the vector can't invalidate.
  message_boxes_.push_back(call);
  return answer_ ? answer_(call) : id_ok;
}

FakeButton& FakeForm::fake_button(ButtonName name) { return buttons_[static_cast<size_t>(name)]; }
FakeLabel& FakeForm::fake_label(LabelName name) { return labels_[static_cast<size_t>(name)]; }
FakePictureBox& FakeForm::fake_picture(PictureName name) {
  return pictures_[static_cast<size_t>(name)];
}
FakeTimer& FakeForm::fake_timer(TimerName name) { return timers_[static_cast<size_t>(name)]; }

// True means the handler was raised, even if its exception went to the error handler.
bool FakeForm::click(ButtonName name) {
  FakeButton& button = fake_button(name);
  if (gone_ || !button.enabled_ || !button.click_) return false;
  raise(button.click_);
  return true;
}

bool FakeForm::click(PictureName name) {
  FakePictureBox& picture = fake_picture(name);
  if (gone_ || !picture.click_) return false;
  raise(picture.click_);
  return true;
}

bool FakeForm::mouse_down(ButtonName name, const MouseEvent& event) {
  FakeButton& button = fake_button(name);
  if (gone_ || !button.enabled_ || !button.mouse_down_) return false;
  raise(button.mouse_down_, event);
  return true;
}

bool FakeForm::mouse_up(ButtonName name, const MouseEvent& event) {
  FakeButton& button = fake_button(name);
  if (gone_ || !button.enabled_ || !button.mouse_up_) return false;
  raise(button.mouse_up_, event);
  return true;
}

bool FakeForm::press_escape() { return click(ButtonName::cmdStop); }

void FakeForm::advance_ms(int64_t ms) {
  const int64_t until_ms = now_ms_ + ms;
  // Looks for the earliest due timer afresh each round, because a handler may switch timers,
  // change intervals or unload the window.
  for (;;) {
    FakeTimer* next = nullptr;
    for (FakeTimer& timer : timers_) {
      if (!timer.running() || timer.due_ms_ > until_ms) continue;
      // The strict comparison keeps the earlier array element on a tie, which is tmrUpdate.
      if (next == nullptr || timer.due_ms_ < next->due_ms_) next = &timer;
    }
    if (next == nullptr || gone_) break;
    now_ms_ = next->due_ms_;
    // Moved on before the handler runs, so an interval set in the handler has the last word.
    // Counting from the old due time keeps ticks evenly spaced, and running() ensures a positive
    // step, so the loop ends.
    next->due_ms_ += next->interval_ms_;
    raise(next->timer_);
  }
  now_ms_ = until_ms;
}

// Leaves the clock where it is and starts a full new interval. A running timer without a handler
// still answers true.
bool FakeForm::tick(TimerName name) {
  FakeTimer& timer = fake_timer(name);
  if (gone_ || !timer.running()) return false;
  timer.due_ms_ = now_ms_ + timer.interval_ms_;
  raise(timer.timer_);
  return true;
}

}  // namespace ui::toolkit::testing
