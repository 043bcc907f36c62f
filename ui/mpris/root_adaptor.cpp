/*
 * Answers the root interface with fixed names, and queues Raise and Quit through later().
 */
#include "ui/mpris/root_adaptor.h"

#include "ui/mpris/later.h"
#include "ui/toolkit/toolkit.h"

namespace ui::mpris {

RootAdaptor::RootAdaptor(QObject* object, WindowOnBus& model)
    : QDBusAbstractAdaptor(object), model_(model) {}

QString RootAdaptor::identity() const { return QStringLiteral("CD Player"); }

// The name the desktop file is installed under, without ".desktop".
QString RootAdaptor::desktop_entry() const {
  return QString::fromUtf8(toolkit::application_id.data(), toolkit::application_id.size());
}

void RootAdaptor::Raise() {
  later(this, [&model = model_] { model.raise(); });
}

void RootAdaptor::Quit() {
  // Closing the window ends the program, so the caller's reply has to go out first.
  later(this, [&model = model_] { model.quit(); });
}

}  // namespace ui::mpris
