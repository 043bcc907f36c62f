#pragma once

#include <QObject>
#include <QWidget>

class QKeyEvent;

namespace ui::qt {

// The virtual key code of the other platform for a key press, 0 for keys without one.
int virtual_key_of(const QKeyEvent& event);

// Reports every key pressed in `window` to the platform's keyboard (note_key_press), so that
// MCI's break key test sees presses in the player's window. Only watches; never eats an event.
class KeyReporter final : public QObject {
 public:
  explicit KeyReporter(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
};

}  // namespace ui::qt
