// The real program on a private session bus, driven as media keys and desktop widgets drive it:
// method calls and property reads with gdbus, the device's commands read back from the MCI
// trace, and the end of the program through Quit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int start_timeout_ms = 60'000;  // sanitizer builds start slowly
constexpr int wait_timeout_ms = 30'000;
constexpr int poll_interval_ms = 50;

const QString player_name = QStringLiteral("org.mpris.MediaPlayer2.cdplayer");
const QString object_path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString root_interface = QStringLiteral("org.mpris.MediaPlayer2");
const QString player_interface = QStringLiteral("org.mpris.MediaPlayer2.Player");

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

// Polls `condition` until it holds or the time is up.
bool eventually(const std::function<bool()>& condition, int timeout_ms = wait_timeout_ms) {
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

struct ToolRun {
  int exit_code = -1;
  QString out;
  QString err;
};

class SessionBusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    discs_ = new QTemporaryDir;
    ASSERT_TRUE(discs_->isValid());
    QProcess mkdisc;
    mkdisc.start(MKDISC_PATH, {"--pattern", "silence", disc_path(), "0:30", "0:30", "0:30"});
    ASSERT_TRUE(mkdisc.waitForFinished(start_timeout_ms));
    ASSERT_EQ(mkdisc.exitCode(), 0) << mkdisc.readAllStandardError().toStdString();
  }

  static void TearDownTestSuite() {
    delete discs_;
    discs_ = nullptr;
  }

  static QString disc_path() { return discs_->filePath("disc.cue"); }

  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

  void TearDown() override {
    for (auto& player : players_) stop_process(*player);
    stop_process(bus_);
  }

  // A private bus, listening in the test's folder.
  void start_bus() {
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

  // The environment of the player and of gdbus: no bus but ours, or none at all.
  QProcessEnvironment environment(const std::optional<QString>& bus_address) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    if (bus_address) environment.insert("DBUS_SESSION_BUS_ADDRESS", *bus_address);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", folder_.path());
    environment.insert("MCI_CDAUDIO_OUTPUT", "none");
    environment.insert("MCI_CDAUDIO_DEVICE", disc_path());
    environment.insert("MCI_TRACE", trace_path());
    // QtDBus runs the connection on a thread of its own, synchronised inside Qt and libdbus by
    // means that a thread-sanitizer build cannot see (Qt's futex-based locks): it would take the
    // allocations and locks made there for races. Races in our own code are still reported.
    const QString tsan_options = environment.value("TSAN_OPTIONS");
    environment.insert("TSAN_OPTIONS", tsan_options + (tsan_options.isEmpty() ? "" : " ") +
                                           "ignore_noninstrumented_modules=1");
    return environment;
  }

  QProcess& start_player(const std::optional<QString>& bus_address) {
    players_.push_back(std::make_unique<QProcess>());
    QProcess& player = *players_.back();
    player.setProcessEnvironment(environment(bus_address));
    player.start(CDPLAYER_PATH, {});
    EXPECT_TRUE(player.waitForStarted(start_timeout_ms));
    return player;
  }

  ToolRun gdbus(const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(environment(bus_address_));
    process.start("gdbus", arguments);
    ToolRun run;
    if (!process.waitForFinished(wait_timeout_ms)) {
      stop_process(process);
      return run;
    }
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
  }

  ToolRun call(const QString& destination, const QString& method,
               const QStringList& arguments = {}) {
    return gdbus(QStringList{"call", "--session", "--dest", destination, "--object-path",
                             object_path, "--method", method} +
                 arguments);
  }

  // Calls a method of the player's and expects the empty reply.
  void invoke(const QString& interface, const QString& method) {
    const ToolRun run = call(player_name, interface + "." + method);
    EXPECT_EQ(run.exit_code, 0) << method.toStdString() << ": " << run.err.toStdString();
    EXPECT_EQ(run.out, "()") << method.toStdString();
  }

  // A property as gdbus prints its value: 'Playing', true, int64 0, {...}.
  QString property(const QString& interface, const QString& name) {
    const ToolRun run = call(player_name, "org.freedesktop.DBus.Properties.Get", {interface, name});
    static const QRegularExpression reply("^\\(<(.*)>,\\)$");
    const QRegularExpressionMatch match = reply.match(run.out);
    return match.hasMatch() ? match.captured(1) : "(no reply: " + run.err + ")";
  }

  QString status() { return property(player_interface, "PlaybackStatus"); }
  QString flag(const QString& name) { return property(player_interface, name); }

  // The number of the track that Metadata names, 0 when it names none.
  int track_number() {
    const QString metadata = property(player_interface, "Metadata");
    static const QRegularExpression number("'xesam:trackNumber': <(\\d+)>");
    const QRegularExpressionMatch match = number.match(metadata);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
  }

  long long position_us() {
    const QString position = property(player_interface, "Position");
    return position.startsWith("int64 ") ? position.mid(6).toLongLong() : -1;
  }

  bool name_has_owner(const QString& name) {
    const ToolRun run = call("org.freedesktop.DBus", "org.freedesktop.DBus.NameHasOwner", {name});
    return run.out == "(true,)";
  }

  QString trace_path() const { return folder_.filePath("trace.log"); }

  // The device's commands so far, the player's alias written as <ID>.
  std::vector<std::string> commands() const {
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

  std::vector<std::string> commands_since(std::size_t mark) const {
    std::vector<std::string> all = commands();
    if (mark > all.size()) return {};
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
  }

  bool sent_since(std::size_t mark, const std::string& command) const {
    const std::vector<std::string> since = commands_since(mark);
    return std::find(since.begin(), since.end(), command) != since.end();
  }

  QTemporaryDir folder_;
  QProcess bus_;
  QString bus_output_;
  QString bus_address_;
  std::vector<std::unique_ptr<QProcess>> players_;

 private:
  static QTemporaryDir* discs_;
};

QTemporaryDir* SessionBusTest::discs_ = nullptr;

TEST_F(SessionBusTest, MediaKeysDriveThePlayerAndQuitEndsIt) {
  start_bus();
  QProcess& player = start_player(bus_address_);
  ASSERT_TRUE(eventually([&] { return name_has_owner(player_name); }, start_timeout_ms));

  const ToolRun root =
      call(player_name, "org.freedesktop.DBus.Properties.GetAll", {root_interface});
  for (const char* expected :
       {"'Identity': <'CD Player'>", "'DesktopEntry': <'org.cdplayer.CDPlayer'>",
        "'CanQuit': <true>", "'CanRaise': <true>", "'HasTrackList': <false>",
        "'SupportedUriSchemes': <@as []>", "'SupportedMimeTypes': <@as []>"}) {
    EXPECT_THAT(root.out.toStdString(), HasSubstr(expected));
  }
  EXPECT_EQ(flag("CanSeek"), "false");
  EXPECT_EQ(flag("CanControl"), "true");

  // Watches the change signals from here on.
  QProcess monitor;
  monitor.setProcessEnvironment(environment(bus_address_));
  monitor.start("gdbus", {"monitor", "--session", "--dest", player_name});
  QString signals_seen;
  auto read_monitor = [&] {
    monitor.waitForReadyRead(poll_interval_ms);
    signals_seen += QString::fromUtf8(monitor.readAllStandardOutput());
  };
  ASSERT_TRUE(eventually([&] {
    read_monitor();
    return signals_seen.contains("is owned by");
  }));

  // The first refresh: stopped at the start of track 1 of 3, each 30 seconds long.
  ASSERT_TRUE(eventually([&] { return track_number() == 1; }));
  EXPECT_EQ(status(), "'Stopped'");
  EXPECT_EQ(flag("CanGoPrevious"), "false");
  EXPECT_EQ(flag("CanGoNext"), "true");
  EXPECT_THAT(property(player_interface, "Metadata").toStdString(),
              HasSubstr("'mpris:length': <int64 30000000>"));
  EXPECT_THAT(property(player_interface, "Metadata").toStdString(),
              HasSubstr("'mpris:trackid': <objectpath '/org/cdplayer/Track/1'>"));

  std::size_t mark = commands().size();
  invoke(player_interface, "Play");
  EXPECT_TRUE(eventually([&] { return status() == "'Playing'"; }));
  EXPECT_TRUE(sent_since(mark, "play <ID>"));
  EXPECT_TRUE(eventually([&] { return flag("CanPlay") == "false"; }));
  // Paused needs a position inside the track.
  ASSERT_TRUE(eventually([&] { return position_us() > 0; }));

  mark = commands().size();
  invoke(player_interface, "Pause");
  EXPECT_TRUE(eventually([&] { return status() == "'Paused'"; }));
  EXPECT_TRUE(sent_since(mark, "pause <ID>"));

  // Pause does not resume a paused disc; PlayPause does, through the play button.
  mark = commands().size();
  invoke(player_interface, "Pause");
  invoke(player_interface, "PlayPause");
  EXPECT_TRUE(eventually([&] { return status() == "'Playing'"; }));
  EXPECT_TRUE(sent_since(mark, "play <ID>"));
  EXPECT_FALSE(sent_since(mark, "pause <ID>"));

  mark = commands().size();
  invoke(player_interface, "Next");
  EXPECT_TRUE(eventually([&] { return track_number() == 2; }));
  EXPECT_TRUE(sent_since(mark, "play <ID> from 02:00:00:00"));
  EXPECT_TRUE(eventually([&] { return flag("CanGoPrevious") == "true"; }));
  invoke(player_interface, "Next");
  EXPECT_TRUE(eventually([&] { return track_number() == 3; }));
  EXPECT_TRUE(eventually([&] { return flag("CanGoNext") == "false"; }));

  // On the last track Next does nothing, and the player cannot seek or open addresses: only
  // Previous reaches the device.
  mark = commands().size();
  invoke(player_interface, "Next");
  for (const QStringList& unsupported :
       {QStringList{"Seek", "5000000"}, QStringList{"SetPosition", "/org/cdplayer/Track/3", "0"},
        QStringList{"OpenUri", "file:///tmp/disc.cue"}}) {
    const ToolRun run =
        call(player_name, player_interface + "." + unsupported.first(), unsupported.mid(1));
    EXPECT_EQ(run.out, "()") << run.err.toStdString();
  }
  invoke(player_interface, "Previous");
  EXPECT_TRUE(eventually([&] { return track_number() == 2; }));
  EXPECT_TRUE(eventually([&] { return flag("CanGoNext") == "true"; }));
  const std::vector<std::string> stepped = commands_since(mark);
  EXPECT_EQ(std::count(stepped.begin(), stepped.end(), "status <ID> current Track"), 1);
  EXPECT_THAT(stepped, Contains("play <ID> from 02:00:00:00"));
  EXPECT_THAT(stepped, Not(Contains(::testing::StartsWith("seek "))));
  EXPECT_EQ(status(), "'Playing'");

  mark = commands().size();
  invoke(player_interface, "Stop");
  EXPECT_TRUE(eventually([&] { return status() == "'Stopped'"; }));
  EXPECT_TRUE(sent_since(mark, "stop <ID>"));
  EXPECT_EQ(position_us(), 0);
  EXPECT_EQ(track_number(), 2);

  invoke(root_interface, "Quit");
  ASSERT_TRUE(player.waitForFinished(wait_timeout_ms));
  EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
  ASSERT_FALSE(commands().empty());
  EXPECT_EQ(commands().back(), "close <ID>");

  EXPECT_TRUE(eventually([&] {
    read_monitor();
    return signals_seen.contains("does not have an owner");
  }));
  stop_process(monitor);
  // Each change went out once, with only what changed: starting to play leaves the track alone.
  const QStringList changes = signals_seen.split('\n').filter("PropertiesChanged");
  const QStringList playing = changes.filter("'PlaybackStatus': <'Playing'>");
  ASSERT_FALSE(playing.isEmpty()) << signals_seen.toStdString();
  EXPECT_THAT(playing.first().toStdString(), Not(HasSubstr("Metadata")));
  EXPECT_FALSE(changes.filter("'PlaybackStatus': <'Paused'>").isEmpty());
  EXPECT_FALSE(changes.filter("'xesam:trackNumber': <3>").isEmpty());
}

TEST_F(SessionBusTest, ASecondPlayerTakesANameOfItsOwn) {
  start_bus();
  QProcess& first = start_player(bus_address_);
  ASSERT_TRUE(eventually([&] { return name_has_owner(player_name); }, start_timeout_ms));
  QProcess& second = start_player(bus_address_);
  const QString second_name = player_name + ".instance" + QString::number(second.processId());
  ASSERT_TRUE(eventually([&] { return name_has_owner(second_name); }, start_timeout_ms));

  for (const QString& name : {second_name, player_name}) {
    const ToolRun run = call(name, root_interface + ".Quit");
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  }
  for (QProcess* player : {&first, &second}) {
    ASSERT_TRUE(player->waitForFinished(wait_timeout_ms));
    EXPECT_EQ(player->exitCode(), 0) << player->readAllStandardError().toStdString();
  }
}

struct NoBusCase {
  std::string name;
  std::optional<QString> bus_address;
};

void PrintTo(const NoBusCase& row, std::ostream* out) { *out << row.name; }

class NoBusTest : public SessionBusTest, public ::testing::WithParamInterface<NoBusCase> {};

TEST_P(NoBusTest, ThePlayerRunsAsBeforeAndSaysNothing) {
  QProcess& player = start_player(GetParam().bus_address.has_value()
                                      ? std::optional<QString>(folder_.filePath("no-bus"))
                                      : std::nullopt);
  // Loaded and refreshing: the second status round has begun.
  ASSERT_TRUE(eventually(
      [&] {
        const std::vector<std::string> sent = commands();
        return std::count(sent.begin(), sent.end(), "status <ID> mode") >= 2;
      },
      start_timeout_ms));
  EXPECT_EQ(player.state(), QProcess::Running);
  player.terminate();
  ASSERT_TRUE(player.waitForFinished(wait_timeout_ms));
  // Other parts may have their say; nothing about a bus.
  const QString said = QString::fromUtf8(player.readAllStandardError());
  static const QRegularExpression bus_words("d-?bus|session bus",
                                            QRegularExpression::CaseInsensitiveOption);
  EXPECT_FALSE(said.contains(bus_words)) << said.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Buses, NoBusTest,
                         ::testing::ValuesIn(std::vector<NoBusCase>{
                             {"NoAddress", std::nullopt},
                             {"NothingListening", QString()},
                         }),
                         [](const ::testing::TestParamInfo<NoBusCase>& info) {
                           return info.param.name;
                         });

}  // namespace
