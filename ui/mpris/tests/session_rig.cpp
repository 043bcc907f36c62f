#include "ui/mpris/tests/session_rig.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

#include "cdaudio/testing/device_ids.h"
#include "testing/desktop/application.h"

namespace ui::mpris::testing {
namespace {

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(
    new desktop::CoreApplicationEnvironment("ui_mpris_session_tests"));

}  // namespace

void SessionRig::SetUp() { ASSERT_TRUE(folder_.ok()); }

void SessionRig::TearDown() {
  for (auto& player : players_) stop_process(*player);
  bus_.stop();
}

void SessionRig::start_bus() {
  const std::string failure = bus_.start(folder());
  ASSERT_TRUE(failure.empty()) << failure;
  bus_address_ = bus_.address();
  ASSERT_FALSE(bus_address_.isEmpty());
}

QProcessEnvironment SessionRig::environment(const std::optional<QString>& bus_address) const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DBUS_SESSION_BUS_ADDRESS");
  if (bus_address) environment.insert("DBUS_SESSION_BUS_ADDRESS", *bus_address);
  environment.insert("QT_QPA_PLATFORM", "offscreen");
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

QProcess& SessionRig::start_player(const std::optional<QString>& bus_address, const Start& start) {
  players_.push_back(std::make_unique<QProcess>());
  QProcess& player = *players_.back();
  QProcessEnvironment environment = this->environment(bus_address);
  environment.insert("MCI_CDAUDIO_DEVICE", start.device);
  environment.insert(start.extra);
  for (const QString& name : start.without) environment.remove(name);
  player.setProcessEnvironment(environment);
  if (start.wrapper.isEmpty()) {
    player.start(CDPLAYER_PATH, {});
  } else {
    player.start(start.wrapper.first(), start.wrapper.mid(1) + QStringList{CDPLAYER_PATH});
  }
  EXPECT_TRUE(player.waitForStarted(start_timeout_ms));
  return player;
}

ToolRun SessionRig::gdbus(const QStringList& arguments) const {
  return run_tool("gdbus", arguments, environment(bus_address_));
}

ToolRun SessionRig::call(const QString& destination, const QString& method,
                         const QStringList& arguments) {
  return gdbus(QStringList{"call", "--session", "--dest", destination, "--object-path", object_path,
                           "--method", method} +
               arguments);
}

void SessionRig::invoke(const QString& interface, const QString& method) {
  const ToolRun run = call(player_name, interface + "." + method);
  EXPECT_EQ(run.exit_code, 0) << method.toStdString() << ": " << run.err.toStdString();
  EXPECT_EQ(run.out, "()") << method.toStdString();
}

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
  return position.startsWith("int64 ") ? position.mid(6).toLongLong() : -1;
}

bool SessionRig::name_has_owner(const QString& name) {
  return desktop::bus_name_has_owner(environment(bus_address_), name);
}

void SessionRig::quit_and_expect_closed(QProcess& player) {
  invoke(root_interface, "Quit");
  ASSERT_TRUE(player.waitForFinished(wait_timeout_ms));
  EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
  ASSERT_FALSE(commands().empty());
  EXPECT_EQ(commands().back(), "close <ID>");
}

std::vector<std::string> SessionRig::commands() const {
  std::vector<std::string> commands;
  QFile file(trace_path());
  if (!file.open(QIODevice::ReadOnly)) return commands;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QString text = QString::fromUtf8(line);
    const qsizetype end = text.indexOf(" -> ");
    if (end < 0) continue;
    commands.push_back(cdaudio::testing::with_ids(text.left(end).toStdString()));
  }
  return commands;
}

std::vector<std::string> SessionRig::commands_since(std::size_t mark) const {
  std::vector<std::string> all = commands();
  if (mark > all.size()) return {};
  return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
}

bool SessionRig::sent_since(std::size_t mark, const std::string& command) const {
  const std::vector<std::string> since = commands_since(mark);
  return std::find(since.begin(), since.end(), command) != since.end();
}

}  // namespace ui::mpris::testing
