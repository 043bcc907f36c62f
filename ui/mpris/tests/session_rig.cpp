#include "ui/mpris/tests/session_rig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>

namespace ui::mpris::testing {
namespace {

// QProcess wants an application object for its notifications.
class CoreApplication : public ::testing::Environment {
 public:
  void SetUp() override { application_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[24] = "ui_mpris_session_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> application_;
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new CoreApplication);

}  // namespace

bool eventually(const std::function<bool()>& condition, int timeout_ms) {
  QDeadlineTimer deadline(timeout_ms);
  for (;;) {
    if (condition()) return true;
    if (deadline.hasExpired()) return false;
    QThread::msleep(poll_interval_ms);
  }
}

void stop_process(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(wait_timeout_ms)) {
    process.kill();
    process.waitForFinished(wait_timeout_ms);
  }
}

ToolRun run_tool(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  ToolRun run;
  if (!process.waitForFinished(wait_timeout_ms)) {
    run.err = "did not finish: " + program + " " + arguments.join(' ');
    stop_process(process);
    return run;
  }
  run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
  return run;
}

bool make_disc(const QString& cue_path, const QStringList& lengths) {
  const ToolRun run = run_tool(MKDISC_PATH, QStringList{"--pattern", "silence", cue_path} + lengths,
                               QProcessEnvironment::systemEnvironment());
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  return run.exit_code == 0;
}

void SessionRig::SetUp() { ASSERT_TRUE(folder_.isValid()); }

void SessionRig::TearDown() {
  for (auto& player : players_) stop_process(*player);
  stop_process(bus_);
}

void SessionRig::start_bus() {
  bus_.setProcessChannelMode(QProcess::SeparateChannels);
  bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                             "--address=unix:path=" + folder_.filePath("bus")});
  ASSERT_TRUE(bus_.waitForStarted(start_timeout_ms));
  ASSERT_TRUE(eventually(
      [&] {
        bus_.waitForReadyRead(poll_interval_ms);
        bus_output_ += QString::fromUtf8(bus_.readAllStandardOutput());
        return bus_output_.contains('\n');
      },
      start_timeout_ms));
  bus_address_ = bus_output_.section('\n', 0, 0).trimmed();
  ASSERT_FALSE(bus_address_.isEmpty());
}

QProcessEnvironment SessionRig::environment(const std::optional<QString>& bus_address) const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DBUS_SESSION_BUS_ADDRESS");
  if (bus_address) environment.insert("DBUS_SESSION_BUS_ADDRESS", *bus_address);
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("XDG_RUNTIME_DIR", folder_.path());
  environment.insert("MCI_CDAUDIO_OUTPUT", "none");
  environment.insert("MCI_TRACE", trace_path());
  // QtDBus runs the connection on a thread of its own, synchronised inside Qt and libdbus by
  // means that a thread-sanitizer build cannot see (Qt's futex-based locks): it would take the
  // allocations and locks made there for races. Races in our own code are still reported.
  const QString tsan_options = environment.value("TSAN_OPTIONS");
  environment.insert("TSAN_OPTIONS", tsan_options + (tsan_options.isEmpty() ? "" : " ") +
                                         "ignore_noninstrumented_modules=1");
  return environment;
}

QProcess& SessionRig::start_player(const std::optional<QString>& bus_address, const Start& start) {
  players_.push_back(std::make_unique<QProcess>());
  QProcess& player = *players_.back();
  QProcessEnvironment environment = this->environment(bus_address);
  environment.insert("MCI_CDAUDIO_DEVICE", start.device);
  environment.insert(start.extra);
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
  const ToolRun run = call("org.freedesktop.DBus", "org.freedesktop.DBus.NameHasOwner", {name});
  return run.out == "(true,)";
}

std::vector<std::string> SessionRig::commands() const {
  std::vector<std::string> commands;
  QFile file(trace_path());
  if (!file.open(QIODevice::ReadOnly)) return commands;
  static const QRegularExpression alias("CDPlayer_\\d+");
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QString text = QString::fromUtf8(line);
    const qsizetype end = text.indexOf(" -> ");
    if (end < 0) continue;
    commands.push_back(text.left(end).replace(alias, "<ID>").toStdString());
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
