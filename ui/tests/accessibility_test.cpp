// The real program as screen readers meet it: on a virtual X display (Xvfb) with a private
// session bus and accessibility bus (at-spi-bus-launcher), its window is read and its buttons are
// pressed through AT-SPI by a real client (pyatspi, in accessible_tree.py beside this file). The
// tests skip, saying why, when the display, the buses or pyatspi cannot be had.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

constexpr int start_timeout_ms = 20000;
constexpr int wait_timeout_ms = 30000;
constexpr int poll_interval_ms = 50;
// How long the display may take to show a playing time once Play has been pressed: a second of
// play, a refresh, and room for a slow (sanitized) build.
constexpr int playing_time_timeout_s = 20;
// pyatspi is a package of the system's own Python, whichever other python3 comes first.
constexpr const char* system_python = "/usr/bin/python3";
constexpr const char* bus_launcher = "/usr/libexec/at-spi-bus-launcher";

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

ToolRun run_tool(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  ToolRun run;
  if (!process.waitForFinished(wait_timeout_ms + start_timeout_ms)) {
    run.err = "did not finish: " + program + " " + arguments.join(' ');
    stop_process(process);
    return run;
  }
  run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
  return run;
}

// The display, the session bus and the accessibility bus for the whole program, with a disc of
// three tracks of 30 seconds. QProcess wants an application object for its notifications.
class AccessibilityDesktop : public ::testing::Environment {
 public:
  void SetUp() override {
    application_ = std::make_unique<QCoreApplication>(argc_, argv_);
    skip_reason_ = start();
    if (!skip_reason_.empty()) {
      std::printf("Skipping the tests through AT-SPI: %s\n", skip_reason_.c_str());
    }
  }

  void TearDown() override {
    for (QProcess* process : {&launcher_, &bus_, &server_}) stop_process(*process);
    folder_.reset();
    application_.reset();
  }

  static const std::string& skip_reason() { return skip_reason_; }
  static const QProcessEnvironment& environment() { return environment_; }
  static QString disc_path() { return folder_->filePath("disc.cue"); }

 private:
  // An empty text once everything runs, else why it does not.
  std::string start() {
    folder_ = std::make_unique<QTemporaryDir>();
    if (!folder_->isValid()) return "no temporary folder";
    QFile::setPermissions(folder_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("XDG_RUNTIME_DIR", folder_->path());

    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    const std::optional<QString> display = first_line(server_);
    if (!display) return "Xvfb could not be started";
    environment_.insert("DISPLAY", ":" + *display);

    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                               "--address=unix:path=" + folder_->filePath("bus")});
    const std::optional<QString> address = first_line(bus_);
    if (!address) return "dbus-daemon could not be started";
    environment_.insert("DBUS_SESSION_BUS_ADDRESS", *address);

    if (!QFile::exists(bus_launcher)) return std::string(bus_launcher) + " is not installed";
    launcher_.setProcessEnvironment(environment_);
    launcher_.setStandardOutputFile(QProcess::nullDevice());
    launcher_.setStandardErrorFile(QProcess::nullDevice());
    launcher_.start(bus_launcher, {"--launch-immediately"});
    if (!launcher_.waitForStarted(start_timeout_ms)) return "at-spi-bus-launcher did not start";
    const bool bus_up = eventually(
        [&] {
          const ToolRun run = run_tool("gdbus",
                                       {"call", "--session", "--dest", "org.freedesktop.DBus",
                                        "--object-path", "/org/freedesktop/DBus", "--method",
                                        "org.freedesktop.DBus.NameHasOwner", "org.a11y.Bus"},
                                       environment_);
          return run.out == "(true,)" || launcher_.state() == QProcess::NotRunning;
        },
        start_timeout_ms);
    if (!bus_up || launcher_.state() == QProcess::NotRunning) {
      return "at-spi-bus-launcher gave no accessibility bus";
    }

    const ToolRun import = run_tool(system_python, {"-c", "import pyatspi"}, environment_);
    if (import.exit_code != 0) return "pyatspi cannot be used: " + import.err.toStdString();

    const ToolRun disc = run_tool(
        MKDISC_PATH, {"--pattern", "silence", disc_path(), "0:30", "0:30", "0:30"}, environment_);
    EXPECT_EQ(disc.exit_code, 0) << disc.err.toStdString();
    return "";
  }

  static std::optional<QString> first_line(QProcess& process) {
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.waitForStarted(start_timeout_ms)) return std::nullopt;
    QString output;
    const bool read = eventually(
        [&] {
          process.waitForReadyRead(poll_interval_ms);
          output += QString::fromUtf8(process.readAllStandardOutput());
          return output.contains('\n') || process.state() == QProcess::NotRunning;
        },
        start_timeout_ms);
    const QString line = output.section('\n', 0, 0).trimmed();
    if (!read || line.isEmpty()) return std::nullopt;
    return line;
  }

  static inline std::string skip_reason_;
  static inline QProcessEnvironment environment_;
  static inline std::unique_ptr<QTemporaryDir> folder_;
  QProcess server_;
  QProcess bus_;
  QProcess launcher_;
  int argc_ = 1;
  char name_[32] = "ui_accessibility_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> application_;
};

const ::testing::Environment* const desktop =
    ::testing::AddGlobalTestEnvironment(new AccessibilityDesktop);

// One object of the tree as accessible_tree.py prints it.
struct Accessible {
  int depth = 0;
  std::string role;
  std::string name;
  std::string description;
  std::string text;  // "-" without the Text interface
  std::string actions;  // "-" without any
};

std::vector<Accessible> parse_tree(const QString& output) {
  std::vector<Accessible> tree;
  for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
    const QStringList fields = line.split('\t');
    if (fields.size() != 6) continue;
    tree.push_back({fields[0].toInt(), fields[1].toStdString(), fields[2].toStdString(),
                    fields[3].toStdString(), fields[4].toStdString(), fields[5].toStdString()});
  }
  return tree;
}

// The player on the disc with accessibility switched on, as a desktop with a screen reader
// starts it, and the script that reads it.
class PlayerProcess {
 public:
  PlayerProcess() {
    QProcessEnvironment environment = AccessibilityDesktop::environment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("QT_ACCESSIBILITY", "1");
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    environment.insert("MCI_CDAUDIO_DEVICE", AccessibilityDesktop::disc_path());
    environment.insert("MCI_CDAUDIO_OUTPUT", "none");
    // Qt's X platform and its bus connections run threads in libraries the thread sanitizer does
    // not see into; races in our own code are still reported.
    const QString tsan_options = environment.value("TSAN_OPTIONS");
    environment.insert("TSAN_OPTIONS", tsan_options + (tsan_options.isEmpty() ? "" : " ") +
                                           "ignore_noninstrumented_modules=1");
    process_.setProcessEnvironment(environment);
    process_.start(CDPLAYER_PATH, {});
    EXPECT_TRUE(process_.waitForStarted(start_timeout_ms));
  }

  ~PlayerProcess() { stop_process(process_); }
  PlayerProcess(const PlayerProcess&) = delete;
  PlayerProcess& operator=(const PlayerProcess&) = delete;

  QProcess& process() { return process_; }
  // What the script printed when it last read the tree.
  std::string last_tree() const { return last_tree_.toStdString(); }

  ToolRun script(const QStringList& arguments) {
    return run_tool(system_python,
                    QStringList{ACCESSIBLE_TREE_SCRIPT, arguments.first(),
                                QString::number(process_.processId())} +
                        arguments.mid(1),
                    AccessibilityDesktop::environment());
  }

  // The tree once the window's title says `mode`, the first refresh having run.
  std::vector<Accessible> tree_in_mode(const std::string& mode) {
    std::vector<Accessible> tree;
    const std::string title = "CD Player - " + mode;
    const bool reached = eventually([&] {
      const ToolRun run = script({"tree"});
      last_tree_ = run.out + "\n" + run.err;
      tree = parse_tree(run.out);
      return run.exit_code == 0 && tree.size() > 1 && tree[1].name == title;
    });
    EXPECT_TRUE(reached) << "no window titled " << title << ":\n" << last_tree_.toStdString();
    return tree;
  }

 private:
  QProcess process_;
  QString last_tree_;
};

const Accessible* named(const std::vector<Accessible>& tree, const std::string& name) {
  for (const Accessible& accessible : tree) {
    if (accessible.name == name) return &accessible;
  }
  return nullptr;
}

// What a screen reader finds for each control of the stopped window, at the start of track 1.
struct ControlRow {
  std::string control;
  std::string role;
  std::string name;
  std::string description;
  std::string text;
  std::string actions;
};

void PrintTo(const ControlRow& row, std::ostream* out) { *out << row.control; }

const ControlRow control_rows[] = {
    {"window", "frame", "CD Player - stopped", "", "-", "-"},
    {"picBanner", "push button", "About CD Player", "Opens the about box", "-", "Press"},
    {"picDisplay", "label", "Track 1, 0 seconds", "Current track and time", "Track 1, 0 seconds",
     "SetFocus"},
    {"cmdPlay", "push button", "Play", "Play", "-", "Press,SetFocus"},
    {"cmdPause", "push button", "Pause", "Pause", "-", "Press,SetFocus"},
    {"cmdStop", "push button", "Stop", "Stop", "-", "Press,SetFocus"},
    // At the start of the disc there is nothing before: both are disabled and offer no action.
    {"cmdPrev", "push button", "Previous track", "Previous track", "-", "-"},
    {"cmdNext", "push button", "Next track", "Next track", "-", "Press,SetFocus"},
    {"cmdRW", "push button", "Rewind (hold)", "Rewind (hold)", "-", "-"},
    {"cmdFF", "push button", "Fast forward (hold)", "Fast forward (hold)", "-", "Press,SetFocus"},
    {"cmdEject", "push button", "Eject", "Eject", "-", "Press,SetFocus"},
    {"lblPlayInfo", "label", " Tracks: 3      Total Time: 03:00:30:00", "", "-", "-"},
    {"lblTrackInfo", "label", " Track Time: 00:30:00", "", "-", "-"},
};

// One player for each suite: the tree is read once it has refreshed.
class AccessibleTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!AccessibilityDesktop::skip_reason().empty()) return;
    player_ = new PlayerProcess;
    tree_ = new std::vector<Accessible>(player_->tree_in_mode("stopped"));
  }

  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
    delete player_;
    player_ = nullptr;
  }

  void SetUp() override {
    if (!AccessibilityDesktop::skip_reason().empty()) {
      GTEST_SKIP() << AccessibilityDesktop::skip_reason();
    }
  }

  static inline PlayerProcess* player_ = nullptr;
  static inline std::vector<Accessible>* tree_ = nullptr;
};

class AccessibleControlTest : public AccessibleTreeTest,
                              public ::testing::WithParamInterface<ControlRow> {};

TEST_P(AccessibleControlTest, SaysWhatTheControlIsAndDoes) {
  const ControlRow& row = GetParam();
  const Accessible* found = named(*tree_, row.name);
  ASSERT_NE(found, nullptr) << "nothing named \"" << row.name << "\"";
  EXPECT_EQ(found->role, row.role);
  EXPECT_EQ(found->description, row.description);
  EXPECT_EQ(found->text, row.text);
  EXPECT_EQ(found->actions, row.actions);
  // The window directly under the application, its controls directly under the window.
  EXPECT_EQ(found->depth, row.control == "window" ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Controls, AccessibleControlTest, ::testing::ValuesIn(control_rows),
                         [](const ::testing::TestParamInfo<ControlRow>& info) {
                           return info.param.control;
                         });

// The application itself and the count of its controls: nothing is left out, and no control
// is known by the signs of its caption.
TEST_F(AccessibleTreeTest, EveryControlIsThereAndNoneIsNamedByItsCaption) {
  ASSERT_FALSE(tree_->empty());
  EXPECT_EQ(tree_->front().role, "application");
  EXPECT_EQ(tree_->front().name, "CD Player");
  EXPECT_EQ(tree_->size(), 1 + std::size(control_rows)) << player_->last_tree();
  for (const char* caption : {">", "||", "x", "|<<", ">>|", "<<", ">>", "ejc"}) {
    EXPECT_EQ(named(*tree_, caption), nullptr) << caption;
  }
}

class AccessiblePlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!AccessibilityDesktop::skip_reason().empty()) {
      GTEST_SKIP() << AccessibilityDesktop::skip_reason();
    }
  }
};

// Pressing Play through AT-SPI plays the disc, and the display's name and text follow the time,
// each change announced to the listening client.
TEST_F(AccessiblePlayTest, PressingPlayAnnouncesThePlayingTime) {
  PlayerProcess player;
  player.tree_in_mode("stopped");

  const std::string playing_time = "Track 1, ([1-9]|[12][0-9]) seconds?";
  const ToolRun press =
      player.script({"press", "Play", QString::fromStdString("^" + playing_time + "$"),
                     QString::number(playing_time_timeout_s)});
  EXPECT_EQ(press.exit_code, 0) << press.out.toStdString() << "\n" << press.err.toStdString();
  EXPECT_THAT(press.out.toStdString(), HasSubstr("pressed\tPlay"));
  bool name_changed = false;
  bool text_inserted = false;
  const QRegularExpression time_pattern(QString::fromStdString("^" + playing_time + "$"));
  for (const QString& line : press.out.split('\n')) {
    const QStringList fields = line.split('\t');
    if (fields.size() != 5 || fields[0] != "event") continue;
    if (fields[1] == "object:property-change:accessible-name" &&
        time_pattern.match(fields[3]).hasMatch()) {
      name_changed = true;
    }
    if (fields[1] == "object:text-changed:insert" && time_pattern.match(fields[2]).hasMatch()) {
      text_inserted = true;
    }
  }
  EXPECT_TRUE(name_changed) << press.out.toStdString();
  EXPECT_TRUE(text_inserted) << press.out.toStdString();

  const std::vector<Accessible> tree = player.tree_in_mode("playing");
  const auto display = std::find_if(tree.begin(), tree.end(), [](const Accessible& accessible) {
    return accessible.description == "Current track and time";
  });
  ASSERT_NE(display, tree.end());
  EXPECT_THAT(display->text, MatchesRegex(playing_time));
  EXPECT_EQ(display->name, display->text);
  // While it plays, Play is disabled: it stays named, with nothing to press.
  const Accessible* play = named(tree, "Play");
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->actions, "-");

  // The player ends as it does when the desktop closes it, its window gone without a fault.
  player.process().terminate();
  ASSERT_TRUE(player.process().waitForFinished(wait_timeout_ms));
  EXPECT_EQ(player.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(player.process().exitCode(), 0)
      << player.process().readAllStandardError().toStdString();
}

}  // namespace
}  // namespace ui::testing
