#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

#include "ui/frm_cd_player.h"
#include "ui/qt/qt_form.h"

namespace ui::testing {

// How often the running form is looked at.
inline constexpr int check_interval_ms = 10;

// Runs the form's event loop until the window has opened the drive and `done` answers true
// (asked every few milliseconds from then on), then unloads the window; false when `give_up_ms`
// passed first.
inline bool run_form_until(
    qt::QtForm& form, const frmCDPlayer& window, int give_up_ms,
    const std::function<bool()>& done = [] { return true; }) {
  bool timed_out = false;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (!form.unloaded() && window.state().Player && done()) form.unload();
  });
  check.start(check_interval_ms);
  QTimer::singleShot(give_up_ms, &form.window(), [&] {
    timed_out = true;
    form.unload();
  });
  form.run();
  return !timed_out;
}

}  // namespace ui::testing
