#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>
#include <QStringList>

#include "ui/mpris/window_on_bus.h"

namespace ui::mpris {

// org.mpris.MediaPlayer2 on the object that carries it: who the player is, Raise and Quit.
class RootAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ can_quit)
  Q_PROPERTY(bool CanRaise READ can_raise)
  Q_PROPERTY(bool HasTrackList READ has_track_list)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktop_entry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ supported_uri_schemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ supported_mime_types)

 public:
  RootAdaptor(QObject* object, WindowOnBus& window);

  bool can_quit() const { return true; }
  bool can_raise() const { return true; }
  bool has_track_list() const { return false; }
  QString identity() const;
  QString desktop_entry() const;
  QStringList supported_uri_schemes() const { return {}; }
  QStringList supported_mime_types() const { return {}; }

 public Q_SLOTS:
  void Raise();
  void Quit();

 private:
  WindowOnBus& window_;
};

}  // namespace ui::mpris
