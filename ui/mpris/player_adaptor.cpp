/*
 * Answers property reads on the bus from the properties the window model holds, and turns method
 * calls and property writes into calls on that model. The actions here are queued through later(),
 * so the bus reply need not wait for the window. PlayPause first tests whether it can act and may
 * answer with an error instead. bus_metadata and bus_value also serve the service's change
 * signals, so a read and a signal carry a value in the same D-Bus type.
 */
#include "ui/mpris/player_adaptor.h"

#include <QDBusError>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "ui/mpris/later.h"

namespace ui::mpris {
namespace {

QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QVariantMap bus_metadata(const PlayerProperties& properties, const QString& art_url) {
  QVariantMap map;
  if (!properties.metadata) return map;
  const TrackMetadata& track = *properties.metadata;
  // Wrapped as an object path so that it travels as D-Bus type o and not as a string; track 3
  // gives /org/cdplayer/Track/3.
  map.insert(QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath(to_qstring(track_id_of(track.track_number)))));
  map.insert(QStringLiteral("xesam:trackNumber"), QVariant::fromValue(track.track_number));
  map.insert(QStringLiteral("xesam:title"), to_qstring(track.title));
  // A QStringList goes out as an array of strings, the form these keys need even for a single
  // artist.
  const auto names = [](const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& text : texts) list << to_qstring(text);
    return list;
  };
  if (!track.album.empty()) map.insert(QStringLiteral("xesam:album"), to_qstring(track.album));
  if (!track.artists.empty()) map.insert(QStringLiteral("xesam:artist"), names(track.artists));
  if (!track.album_artists.empty()) {
    map.insert(QStringLiteral("xesam:albumArtist"), names(track.album_artists));
  }
  // The disc's cover where its titles brought one, else the player's icon.
  const QString art = track.art_url.empty() ? art_url : to_qstring(track.art_url);
  if (!art.isEmpty()) map.insert(QStringLiteral("mpris:artUrl"), art);
  // An unknown length leaves the key out instead of sending 0. The cast matters because
  // std::int64_t may be a plain long, which QtDBus does not marshal, while qlonglong goes out as a
  // 64-bit integer: 30 seconds is 30000000.
  if (track.length_us) {
    map.insert(QStringLiteral("mpris:length"),
               QVariant::fromValue(static_cast<qlonglong>(*track.length_us)));
  }
  return map;
}

QVariant bus_value(Property property, const PlayerProperties& properties, const QString& art_url) {
  switch (property) {
    case Property::PlaybackStatus:
      return to_qstring(name_of(properties.playback_status));
    case Property::Metadata:
      return bus_metadata(properties, art_url);
    case Property::CanGoNext:
      return properties.can_go_next;
    case Property::CanGoPrevious:
      return properties.can_go_previous;
    case Property::CanPlay:
      return properties.can_play;
    case Property::CanPause:
      return properties.can_pause;
    case Property::CanSeek:
      return properties.can_seek;
    // Volume leaves the switch for the return below, which gives the function a value on every
    // path; with no default label the compiler can warn about a property added without a case.
    case Property::Volume:
      break;
  }
  return properties.volume;
}

PlayerAdaptor::PlayerAdaptor(QObject* object, WindowOnBus& window, QDBusConnection bus,
                             QString art_url)
    : QDBusAbstractAdaptor(object),
      window_(window),
      bus_(std::move(bus)),
      art_url_(std::move(art_url)) {}

QString PlayerAdaptor::playback_status() const {
  return to_qstring(name_of(window_.properties().playback_status));
}

QVariantMap PlayerAdaptor::metadata() const { return bus_metadata(window_.properties(), art_url_); }
qlonglong PlayerAdaptor::position() const { return window_.properties().position_us; }
bool PlayerAdaptor::can_go_next() const { return window_.properties().can_go_next; }
bool PlayerAdaptor::can_go_previous() const { return window_.properties().can_go_previous; }
bool PlayerAdaptor::can_play() const { return window_.properties().can_play; }
bool PlayerAdaptor::can_pause() const { return window_.properties().can_pause; }
bool PlayerAdaptor::can_seek() const { return window_.properties().can_seek; }

double PlayerAdaptor::volume() const { return window_.properties().volume; }

void PlayerAdaptor::set_volume(double volume) {
  later(this, [&window = window_, volume] { window.set_volume(volume); });
}

void PlayerAdaptor::set_rate(double rate) {
  later(this, [&window = window_, rate] { window.set_rate(rate); });
}

void PlayerAdaptor::Next() {
  later(this, [&window = window_] { window.next(); });
}

void PlayerAdaptor::Previous() {
  later(this, [&window = window_] { window.previous(); });
}

void PlayerAdaptor::Pause() {
  later(this, [&window = window_] { window.pause(); });
}

void PlayerAdaptor::PlayPause(const QDBusMessage& message) {
  // This test sees the properties at call time, while the queued action runs later on the state it
  // finds then. Marking the reply as delayed keeps QtDBus from adding its own empty reply to the
  // error.
  if (!window_.properties().can_pause) {
    message.setDelayedReply(true);
    bus_.send(message.createErrorReply(
        QDBusError::NotSupported, QStringLiteral("There is no audio track to play or pause.")));
    return;
  }
  later(this, [&window = window_] { window.play_pause(); });
}

void PlayerAdaptor::Stop() {
  later(this, [&window = window_] { window.stop(); });
}

void PlayerAdaptor::Play() {
  later(this, [&window = window_] { window.play(); });
}

void PlayerAdaptor::Seek(qlonglong Offset) {
  later(this, [&window = window_, Offset] { window.seek(Offset); });
}

void PlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
  // The path is copied into the lambda because the TrackId reference may no longer be valid when
  // the queued call runs.
  later(this, [&window = window_, track = TrackId.path().toStdString(), Position] {
    window.set_position(track, Position);
  });
}

}  // namespace ui::mpris
