#include "ui/mpris/root_adaptor.h"

#include "ui/mpris/later.h"
#include "ui/toolkit/toolkit.h"

namespace ui::mpris {

RootAdaptor::RootAdaptor(QObject* object, WindowOnBus& window)
    : QDBusAbstractAdaptor(object), window_(window) {}

QString RootAdaptor::identity() const { return QStringLiteral("CD Player"); }

// The name the desktop file is installed under, without ".desktop".
QString RootAdaptor::desktop_entry() const {
  return QString::fromUtf8(toolkit::application_id.data(), toolkit::application_id.size());
}

void RootAdaptor::Raise() {
  later(this, [&window = window_] { window.raise(); });
}

void RootAdaptor::Quit() {
  later(this, [&window = window_] { window.quit(); });
}

}  // namespace ui::mpris
