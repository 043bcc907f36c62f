#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "ui/mpris/window_on_bus.h"

namespace ui::mpris {

// A property's value as it goes on the bus; `art_url` as in bus_metadata.
QVariant bus_value(Property property, const PlayerProperties& properties, const QString& art_url);
// Metadata as a{sv}: mpris:trackid, xesam:trackNumber, xesam:title and, when known,
// mpris:length; mpris:artUrl: the disc's cover when the track names one, else `art_url` when it
// is not empty (the player's icon). Empty without a disc.
QVariantMap bus_metadata(const PlayerProperties& properties, const QString& art_url);

// org.mpris.MediaPlayer2.Player: the transport methods, seeking and the playback properties.
// OpenUri takes file: URIs of disc images (open_uri.cpp). PlayPause while CanPause is false
// answers org.freedesktop.DBus.Error.NotSupported; the other methods, and the writes of Rate,
// answer at once and act afterwards (see later()), on the device as it stands then.
class PlayerAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playback_status)
  Q_PROPERTY(double Rate READ rate WRITE set_rate)
  Q_PROPERTY(double MinimumRate READ rate)
  Q_PROPERTY(double MaximumRate READ rate)
  Q_PROPERTY(double Volume READ volume WRITE set_volume)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(bool CanGoNext READ can_go_next)
  Q_PROPERTY(bool CanGoPrevious READ can_go_previous)
  Q_PROPERTY(bool CanPlay READ can_play)
  Q_PROPERTY(bool CanPause READ can_pause)
  Q_PROPERTY(bool CanSeek READ can_seek)
  Q_PROPERTY(bool CanControl READ can_control)

 public:
  // `bus` sends the error replies; `art_url` is the picture shown with every track.
  PlayerAdaptor(QObject* object, WindowOnBus& window, QDBusConnection bus, QString art_url);

  QString playback_status() const;
  double rate() const { return 1.0; }
  // 0.0 pauses; the player plays at no other rate than 1.0 and ignores the rest.
  void set_rate(double rate);
  double volume() const;
  // Takes effect afterwards, as the methods do.
  void set_volume(double volume);
  QVariantMap metadata() const;
  qlonglong position() const;
  bool can_go_next() const;
  bool can_go_previous() const;
  bool can_play() const;
  bool can_pause() const;
  bool can_seek() const;
  bool can_control() const { return true; }

 public Q_SLOTS:
  void Next();
  void Previous();
  void Pause();
  void PlayPause(const QDBusMessage& message);
  void Stop();
  void Play();
  void Seek(qlonglong Offset);
  void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
  // A file: URI of this machine goes to the opener, after the reply; any other answers
  // org.freedesktop.DBus.Error.InvalidArgs, and with no opener NotSupported.
  void OpenUri(const QString& Uri, const QDBusMessage& message);

 Q_SIGNALS:
  // Declared for the interface's description; the service sends it (WindowOnBus::on_seeked).
  void Seeked(qlonglong Position);

 public:
  // Where OpenUri sends the local path of the file it names, on the window's thread; the opener
  // answers whether the disc went in, which then plays.
  void on_open_file(std::function<bool(const std::string& path)> opener) {
    open_file_ = std::move(opener);
  }
  bool opens_files() const { return static_cast<bool>(open_file_); }

 private:
  // Plays the disc OpenUri put in once the window offers Play (the disc reaches the device
  // through its drive's worker), trying a refresh every play_retry for play_tries at most.
  void play_opened_disc(int tries_left);
  static constexpr int play_tries = 50;
  static constexpr std::chrono::milliseconds play_retry{100};

  std::function<bool(const std::string& path)> open_file_;
  WindowOnBus& window_;
  QDBusConnection bus_;
  QString art_url_;
};

}  // namespace ui::mpris
