/*
 * Runs the player and its bus clients as child processes and turns what they print into values a
 * test can compare. start_bus() comes first in a test that uses the bus, since it fills
 * bus_address_, from which the clients' environment is built. Bus questions pass through call() to
 * gdbus, and property() strips the reply for the typed readers above it. The device's side comes
 * from a trace file in the test's folder: a test notes commands().size() as a mark, acts, waits
 * for the effect and then asks what was sent since.
 */
#include "ui/mpris/tests/session_rig.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "cdaudio/testing/device_ids.h"
#include "testing/desktop/application.h"

namespace ui::mpris::testing {
namespace {

// Registered during static initialisation, so it is in place before the tests run. GoogleTest owns
// the object and deletes it, so nothing here may.
const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(
    new desktop::CoreApplicationEnvironment("ui_mpris_session_tests"));

}  // namespace

void SessionRig::SetUp() { ASSERT_TRUE(folder_.ok()); }

void SessionRig::TearDown() {
  // Clients go first, then the players, and the bus last, so that no process started here loses
  // its bus while it still runs.
  clients_.clear();
  players_.clear();
  bus_.stop();
}

// A failed ASSERT leaves just this function. A test that must not go on without a bus wraps the
// call in ASSERT_NO_FATAL_FAILURE.
void SessionRig::start_bus() {
  const std::string failure = bus_.start(folder());
  ASSERT_TRUE(failure.empty()) << failure;
  bus_address_ = bus_.address();
  ASSERT_FALSE(bus_address_.isEmpty());
}

QProcessEnvironment SessionRig::environment(const std::optional<QString>& bus_address) const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The address inherited from the desktop goes in any case, so nullopt means unset and not the
  // user's own bus.
  environment.remove("DBUS_SESSION_BUS_ADDRESS");
  if (bus_address) environment.insert("DBUS_SESSION_BUS_ADDRESS", *bus_address);
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  // D-Bus clients without an address may look for a socket in the runtime folder, so this must not
  // be the user's. A Wayland socket is looked up here as well.
  environment.insert("XDG_RUNTIME_DIR", folder());
  environment.insert("MCI_CDAUDIO_OUTPUT", "none");
  environment.insert("MCI_TRACE", trace_path());
  desktop::keep_off_the_network(environment);
  // QtDBus runs the connection on a thread of its own, synchronised inside Qt and libdbus by
  // means that a thread-sanitizer build cannot see (Qt's futex-based locks): it would take the
  // allocations and locks made there for races. Races in our own code are still reported.
  desktop::add_sanitizer_option(environment, "TSAN_OPTIONS", "ignore_noninstrumented_modules=1");
  return environment;
}

support::ChildProcess& SessionRig::start_player(const std::optional<QString>& bus_address,
                                                const Start& start) {
  QProcessEnvironment environment = this->environment(bus_address);
  environment.insert("MCI_CDAUDIO_DEVICE", start.device);
  // Laid over the settings above, so a test can replace them, as with offscreen by wayland. The
  // removals come last and win over both.
  environment.insert(start.extra);
  for (const QString& name : start.without) environment.remove(name);
  // Numbered by the players started so far: the first writes player-1.log, the second
  // player-2.log. This holds as long as players_ only grows during a test.
  const std::string output_file =
      folder_.file("player-" + std::to_string(players_.size() + 1) + ".log");
  std::string error;
  std::optional<support::ChildProcess> player =
      support::ChildProcess::spawn(desktop::child_argv(start.wrapper + QStringList{CDPLAYER_PATH}),
                                   {.environment = desktop::child_environment(environment),
                                    .input_pipe = true,
                                    .output = support::Output::file,
                                    .output_file = output_file,
                                    .errors = support::Errors::with_output,
                                    .grace_ms = std::chrono::milliseconds{wait_timeout_ms}},
                                   error);
  // An ASSERT needs a void function, and this one returns a reference.
  if (!player) throw std::runtime_error("the player did not start: " + error);
  players_.push_back({std::move(*player), output_file});
  return players_.back().process;
}

std::string SessionRig::said(const support::ChildProcess& player) const {
  for (const Player& started : players_) {
    // Players are told apart by address, so pass the reference that start_player() returned; any
    // other object gives an empty string.
    if (&started.process != &player) continue;
    QFile file(QString::fromStdString(started.output_file));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }
  return {};
}

support::ChildProcess& SessionRig::start_client(const QStringList& program_and_arguments,
                                                const QString& output_name) {
  std::string error;
  std::optional<support::ChildProcess> client = support::ChildProcess::spawn(
      desktop::child_argv(program_and_arguments),
      {.environment = desktop::child_environment(environment(bus_address_)),
       .output = support::Output::file,
       .output_file = path(output_name).toStdString(),
       .errors = support::Errors::discarded,
       .grace_ms = std::chrono::milliseconds{wait_timeout_ms}},
      error);
  if (!client)
    throw std::runtime_error(program_and_arguments.join(' ').toStdString() +
                             " did not start: " + error);
  clients_.push_back(std::move(*client));
  return clients_.back();
}

QString SessionRig::read_file(const QString& name) const {
  QFile file(path(name));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

ToolRun SessionRig::gdbus(const QStringList& arguments) const {
  return run_tool("gdbus", arguments, environment(bus_address_));
}

// Does not judge the outcome: a refused call comes back with its error text in err, for the caller
// to check.
ToolRun SessionRig::call(const QString& destination, const QString& method,
                         const QStringList& arguments) {
  return gdbus(QStringList{"call", "--session", "--dest", destination, "--object-path", object_path,
                           "--method", method} +
               arguments);
}

void SessionRig::invoke(const QString& interface, const QString& method) {
  const ToolRun run = call(player_name, interface + "." + method);
  EXPECT_EQ(run.exit_code, 0) << method.toStdString() << ": " << run.err.toStdString();
  // gdbus prints a reply without values as an empty tuple.
  EXPECT_EQ(run.out, "()") << method.toStdString();
}

// gdbus prints the reply as a tuple holding a variant: (<'Playing'>,) becomes 'Playing', quotes
// kept. A failed call yields a text that equals no expected value, so polling goes on and a failed
// expectation shows the error.
QString SessionRig::property(const QString& interface, const QString& name) {
  const ToolRun run = call(player_name, "org.freedesktop.DBus.Properties.Get", {interface, name});
  static const QRegularExpression reply("^\\(<(.*)>,\\)$");
  const QRegularExpressionMatch match = reply.match(run.out);
  return match.hasMatch() ? match.captured(1) : "(no reply: " + run.err + ")";
}

int SessionRig::track_number() {
  const QString metadata = property(player_interface, "Metadata");
  static const QRegularExpression number("'xesam:trackNumber': <(\\d+)>");
  const QRegularExpressionMatch match = number.match(metadata);
  return match.hasMatch() ? match.captured(1).toInt() : 0;
}

long long SessionRig::position_us() {
  const QString position = property(player_interface, "Position");
  // The prefix is six characters long: "int64 2000000" gives 2000000. Without a reply the result
  // is -1, which passes neither for the start of a track nor for progress.
  return position.startsWith("int64 ") ? position.mid(6).toLongLong() : -1;
}

bool SessionRig::name_has_owner(const QString& name) {
  return desktop::bus_name_has_owner(environment(bus_address_), name);
}

void SessionRig::quit_and_expect_closed(support::ChildProcess& player) {
  invoke(root_interface, "Quit");
  // The trace is read after the process has ended, when its last command must have been written.
  const std::optional<int> status = player.wait(std::chrono::milliseconds{wait_timeout_ms});
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(player.end_signal(), 0);
  EXPECT_EQ(status, 0) << said(player);
  ASSERT_FALSE(commands().empty());
  EXPECT_EQ(commands().back(), "close <ID>");
}

std::vector<std::string> SessionRig::commands() const {
  std::vector<std::string> commands;
  QFile file(trace_path());
  if (!file.open(QIODevice::ReadOnly)) return commands;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QString text = QString::fromUtf8(line);
    // A command stands before the first arrow of its line. Lines without one, such as the empty
    // piece after the last newline, are no commands.
    const qsizetype end = text.indexOf(" -> ");
    if (end < 0) continue;
    commands.push_back(cdaudio::testing::with_ids(text.left(end).toStdString()));
  }
  return commands;
}

std::vector<std::string> SessionRig::commands_since(std::size_t mark) const {
  std::vector<std::string> all = commands();
  // With a mark of 3 and 5 commands the last 2 are returned. A trace shorter than the mark gives
  // none, where the iterator below would run past the end.
  if (mark > all.size()) return {};
  return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
}

bool SessionRig::sent_since(std::size_t mark, const std::string& command) const {
  const std::vector<std::string> since = commands_since(mark);
  // Whole commands are compared: "play <ID>" does not match "play <ID> from 02:00:00:00".
  return std::find(since.begin(), since.end(), command) != since.end();
}

}  // namespace ui::mpris::testing
