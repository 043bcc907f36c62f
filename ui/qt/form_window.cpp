#include "ui/qt/form_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QWindow>
#include <utility>

#include "ui/qt/design.h"
#include "ui/qt/dropped_files.h"

namespace ui::qt {

FormWindow::FormWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setFixedSize(design::client_width_px, design::client_height_px);
}

// Qt shows focus marks only after a key moved the focus, and forgets that at every activation.
void FormWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  setAttribute(Qt::WA_KeyboardFocusChange);
  if (QWidget* focus = focusWidget()) focus->update();
}

// The form unloads the window itself (or keeps it), so Qt's own close is always refused.
void FormWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (close_request_) close_request_();
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && escape_) {
    escape_();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The window paints its own background first and its controls in the same pass, which the
// backing store then puts on the screen; so a paint of the window means its contents are shown.
void FormWindow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (windowHandle() == nullptr || !windowHandle()->isExposed()) return;
  painted_ = true;
  if (first_paint_) {
    QMetaObject::invokeMethod(this, std::exchange(first_paint_, {}), Qt::QueuedConnection);
  }
  if (painted_handler_) painted_handler_();
}

void FormWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) painted_ = false;
}

void FormWindow::on_drop(std::function<void(const std::vector<std::string>& paths)> handler) {
  drop_ = std::move(handler);
}

void FormWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (drop_ && event->mimeData() != nullptr && !dropped_files(*event->mimeData()).empty())
    event->acceptProposedAction();
}

void FormWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (drop_ && event->mimeData() != nullptr && !dropped_files(*event->mimeData()).empty())
    event->acceptProposedAction();
}

void FormWindow::dropEvent(QDropEvent* event) {
  if (!drop_ || event->mimeData() == nullptr) return;
  const std::vector<std::string> paths = dropped_files(*event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  drop_(paths);
}

}  // namespace ui::qt
