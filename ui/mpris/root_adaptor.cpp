/*
 * Tells bus clients who the player is and what files it takes, and passes Raise and Quit to the
 * window model through later(), so that the caller's reply does not wait for the window.
 */
#include "ui/mpris/root_adaptor.h"

#include <utility>

#include "ui/mpris/later.h"
#include "ui/toolkit/toolkit.h"

namespace ui::mpris {

RootAdaptor::RootAdaptor(QObject* object, WindowOnBus& window, std::function<bool()> opens_files)
    : QDBusAbstractAdaptor(object), window_(window), opens_files_(std::move(opens_files)) {}

QStringList RootAdaptor::supported_uri_schemes() const {
  // Asked at each read, since an opener can be set after construction; calling an empty
  // std::function would throw, so that is tested first.
  if (!opens_files_ || !opens_files_()) return {};
  return {QStringLiteral("file")};
}

QStringList RootAdaptor::supported_mime_types() const {
  if (!opens_files_ || !opens_files_()) return {};
  return {QStringLiteral("application/x-cue"), QStringLiteral("application/x-cdrdao-toc")};
}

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
