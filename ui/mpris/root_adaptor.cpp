#include "ui/mpris/root_adaptor.h"

#include "ui/mpris/later.h"

namespace ui::mpris {

RootAdaptor::RootAdaptor(QObject* object, PlayerModel& model)
    : QDBusAbstractAdaptor(object), model_(model) {}

QString RootAdaptor::identity() const { return QStringLiteral("CD Player"); }

// The name the desktop file is installed under, without ".desktop".
QString RootAdaptor::desktop_entry() const { return QStringLiteral("org.cdplayer.CDPlayer"); }

void RootAdaptor::Raise() {
  later(this, [&model = model_] { model.raise(); });
}

void RootAdaptor::Quit() {
  later(this, [&model = model_] { model.quit(); });
}

}  // namespace ui::mpris
