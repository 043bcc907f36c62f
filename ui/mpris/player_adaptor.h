#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "ui/mpris/player_model.h"

namespace ui::mpris {

/// A property's value as it goes on the bus.
QVariant bus_value(Property property, const PlayerProperties& properties);
/// Metadata as a{sv}: mpris:trackid, xesam:trackNumber and, when known, mpris:length; empty
/// without a disc.
QVariantMap bus_metadata(const PlayerProperties& properties);

/// org.mpris.MediaPlayer2.Player: the transport methods and the playback properties. Seeking and
/// opening addresses are not offered: those methods do nothing.
class PlayerAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playback_status)
  Q_PROPERTY(double Rate READ rate)
  Q_PROPERTY(double MinimumRate READ rate)
  Q_PROPERTY(double MaximumRate READ rate)
  Q_PROPERTY(double Volume READ volume)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(bool CanGoNext READ can_go_next)
  Q_PROPERTY(bool CanGoPrevious READ can_go_previous)
  Q_PROPERTY(bool CanPlay READ can_play)
  Q_PROPERTY(bool CanPause READ can_pause)
  Q_PROPERTY(bool CanSeek READ can_seek)
  Q_PROPERTY(bool CanControl READ can_control)

 public:
  PlayerAdaptor(QObject* object, PlayerModel& model);

  QString playback_status() const;
  double rate() const { return 1.0; }
  double volume() const { return 1.0; }
  QVariantMap metadata() const;
  qlonglong position() const;
  bool can_go_next() const;
  bool can_go_previous() const;
  bool can_play() const;
  bool can_pause() const;
  bool can_seek() const { return false; }
  bool can_control() const { return true; }

 public Q_SLOTS:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong Offset);
  void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
  void OpenUri(const QString& Uri);

 Q_SIGNALS:
  // Part of the interface; never sent, since the player cannot seek.
  void Seeked(qlonglong Position);

 private:
  PlayerModel& model_;
};

}  // namespace ui::mpris
