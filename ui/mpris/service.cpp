/*
 * Publishes the player window on the session bus under one object path and one name.
 * Service::start connects, builds a State, registers the object and claims a name, and gives null
 * when any of these fails. From then on the model's handlers turn its changes and seeks into D-Bus
 * signals. On teardown the State withdraws the name and the object while the connection is still
 * open, and the connection is closed after that.
 */
#include "ui/mpris/service.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ui/mpris/art.h"
#include "ui/mpris/player_adaptor.h"
#include "ui/mpris/root_adaptor.h"
#include "ui/mpris/window_on_bus.h"

namespace ui::mpris {
namespace {

const QString object_path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString player_interface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString properties_interface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString connection_name = QStringLiteral("cdplayer-media-player");

bool session_bus_named() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr && *address != '\0';
}

// The window's icon where the package or `cmake --install` put it.
QString installed_art_url() {
  const std::string url =
      installed_icon_url(icon_data_dirs(QCoreApplication::applicationDirPath().toStdString()),
                         toolkit::application_id);
  return QString::fromStdString(url);
}

}  // namespace

struct Service::State {
  State(toolkit::Form& form, frmCDPlayer& window, QDBusConnection bus, QString art_url)
      : bus(std::move(bus)), model(form, window), art_url(std::move(art_url)) {
    // As the parent, `object` deletes both adaptors. The lambda reads `player` when it is called,
    // since the pointer is still null here.
    new RootAdaptor(&object, model, [this] { return player != nullptr && player->opens_files(); });
    // `this->` is needed because the parameters of the same names have been moved from.
    player = new PlayerAdaptor(&object, model, this->bus, this->art_url);
  }

  ~State() {
    if (!name.empty()) bus.unregisterService(QString::fromStdString(name));
    bus.unregisterObject(object_path);
  }

  void send_changes(const std::vector<Property>& changed) {
    QVariantMap values;
    for (Property property : changed) {
      const std::string_view key = name_of(property);
      values.insert(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
                    bus_value(property, model.properties(), art_url));
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(object_path, properties_interface, "PropertiesChanged");
    // The empty last list says that no property is merely invalidated: each change carries its new
    // value. If CanPlay became true, the map holds CanPlay with true.
    signal << player_interface << values << QStringList();
    bus.send(signal);
  }

  void send_seeked(std::int64_t position_us) {
    QDBusMessage signal = QDBusMessage::createSignal(object_path, player_interface, "Seeked");
    signal << static_cast<qlonglong>(position_us);
    bus.send(signal);
  }

  QDBusConnection bus;
  WindowOnBus model;
  QString art_url;
  // Carries the two adaptors; declared after the model, so it goes first.
  QObject object;
  PlayerAdaptor* player = nullptr;  // owned by `object`
  std::string name;
};

std::string Service::instance_bus_name() {
  return std::string(bus_name) + ".instance" + std::to_string(::getpid());
}

std::unique_ptr<Service> Service::start(toolkit::Form& form, frmCDPlayer& window) {
  if (!session_bus_named()) return nullptr;
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_name);
  auto state =
      bus.isConnected() ? std::make_unique<State>(form, window, bus, installed_art_url()) : nullptr;
  if (state && bus.registerObject(object_path, &state->object, QDBusConnection::ExportAdaptors)) {
    // When another process holds the plain name, the one with the process id is tried, ending in
    // .instance1234 for process 1234. The object is registered before either, so a client that
    // sees the name appear finds the object there.
    for (const std::string& name : {std::string(bus_name), instance_bus_name()}) {
      if (bus.registerService(QString::fromStdString(name))) {
        state->name = name;
        break;
      }
    }
  }
  if (!state || state->name.empty()) {
    state.reset();
    QDBusConnection::disconnectFromBus(connection_name);
    return nullptr;
  }
  // Connected once a name is held, so no change is signalled before that. The raw pointer stays
  // good because the model that holds the handler is part of the same State.
  state->model.on_changed(
      [raw = state.get()](const std::vector<Property>& changed) { raw->send_changes(changed); });
  state->model.on_seeked(
      [raw = state.get()](std::int64_t position_us) { raw->send_seeked(position_us); });
  return std::unique_ptr<Service>(new Service(std::move(state)));
}

Service::Service(std::unique_ptr<State> state) : state_(std::move(state)) {}

Service::~Service() {
  state_.reset();
  QDBusConnection::disconnectFromBus(connection_name);
}

const std::string& Service::name() const { return state_->name; }

void Service::on_open_file(std::function<bool(const std::string& path)> opener) {
  // RootAdaptor asks the player at each read, so setting an opener here also fills its lists of
  // schemes and types.
  state_->player->on_open_file(std::move(opener));
}

}  // namespace ui::mpris
