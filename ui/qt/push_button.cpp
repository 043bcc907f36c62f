/*
 * Turns the input of one Qt button into the toolkit's Click, MouseDown and MouseUp handlers, which
 * all run through the dispatcher. A mouse event is first converted to the toolkit's form, while
 * each click, by mouse, key or code, ends in Qt's clicked signal and is raised from there.
 */
#include "ui/qt/push_button.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/qt/text.h"

namespace ui::qt {
namespace {

// The shift value is a sum of bits, so Shift with Alt gives 1 + 4 = 5. The position is relative to
// the button's own top-left corner.
toolkit::MouseEvent mouse_event(const QMouseEvent& event) {
  toolkit::MouseEvent converted;
  switch (event.button()) {
    case Qt::RightButton:
      converted.button = toolkit::MouseButton::right;
      break;
    case Qt::MiddleButton:
      converted.button = toolkit::MouseButton::middle;
      break;
    default:
      converted.button = toolkit::MouseButton::left;
      break;
  }
  const Qt::KeyboardModifiers keys = event.modifiers();
  converted.shift = (keys.testFlag(Qt::ShiftModifier) ? 1 : 0) +
                    (keys.testFlag(Qt::ControlModifier) ? 2 : 0) +
                    (keys.testFlag(Qt::AltModifier) ? 4 : 0);
  converted.x = static_cast<float>(event.position().x());
  converted.y = static_cast<float>(event.position().y());
  return converted;
}

}  // namespace

PushButton::PushButton(QWidget* parent, Dispatcher& dispatcher)
    : QPushButton(parent), dispatcher_(dispatcher) {
  setAutoDefault(false);
  setDefault(false);
  // Reads click_ when the signal comes, so a handler set or replaced after construction is the one
  // that runs.
  connect(this, &QPushButton::clicked, this, [this] { dispatcher_.raise(click_); });
}

// Asks for the button's own setting: isEnabled() would also turn false while the whole window is
// disabled.
bool PushButton::enabled() const { return isEnabledTo(parentWidget()); }

void PushButton::set_enabled(bool enabled) { setEnabled(enabled); }

std::string PushButton::caption() const { return to_string(text()); }

void PushButton::click() {
  if (isEnabled()) QPushButton::click();
}

// Qt's own buttons take Enter only as default buttons of a dialog. A key held down clicks once, as
// Space does.
void PushButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries KeypadModifier, so that bit is masked out before the test. Control
  // with Enter fails it and goes to Qt.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (!event->isAutoRepeat()) click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

// MouseDown comes once the button shows pressed; MouseUp before the click that the release makes.
void PushButton::mousePressEvent(QMouseEvent* event) {
  QPushButton::mousePressEvent(event);
  dispatcher_.raise(mouse_down_, mouse_event(*event));
}

void PushButton::mouseReleaseEvent(QMouseEvent* event) {
  dispatcher_.raise(mouse_up_, mouse_event(*event));
  QPushButton::mouseReleaseEvent(event);
}

}  // namespace ui::qt
