// OpenUri: a disc image named by a file: URI goes into the running player.

#include <QDBusError>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include "ui/mpris/later.h"
#include "ui/mpris/player_adaptor.h"

namespace ui::mpris {

void PlayerAdaptor::OpenUri(const QString& Uri, const QDBusMessage& message) {
  const auto refuse = [&](QDBusError::ErrorType type, const QString& why) {
    message.setDelayedReply(true);
    bus_.send(message.createErrorReply(type, why));
  };
  if (!open_file_) {
    refuse(QDBusError::NotSupported, QStringLiteral("This player opens no files."));
    return;
  }
  const QUrl url(Uri, QUrl::StrictMode);
  // A file on another host (file://host/...) is none of this machine's.
  const bool here = url.host().isEmpty() || url.host() == QLatin1String("localhost");
  if (!url.isValid() || !url.isLocalFile() || !here || url.toLocalFile().isEmpty() ||
      url.hasQuery() || url.hasFragment()) {
    refuse(QDBusError::InvalidArgs,
           QStringLiteral("Only file: URIs of disc images on this machine can be opened."));
    return;
  }
  QUrl local = url;
  local.setHost(QString());  // Qt keeps "localhost" in the path as a UNC host
  // What the device makes of the file (a box when it refuses it) comes after the reply. "If the
  // playback is stopped, starts playing": a new disc comes in stopped.
  later(this, [this, path = QFile::encodeName(local.toLocalFile()).toStdString()] {
    if (open_file_(path)) play_opened_disc(play_tries);
  });
}

void PlayerAdaptor::play_opened_disc(int tries_left) {
  window_.play();
  if (window_.properties().can_play || tries_left <= 1) return;
  QTimer::singleShot(play_retry, this, [this, tries_left] { play_opened_disc(tries_left - 1); });
}

}  // namespace ui::mpris
