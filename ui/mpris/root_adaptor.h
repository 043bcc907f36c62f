#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>
#include <QStringList>
#include <functional>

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
  // `opens_files` tells whether OpenUri takes files now.
  RootAdaptor(QObject* object, WindowOnBus& window, std::function<bool()> opens_files = {});

  bool can_quit() const { return true; }
  bool can_raise() const { return true; }
  bool has_track_list() const { return false; }
  QString identity() const;
  QString desktop_entry() const;
  // What OpenUri takes: files, of the disc images the player reads (cue sheets and TOC files).
  // NRG images have no registered type).
  // NRG images have no registered type. Both empty while OpenUri takes nothing (a drive's
  // player, whose drive keeps its own tray).
  QStringList supported_uri_schemes() const;
  QStringList supported_mime_types() const;

 public Q_SLOTS:
  void Raise();
  void Quit();

 private:
  WindowOnBus& window_;
  std::function<bool()> opens_files_;
};

}  // namespace ui::mpris
