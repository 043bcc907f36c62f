// The real program as screen readers meet it: on a virtual X display (Xvfb) with a private
// session bus and accessibility bus (at-spi-bus-launcher), its window is read and its buttons are
// pressed through AT-SPI by a real client (pyatspi, in accessible_tree.py beside this file). The
// tests skip, saying why, when the display, the buses or pyatspi cannot be had.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/desktop/accessibility_bus.h"
#include "testing/desktop/application.h"
#include "testing/desktop/disc.h"
#include "testing/desktop/process.h"
#include "testing/desktop/session_bus.h"
#include "testing/desktop/virtual_display.h"
#include "testing/support/case_name.h"
#include "testing/support/child_process.h"
#include "testing/support/temp_folder.h"
#include "ui/disc_id/disc_id.h"
#include "ui/online/testing/fixture_server.h"

namespace ui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

using desktop::ToolRun;

// How long the display may take to show a playing time once Play has been pressed: a second of
// play, a refresh, and room for a slow (sanitized) build.
constexpr int playing_time_timeout_s = 20;
// The script starts its own client and may wait for the playing time as well.
constexpr int script_timeout_ms = desktop::start_timeout_ms + desktop::wait_timeout_ms;
// pyatspi is a package of the system's own Python, whichever other python3 comes first.
constexpr const char* system_python = "/usr/bin/python3";

// The display, the session bus and the accessibility bus for the whole program, with a disc of
// three tracks of 30 seconds, and the program's application object.
class AccessibilityDesktop : public desktop::CoreApplicationEnvironment {
 public:
  AccessibilityDesktop() : CoreApplicationEnvironment("ui_accessibility_tests") {}

  void SetUp() override {
    CoreApplicationEnvironment::SetUp();
    skip_reason_ = start();
    if (!skip_reason_.empty()) {
      std::printf("Skipping the tests through AT-SPI: %s\n", skip_reason_.c_str());
    }
  }

  void TearDown() override {
    accessibility_bus_.stop();
    session_bus_.stop();
    display_.stop();
    folder_.reset();
    CoreApplicationEnvironment::TearDown();
  }

  static const std::string& skip_reason() { return skip_reason_; }
  static const QProcessEnvironment& environment() { return environment_; }
  static QString disc_path() { return path("disc.cue"); }
  // Two tracks of 30 seconds with CD-Text: the disc's title and performer, the first track's title.
  static QString titled_disc_path() { return path("titled.cue"); }

 private:
  // An empty text once everything runs, else why it does not.
  std::string start() {
    folder_ = std::make_unique<support::TempFolder>("accessibility");
    if (!folder_->ok()) return "no temporary folder";
    const QString folder = QString::fromStdString(folder_->path().string());
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("XDG_RUNTIME_DIR", folder);
    desktop::keep_off_the_network(environment_);

    if (std::string failure = display_.start(); !failure.empty()) return failure;
    environment_.insert("DISPLAY", display_.name());
    if (std::string failure = session_bus_.start(folder); !failure.empty()) {
      return failure;
    }
    environment_.insert("DBUS_SESSION_BUS_ADDRESS", session_bus_.address());
    if (std::string failure = accessibility_bus_.start(environment_); !failure.empty()) {
      return failure;
    }

    const ToolRun import =
        desktop::run_tool(system_python, {"-c", "import pyatspi"}, environment_, script_timeout_ms);
    if (import.exit_code != 0) return "pyatspi cannot be used: " + import.err.toStdString();

    desktop::make_disc(disc_path(), {"0:30", "0:30", "0:30"});
    desktop::make_disc(titled_disc_path(), {"--title", "Tones", "--performer", "The Generators",
                                            "--track-title", "1=First Light", "0:30", "0:30"});
    return "";
  }

  static inline std::string skip_reason_;
  static inline QProcessEnvironment environment_;
  static QString path(const std::string& name) {
    return QString::fromStdString(folder_->file(name));
  }

  static inline std::unique_ptr<support::TempFolder> folder_;
  desktop::VirtualDisplay display_;
  desktop::SessionBus session_bus_;
  desktop::AccessibilityBus accessibility_bus_;
};

const ::testing::Environment* const accessibility_desktop =
    ::testing::AddGlobalTestEnvironment(new AccessibilityDesktop);

// One object of the tree as accessible_tree.py prints it.
struct Accessible {
  int depth = 0;
  std::string role;
  std::string name;
  std::string description;
  std::string text;     // "-" without the Text interface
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
  explicit PlayerProcess(const QString& disc = AccessibilityDesktop::disc_path(),
                         const QProcessEnvironment& extra = {}) {
    QProcessEnvironment environment = AccessibilityDesktop::environment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("QT_ACCESSIBILITY", "1");
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    environment.insert("MCI_CDAUDIO_DEVICE", disc);
    environment.insert("MCI_CDAUDIO_OUTPUT", "none");
    // Qt's X platform and its bus connections run threads in libraries the thread sanitizer does
    // not see into; races in our own code are still reported.
    desktop::add_sanitizer_option(environment, "TSAN_OPTIONS", "ignore_noninstrumented_modules=1");
    environment.insert(extra);
    std::string error;
    process_ = support::ChildProcess::spawn(
        {CDPLAYER_PATH},
        {.environment = desktop::child_environment(environment),
         .output = support::Output::file,
         .output_file = said_path(),
         .errors = support::Errors::with_output,
         .grace_ms = std::chrono::milliseconds{desktop::wait_timeout_ms}},
        error);
    if (!process_) throw std::runtime_error("the player did not start: " + error);
  }

  PlayerProcess(const PlayerProcess&) = delete;
  PlayerProcess& operator=(const PlayerProcess&) = delete;

  support::ChildProcess& process() { return *process_; }
  // What it has written to its standard output and error so far.
  std::string said() const {
    std::ifstream file(said_path());
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // What the script printed when it last read the tree.
  std::string last_tree() const { return last_tree_.toStdString(); }

  ToolRun script(const QStringList& arguments) {
    return desktop::run_tool(
        system_python,
        QStringList{ACCESSIBLE_TREE_SCRIPT, arguments.first(), QString::number(process_->pid())} +
            arguments.mid(1),
        AccessibilityDesktop::environment(), script_timeout_ms);
  }

  // The tree once the window's title says `mode`, the first refresh having run.
  std::vector<Accessible> tree_in_mode(const std::string& mode) {
    std::vector<Accessible> tree;
    const std::string title = "CD Player - " + mode;
    const bool reached = desktop::eventually([&] {
      const ToolRun run = script({"tree"});
      last_tree_ = run.out + "\n" + run.err;
      tree = parse_tree(run.out);
      return run.exit_code == 0 && tree.size() > 1 && tree[1].name == title;
    });
    EXPECT_TRUE(reached) << "no window titled " << title << ":\n" << last_tree_.toStdString();
    return tree;
  }

 private:
  std::string said_path() const { return folder_.file("player.log"); }

  support::TempFolder folder_{"accessibility-player"};
  std::optional<support::ChildProcess> process_;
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
  std::string name;  // the control's own, as the window's design names it
  std::string role;
  std::string accessible_name;
  std::string description;
  std::string text;
  std::string actions;
};

void PrintTo(const ControlRow& row, std::ostream* out) { *out << row.name; }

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
  const Accessible* found = named(*tree_, row.accessible_name);
  ASSERT_NE(found, nullptr) << "nothing named \"" << row.accessible_name << "\"";
  EXPECT_EQ(found->role, row.role);
  EXPECT_EQ(found->description, row.description);
  EXPECT_EQ(found->text, row.text);
  EXPECT_EQ(found->actions, row.actions);
  // The window directly under the application, its controls directly under the window.
  EXPECT_EQ(found->depth, row.name == "window" ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Controls, AccessibleControlTest, ::testing::ValuesIn(control_rows),
                         support::case_name);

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
  ASSERT_EQ(::kill(player.process().pid(), SIGTERM), 0);
  const std::optional<int> status =
      player.process().wait(std::chrono::milliseconds{desktop::wait_timeout_ms});
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(player.process().end_signal(), 0);
  EXPECT_EQ(status, 0) << player.said();
}

class AccessibleTitlesTest : public AccessiblePlayTest {};

// On a disc with CD-Text the display tells the shown track's title after its own description,
// and the labels, whose tool tips screen readers give as their descriptions, the titles of the
// track and of the disc. Names, texts and captions stay as on any disc.
TEST_F(AccessibleTitlesTest, FollowTheDisplaysDescriptionAndDescribeTheLabels) {
  PlayerProcess player(AccessibilityDesktop::titled_disc_path());
  const std::vector<Accessible> tree = player.tree_in_mode("stopped");
  const Accessible* display = named(tree, "Track 1, 0 seconds");
  ASSERT_NE(display, nullptr) << player.last_tree();
  EXPECT_EQ(display->description, "Current track and time: First Light, by The Generators");
  EXPECT_EQ(display->text, "Track 1, 0 seconds");
  const Accessible* play_info = named(tree, " Tracks: 2      Total Time: 02:00:30:00");
  ASSERT_NE(play_info, nullptr) << player.last_tree();
  EXPECT_EQ(play_info->description, "Tones, by The Generators");
  const Accessible* track_info = named(tree, " Track Time: 00:30:00");
  ASSERT_NE(track_info, nullptr) << player.last_tree();
  EXPECT_EQ(track_info->description, "First Light, by The Generators");
}

// On a disc without CD-Text, titles from the online service (the local fixture server) reach the
// same descriptions once they arrive, and the display announces its new description.
TEST_F(AccessibleTitlesTest, ThatArriveOnlineDescribeTheDisplayAndTheLabels) {
  // disc_path()'s three tracks of 30 s from 00:02:00, as mkdisc lays them out.
  const std::string id = musicbrainz_disc_id(
      {.first_track = 1, .last_track = 3, .leadout = 6900, .starts = {150, 2400, 4650}});
  online::testing::FixtureServer server;
  server.answer("/ws/2/discid/" + id, {{.body = online::testing::disc_id_answer(
                                            id, {{.id = "8a9f0b2c-0000-4000-8000-000000000001",
                                                  .title = "Tones",
                                                  .artist = "The Generators",
                                                  .tracks = {{"First"}, {"Second"}, {"Third"}}}}),
                                        .delay = std::chrono::milliseconds{500}}});
  const support::TempFolder home("accessibility-online");
  QProcessEnvironment extra;
  extra.insert("CDPLAYER_MUSICBRAINZ_URL", QString::fromStdString(server.base_url()));
  extra.insert("CDPLAYER_COVERART_URL", QString::fromStdString(server.base_url()));
  extra.insert("XDG_CACHE_HOME", QString::fromStdString(home.file("cache")));
  extra.insert("XDG_DATA_HOME", QString::fromStdString(home.file("data")));
  extra.insert("XDG_CONFIG_HOME", QString::fromStdString(home.file("config")));
  PlayerProcess player(AccessibilityDesktop::disc_path(), extra);
  player.tree_in_mode("stopped");
  std::vector<Accessible> tree;
  const Accessible* display = nullptr;
  const bool described = desktop::eventually([&] {
    tree = player.tree_in_mode("stopped");
    display = named(tree, "Track 1, 0 seconds");
    return display != nullptr &&
           display->description == "Current track and time: First, by The Generators";
  });
  ASSERT_TRUE(described) << player.last_tree();
  EXPECT_EQ(display->text, "Track 1, 0 seconds");
  const Accessible* play_info = named(tree, " Tracks: 3      Total Time: 03:00:30:00");
  ASSERT_NE(play_info, nullptr) << player.last_tree();
  EXPECT_EQ(play_info->description, "Tones, by The Generators");
  const Accessible* track_info = named(tree, " Track Time: 00:30:00");
  ASSERT_NE(track_info, nullptr) << player.last_tree();
  EXPECT_EQ(track_info->description, "First, by The Generators");
  EXPECT_EQ(server.requests().size(), 2u);  // the titles, and the cover (none)
}

}  // namespace
}  // namespace ui::testing
