#pragma once

#include <QEventLoop>
#include <array>
#include <memory>

#include "ui/qt/dispatch.h"
#include "ui/qt/form_window.h"
#include "ui/qt/interval_timer.h"
#include "ui/qt/label.h"
#include "ui/qt/picture_box.h"
#include "ui/qt/push_button.h"
#include "ui/toolkit/toolkit.h"

namespace ui::qt {

class MessageRelay;

// The player's window on Qt 6 Widgets, built with its designed controls. Needs a QApplication.
// While it lives (until unloaded), its handle is registered with the platform's IsWindow, and
// messages posted to that handle from any thread reach on_message() on the GUI thread, as
// handlers given to post() run there.
class QtForm final : public toolkit::Form {
 public:
  // How long run_pending_events() waits at most for the first paint of a shown window.
  static constexpr int first_paint_wait_ms = 2000;

  QtForm();
  ~QtForm() override;
  QtForm(const QtForm&) = delete;
  QtForm& operator=(const QtForm&) = delete;

  void run() override;
  std::string caption() const override;
  void set_caption(std::string_view text) override;
  bool minimized() const override;
  void show() override;
  void unload() override;
  bool unloaded() const override { return gone_; }
  void close() override { unload(); }
  void raise() override;
  void run_pending_events() override;
  int message_box(std::string_view text, uint32_t style,
                  std::optional<std::string_view> title = std::nullopt,
                  std::string_view detail = {}) override;
  uintptr_t window_handle() const override { return handle_; }
  void on_message(toolkit::MessageHandler handler) override { message_ = std::move(handler); }
  void post(toolkit::Handler handler) override;
  void on_load(toolkit::Handler handler) override { load_ = std::move(handler); }
  void on_unload(toolkit::UnloadHandler handler) override { unload_ = std::move(handler); }
  void on_error(toolkit::ErrorHandler handler) override;
  void on_drop(toolkit::DropHandler handler) override;

  toolkit::Button& button(toolkit::ButtonName name) override;
  toolkit::Label& label(toolkit::LabelName name) override;
  toolkit::PictureBox& picture(toolkit::PictureName name) override;
  toolkit::Timer& timer(toolkit::TimerName name) override;

  // The widgets, for tests and screenshots. Each control's objectName is its designed name.
  QWidget& window() { return *window_; }
  PushButton& push_button(toolkit::ButtonName name);
  Label& label_widget(toolkit::LabelName name);
  PictureBox& picture_box(toolkit::PictureName name);

 private:
  friend class MessageRelay;
  void build_controls();
  void finish_artwork();
  void deliver(uint32_t message, uintptr_t wparam, intptr_t lparam);
  void deliver(const toolkit::Handler& handler);

  Dispatcher dispatcher_;
  std::unique_ptr<FormWindow> window_;
  std::array<PushButton*, 8> buttons_{};
  std::array<Label*, 2> labels_{};
  std::array<PictureBox*, 2> pictures_{};
  std::array<std::unique_ptr<IntervalTimer>, 2> timers_;
  std::shared_ptr<MessageRelay> relay_;
  uintptr_t handle_ = 0;
  bool gone_ = false;
  bool artwork_done_ = false;
  QEventLoop* loop_ = nullptr;
  toolkit::Handler load_;
  toolkit::UnloadHandler unload_;
  toolkit::MessageHandler message_;
  toolkit::DropHandler drop_;
};

}  // namespace ui::qt
