#include "ui/qt/key_reporter.h"

#include <QApplication>
#include <QKeyEvent>

#include "platform/win32/win32.h"

namespace ui::qt {
namespace {

constexpr int vk_back = 0x08;
constexpr int vk_tab = 0x09;
constexpr int vk_return = 0x0D;
constexpr int vk_pause = 0x13;
constexpr int vk_escape = 0x1B;
constexpr int vk_space = 0x20;
constexpr int vk_f1 = 0x70;

}  // namespace

int virtual_key_of(const QKeyEvent& event) {
  const int key = event.key();
  // Letters and digits share their codes with ASCII capitals and digits on both sides.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return vk_f1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Cancel:
      return platform::win32::VK_CANCEL;
    case Qt::Key_Pause:
      return event.modifiers().testFlag(Qt::ControlModifier) ? platform::win32::VK_CANCEL
                                                             : vk_pause;
    case Qt::Key_Escape:
      return vk_escape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vk_return;
    case Qt::Key_Space:
      return vk_space;
    case Qt::Key_Tab:
      return vk_tab;
    case Qt::Key_Backspace:
      return vk_back;
    default:
      return 0;
  }
}

KeyReporter::KeyReporter(QWidget* window) : QObject(window), window_(window) {
  qApp->installEventFilter(this);
}

bool KeyReporter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget->window() != window_) return false;
  // An ignored key travels on to the parents, passing this filter again: count it at the widget
  // that got it first only.
  QWidget* focus = QApplication::focusWidget();
  const bool first_receiver = focus == nullptr || focus->window() != window_ || focus == widget;
  if (!first_receiver) return false;
  if (const int key = virtual_key_of(*static_cast<QKeyEvent*>(event)); key != 0) {
    platform::win32::note_key_press(key);
  }
  return false;
}

}  // namespace ui::qt
