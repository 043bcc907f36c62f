#pragma once

#include <QTimer>
#include <string>

#include "ui/qt/dispatch.h"
#include "ui/toolkit/toolkit.h"

namespace ui::qt {

// A QTimer that runs while enabled with an interval above 0, and carries a text tag.
class IntervalTimer final : public toolkit::Timer {
 public:
  IntervalTimer(QObject* parent, Dispatcher& dispatcher, int interval_ms, bool enabled);

  int interval_ms() const override { return interval_ms_; }
  void set_interval_ms(int interval_ms) override;
  bool enabled() const override { return enabled_; }
  void set_enabled(bool enabled) override;
  std::string tag() const override { return tag_; }
  void set_tag(std::string_view tag) override { tag_ = tag; }
  void on_timer(toolkit::Handler handler) override { timer_handler_ = std::move(handler); }

  // The window has gone: no more ticks, whatever is written later.
  void stop_for_good();

 private:
  void apply();

  QTimer* timer_;
  Dispatcher& dispatcher_;
  int interval_ms_;
  bool enabled_;
  bool gone_ = false;
  std::string tag_;
  toolkit::Handler timer_handler_;
};

}  // namespace ui::qt
