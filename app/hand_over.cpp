/*
 * Gives a disc image to a player already on the session bus, in blocking steps: find the player's
 * name, ask whether it takes files, send OpenUri, then Raise. Any step that fails before OpenUri
 * is answered yields false, and main goes on to open its own window.
 */
#include "app/hand_over.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <cstdlib>

#include "ui/mpris/service.h"

namespace app {
namespace {

const QString object_path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString root_interface = QStringLiteral("org.mpris.MediaPlayer2");
const QString player_interface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString connection_name = QStringLiteral("cdplayer-hand-over");
// A player busy in a handler answers once it is done; one that has hung is not waited for.
constexpr int reply_timeout_ms = 5000;

bool takes_files(QDBusConnection& bus, const QString& player) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      player, object_path, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get << root_interface << QStringLiteral("SupportedUriSchemes");
  const QDBusMessage reply = bus.call(get, QDBus::Block, reply_timeout_ms);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // Properties.Get wraps its result in a variant; a value of another type unwraps to an empty
  // list, so the answer is false.
  const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
  return value.toStringList().contains(QStringLiteral("file"));
}

bool hand_over_on(QDBusConnection& bus, const std::string& path) {
  const QString player = QString::fromLatin1(ui::mpris::Service::bus_name);
  // interface() is null without a connection, so isConnected is tested first; a failed name query
  // counts as not registered.
  if (!bus.isConnected() || bus.interface() == nullptr ||
      !bus.interface()->isServiceRegistered(player).value() || !takes_files(bus, player)) {
    return false;
  }
  const QString uri =
      QUrl::fromLocalFile(QFile::decodeName(path.c_str())).toString(QUrl::FullyEncoded);
  QDBusMessage open = QDBusMessage::createMethodCall(player, object_path, player_interface,
                                                     QStringLiteral("OpenUri"));
  open << uri;
  if (bus.call(open, QDBus::Block, reply_timeout_ms).type() != QDBusMessage::ReplyMessage)
    return false;
  // The image is already taken here, so a failed Raise does not change the result.
  bus.call(
      QDBusMessage::createMethodCall(player, object_path, root_interface, QStringLiteral("Raise")),
      QDBus::Block, reply_timeout_ms);
  return true;
}

}  // namespace

// stat follows symbolic links, so a link to a drive counts as the drive; a path that cannot be
// read gives false.
bool is_disc_image(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISBLK(info.st_mode);
}

bool hand_over_to_running_player(const std::string& path) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0' || !is_disc_image(path)) return false;
  bool handed_over = false;
  {
    // The inner scope drops this reference before disconnectFromBus, since the connection closes
    // only when no QDBusConnection still refers to it.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_name);
    handed_over = hand_over_on(bus, path);
  }
  QDBusConnection::disconnectFromBus(connection_name);
  return handed_over;
}

}  // namespace app
