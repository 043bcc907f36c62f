#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/frm_cd_player.h"
#include "ui/toolkit/toolkit.h"

namespace ui::mpris {

// The player window offered on the session bus as a media player (org.mpris.MediaPlayer2 and
// its Player interface on /org/mpris/MediaPlayer2), so that media keys and desktop widgets
// control it. Lives on the toolkit's thread, which must run a Qt event loop; the form and the
// window must outlive it.
class Service {
 public:
  // The well-known name taken on the bus, and the one taken while another player holds it.
  static constexpr const char* bus_name = "org.mpris.MediaPlayer2.cdplayer";
  static std::string instance_bus_name();

  // Connects to the bus that DBUS_SESSION_BUS_ADDRESS names and offers the window there.
  // Without that variable, or when the bus cannot be reached or refuses the object or both
  // names, returns nullptr quietly and the player goes on as if there were no bus.
  static std::unique_ptr<Service> start(toolkit::Form& form, frmCDPlayer& window);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // The name it holds on the bus.
  const std::string& name() const;

  // Where the bus's OpenUri sends the path of the local file it names, on the window's thread;
  // a disc that went in (the opener's true) then plays.
  void on_open_file(std::function<bool(const std::string& path)> opener);

 private:
  struct State;
  explicit Service(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ui::mpris
