#pragma once

// The rig of the tests that run the real program on a private session bus: the bus, the player
// started on a disc image (or under the virtual drive), the desktop's clients (gdbus, playerctl)
// run against it, and the device's commands read back from the MCI trace.

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "testing/desktop/disc.h"
#include "testing/desktop/process.h"
#include "testing/desktop/session_bus.h"
#include "testing/support/child_process.h"
#include "testing/support/temp_folder.h"

namespace ui::mpris::testing {

using desktop::eventually;
using desktop::make_disc;
using desktop::poll_interval_ms;
using desktop::run_tool;
using desktop::start_timeout_ms;
using desktop::ToolRun;
using desktop::wait_timeout_ms;

inline const QString player_name = QStringLiteral("org.mpris.MediaPlayer2.cdplayer");
inline const QString object_path = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString root_interface = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString player_interface = QStringLiteral("org.mpris.MediaPlayer2.Player");

class SessionRig : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A private bus, listening in the test's folder.
  void start_bus();

  // The environment of the player and of the clients: no bus but ours, or none at all.
  QProcessEnvironment environment(const std::optional<QString>& bus_address) const;

  struct Start {
    // The drive: an image file, or /dev/sr0 under `wrapper`.
    QString device = {};
    // Run before the program with its arguments, e.g. the virtual drive: WRAPPER... cdplayer.
    QStringList wrapper = {};
    // Added to the environment.
    QProcessEnvironment extra = {};
    // Taken out of the environment, e.g. a setting of the test run's own.
    QStringList without = {};
  };
  // The player, its standard input a pipe (the virtual drive reads it), its output and errors
  // in a file of the test's folder (said()); it is stopped at the end of the test. A player that
  // cannot be started is an exception, which fails the test.
  support::ChildProcess& start_player(const std::optional<QString>& bus_address,
                                      const Start& start);
  // What a player started here has written to its standard output and error so far.
  std::string said(const support::ChildProcess& player) const;
  // A client of the bus (gdbus monitor, playerctl --follow) running beside the test, its output
  // in the file `output_name` of the test's folder (read_file()), its errors dropped; it is
  // stopped at the end of the test.
  support::ChildProcess& start_client(const QStringList& program_and_arguments,
                                      const QString& output_name);
  // The whole of the file `name` of the test's folder, empty when there is none.
  QString read_file(const QString& name) const;

  ToolRun gdbus(const QStringList& arguments) const;
  ToolRun call(const QString& destination, const QString& method,
               const QStringList& arguments = {});
  // Calls a method of the player's and expects the empty reply.
  void invoke(const QString& interface, const QString& method);
  // A property as gdbus prints its value: 'Playing', true, int64 0, {...}.
  QString property(const QString& interface, const QString& name);
  QString status() { return property(player_interface, "PlaybackStatus"); }
  QString flag(const QString& name) { return property(player_interface, name); }
  // The number of the track that Metadata names, 0 when it names none.
  int track_number();
  long long position_us();
  bool name_has_owner(const QString& name);
  // Quits the player through the bus and expects a normal end with the device closed last.
  void quit_and_expect_closed(support::ChildProcess& player);

  // The test's folder, and the path of `name` in it.
  QString folder() const { return QString::fromStdString(folder_.path().string()); }
  QString path(const QString& name) const {
    return QString::fromStdString(folder_.file(name.toStdString()));
  }
  QString trace_path() const { return path("trace.log"); }
  // The device's commands so far, the player's alias written as <ID>.
  std::vector<std::string> commands() const;
  std::vector<std::string> commands_since(std::size_t mark) const;
  bool sent_since(std::size_t mark, const std::string& command) const;

  support::TempFolder folder_{"mpris-session"};
  desktop::SessionBus bus_;
  QString bus_address_;
  struct Player {
    support::ChildProcess process;
    std::string output_file;
  };
  // Stable addresses: the tests hold references to them.
  std::deque<Player> players_;
  std::deque<support::ChildProcess> clients_;
};

}  // namespace ui::mpris::testing
