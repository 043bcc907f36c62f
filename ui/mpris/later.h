#pragma once

#include <QMetaObject>
#include <QObject>
#include <utility>

namespace ui::mpris {

// Runs `action` as an event of its own on `context`'s thread, dropped if `context` goes first.
// A method call from the bus gets its reply at once, and what it does then runs like a user's
// click: one event at a time, free to open a modal message box, which would otherwise hold the
// caller's reply (and the caller) until it is closed.
template <typename Action>
void later(QObject* context, Action action) {
  QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

}  // namespace ui::mpris
