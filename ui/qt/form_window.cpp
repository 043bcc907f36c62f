#include "ui/qt/form_window.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "ui/qt/design.h"

namespace ui::qt {

FormWindow::FormWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setFixedSize(design::client_width_px, design::client_height_px);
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

}  // namespace ui::qt
