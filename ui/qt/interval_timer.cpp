/*
 * Runs a QTimer only while it is enabled, has a positive interval and has not been stopped for
 * good. The setters store their value and leave it to apply() to start or stop the timer to match.
 */
#include "ui/qt/interval_timer.h"

namespace ui::qt {

IntervalTimer::IntervalTimer(QObject* parent, Dispatcher& dispatcher, int interval_ms, bool enabled)
    : timer_(new QTimer(parent)),
      dispatcher_(dispatcher),
      interval_ms_(interval_ms),
      enabled_(enabled) {
  timer_->setTimerType(Qt::CoarseTimer);
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
    // A tick queued before the timer was switched off must not reach the handler.
    if (enabled_ && !gone_) dispatcher_.raise(timer_handler_);
  });
  apply();
}

void IntervalTimer::set_interval_ms(int interval_ms) {
  interval_ms_ = interval_ms;
  // apply() leaves a running timer alone, so without this stop a change from 1000 to 200 would
  // keep ticking at 1000.
  timer_->stop();
  apply();
}

void IntervalTimer::set_enabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  apply();
}

void IntervalTimer::stop_for_good() {
  gone_ = true;
  timer_->stop();
}

void IntervalTimer::apply() {
  if (gone_ || !enabled_ || interval_ms_ <= 0) {
    timer_->stop();
  } else if (!timer_->isActive()) {
    timer_->start(interval_ms_);
  }
}

}  // namespace ui::qt
