#include "ui/qt/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/qt/form_window.h"
#include "ui/qt/picture_box.h"

namespace ui::qt {
namespace {

// A picture box as screen readers see it. Qt would show it as a bare frame: nothing to read and
// nothing to press. Presented as text, its name and text are its spoken text; presented as a
// button, it keeps its accessible name and the press action clicks it. Its detail follows its
// own description.
class AccessiblePictureBox final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit AccessiblePictureBox(PictureBox* box) : QAccessibleWidget(box), box_(box) {}

  QAccessible::Role role() const override {
    return box_->presented() == Presented::button ? QAccessible::Button : QAccessible::StaticText;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface && box_->presented() == Presented::text) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && box_->presented() == Presented::text &&
        box_->accessibleName().isEmpty()) {
      return box_->spoken();
    }
    if (kind == QAccessible::Description && !box_->detail_text().isEmpty()) {
      const QString own = QAccessibleWidget::text(kind);
      return own.isEmpty() ? box_->detail_text() : own + ": " + box_->detail_text();
    }
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (box_->presented() == Presented::text) state.readOnly = true;
    return state;
  }

  QStringList actionNames() const override {
    if (box_->presented() == Presented::button) return {pressAction()};
    return QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    if (box_->presented() == Presented::button && action == pressAction()) {
      box_->press();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

  // The text interface over the spoken text: read only, nothing selected, no caret.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const QString& spoken = box_->spoken();
    if (end < 0 || end > spoken.size()) end = static_cast<int>(spoken.size());
    if (start < 0) start = 0;
    if (start >= end) return QString();
    return spoken.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(box_->spoken().size()); }
  QRect characterRect(int) const override { return QRect(); }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return QString();
  }

 private:
  PictureBox* box_;
};

// Qt sees the form's window as a plain widget and shows it as a filler; screen readers announce
// a window by its title only when it is shown as one.
QAccessibleInterface* accessible_control(const QString&, QObject* object) {
  if (auto* box = dynamic_cast<PictureBox*>(object)) return new AccessiblePictureBox(box);
  if (auto* window = dynamic_cast<FormWindow*>(object)) {
    return new QAccessibleWidget(window, QAccessible::Window);
  }
  return nullptr;
}

}  // namespace

void install_accessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(accessible_control);
    return true;
  }();
  (void)installed;
}

}  // namespace ui::qt
