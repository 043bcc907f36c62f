// The real program's command line. An argument names the drive for that run, over
// MCI_CDAUDIO_DEVICE; which disc the window opened is read in the MCI trace by its number of
// tracks, each disc here having its own. A bad command line ends the program with status 2 before
// Qt starts: those runs are made on the X11 platform with no display, where a Qt application
// would abort on its way to a window.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "app/tests/player_run.h"
#include "testing/desktop/disc.h"
#include "testing/desktop/process.h"
#include "testing/support/case_name.h"
#include "testing/support/child_process.h"
#include "testing/support/temp_folder.h"

namespace {

using app::testing::read_text;

class CommandLineFixture {
 protected:
  // Three discs of 3, 2 and 4 tracks, and a file that is no disc image.
  bool make_files() {
    return folder_.ok() && desktop::make_disc(path("disc.cue"), {"5", "5", "5"}) &&
           desktop::make_disc(path("other.cue"), {"5", "5"}) &&
           desktop::make_disc(path("My Disc #1.cue"), {"5", "5", "5", "5"}) &&
           write_file(path("notes.txt"), "not a disc\n");
  }

  static bool write_file(const QString& file_path, const QByteArray& contents) {
    QFile file(file_path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
  }

  QString folder() const { return QString::fromStdString(folder_.path().string()); }
  QString path(const QString& name) const {
    return QString::fromStdString(folder_.file(name.toStdString()));
  }
  QString trace_path() const { return path("trace.log"); }

  // `arguments` with {dir} standing for the test's folder.
  QStringList expanded(const QStringList& arguments) const {
    QStringList result;
    for (QString argument : arguments) result.append(argument.replace("{dir}", folder()));
    return result;
  }
  // A pattern with {dir} standing for the test's folder.
  QString expanded_pattern(QString pattern) const {
    return pattern.replace("{dir}", QRegularExpression::escape(folder()));
  }

  support::TempFolder folder_{"app-command-line"};
};

// --- Runs that open the window ------------------------------------------------------------------

struct RunCase {
  std::string name;
  QStringList arguments;
  std::optional<QString> configured;  // MCI_CDAUDIO_DEVICE, with {dir}
  bool from_folder = false;           // run in the test's folder, for relative names
  bool platform_in_environment = true;
  // A line the trace must hold: what the device opened shows in it.
  QString trace_line;
};

void PrintTo(const RunCase& run, std::ostream* out) { *out << run.name; }

const QString three_tracks = R"(^status \S+ number of tracks -> 0 "3"$)";

class PlayerRun : public CommandLineFixture, public ::testing::TestWithParam<RunCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(make_files()); }
  // SIGTERM is not waited for: it is not what these tests are about, and a window that shows an
  // error message does not close for it.
  void TearDown() override { player_.reset(); }

  // Its exit status for a failure's message: "none" while it runs, -1 for a signal.
  std::string exit_status() {
    const std::optional<int> status = player_->wait(std::chrono::milliseconds{0});
    return status ? std::to_string(*status) : "none";
  }

  std::optional<support::ChildProcess> player_;
};

TEST_P(PlayerRun, OpensTheNamedDrive) {
  const RunCase& run = GetParam();
  QProcessEnvironment environment = app::testing::player_environment(folder(), trace_path());
  if (run.configured) {
    environment.insert("MCI_CDAUDIO_DEVICE", expanded({*run.configured}).front());
  }
  if (!run.platform_in_environment) {
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
  }
  // env runs the program in the folder it is given, as the same process.
  const QStringList in_folder =
      run.from_folder ? QStringList{"env", "--chdir=" + folder()} : QStringList{};
  std::string error;
  player_ = support::ChildProcess::spawn(
      desktop::child_argv(in_folder + QStringList{CDPLAYER_PATH} + expanded(run.arguments)),
      {.environment = desktop::child_environment(environment),
       .output = support::Output::discarded,
       .grace_ms = std::chrono::milliseconds{0}},
      error);
  ASSERT_TRUE(player_) << error;

  // The first count of tracks, or a failed open, tells which disc the window has; a whole line
  // of it, as the trace may be read while the line is written.
  const QRegularExpression decided(
      R"(^(status \S+ number of tracks -> \d+|open cdaudio .* -> [1-9]\d*) ".*"$)",
      QRegularExpression::MultilineOption);
  const QRegularExpression line(run.trace_line, QRegularExpression::MultilineOption);
  desktop::eventually(
      [&] { return decided.match(read_text(trace_path())).hasMatch() || !player_->running(); },
      desktop::start_timeout_ms);
  EXPECT_TRUE(line.match(read_text(trace_path())).hasMatch())
      << "no line " << run.trace_line.toStdString() << " in the trace:\n"
      << read_text(trace_path()).toStdString() << "exit code " << exit_status();
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, PlayerRun,
    ::testing::ValuesIn(std::vector<RunCase>{
        {"NoneTakesTheConfiguredDrive",
         {},
         "{dir}/other.cue",
         false,
         true,
         R"(^status \S+ number of tracks -> 0 "2"$)"},
        {"ImageOverTheConfiguredDrive",
         {"{dir}/disc.cue"},
         "{dir}/other.cue",
         false,
         true,
         three_tracks},
        {"RelativeName", {"disc.cue"}, std::nullopt, true, true, three_tracks},
        {"RelativeNameWithDot", {"./disc.cue"}, "{dir}/other.cue", true, true, three_tracks},
        {"BinBesideItsCueSheet", {"{dir}/disc.bin"}, std::nullopt, false, true, three_tracks},
        {"AfterTheEndOfOptions", {"--", "{dir}/disc.cue"}, std::nullopt, false, true, three_tracks},
        {"FileUriPercentEncoded",
         {"file://{dir}/My%20Disc%20%231.cue"},
         "{dir}/other.cue",
         false,
         true,
         R"(^status \S+ number of tracks -> 0 "4"$)"},
        {"FileUriOfLocalhost",
         {"file://localhost{dir}/disc.cue"},
         std::nullopt,
         false,
         true,
         three_tracks},
        {"QtPlatformOptionHandedOn",
         {"-platform", "offscreen", "{dir}/disc.cue"},
         std::nullopt,
         false,
         false,
         three_tracks},
        {"QtPlatformOptionWithTwoDashesAndEquals",
         {"--platform=offscreen", "{dir}/disc.cue"},
         std::nullopt,
         false,
         false,
         three_tracks},
        // What a file holds is the device's to judge: the window opens it and reports the failure.
        {"FileThatIsNoImage",
         {"{dir}/notes.txt"},
         "{dir}/other.cue",
         false,
         true,
         R"(^open cdaudio .* -> 296 "")"},
    }),
    support::case_name);

// --- Runs that end at once ----------------------------------------------------------------------

struct EndCase {
  std::string name;
  QStringList arguments;
  int exit_code;
  QString output;  // a pattern for standard output on status 0, else for standard error
};

void PrintTo(const EndCase& end, std::ostream* out) { *out << end.name; }

class EndsAtOnce : public CommandLineFixture, public ::testing::TestWithParam<EndCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(make_files()); }
};

TEST_P(EndsAtOnce, WithItsStatusAndMessageAndNoWindow) {
  const EndCase& end = GetParam();
  QProcessEnvironment environment = app::testing::player_environment(folder(), trace_path());
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  environment.insert("MCI_CDAUDIO_DEVICE", path("other.cue"));
  const desktop::ToolRun run =
      desktop::run_tool(CDPLAYER_PATH, expanded(end.arguments), environment);

  EXPECT_EQ(run.exit_code, end.exit_code) << run.err.toStdString();
  const QString& shown = end.exit_code == 0 ? run.out : run.err;
  const QString& other = end.exit_code == 0 ? run.err : run.out;
  const QRegularExpression pattern(expanded_pattern(end.output),
                                   QRegularExpression::MultilineOption);
  EXPECT_TRUE(pattern.match(shown).hasMatch())
      << "expected " << pattern.pattern().toStdString() << " in:\n"
      << shown.toStdString();
  EXPECT_EQ(other, "");
  if (end.exit_code != 0) {
    EXPECT_TRUE(run.err.endsWith("Try 'cdplayer --help' for more information."))
        << run.err.toStdString();
  }
  EXPECT_FALSE(QFile::exists(trace_path())) << "a device was opened:\n"
                                            << read_text(trace_path()).toStdString();
}

const QString usage_line = R"(^Usage: cdplayer \[OPTION\.\.\.\] \[IMAGE \| DRIVE\]$)";

INSTANTIATE_TEST_SUITE_P(
    Arguments, EndsAtOnce,
    ::testing::ValuesIn(std::vector<EndCase>{
        {"Help", {"--help"}, 0, usage_line},
        {"ShortHelp", {"-h"}, 0, usage_line},
        {"HelpAfterAnImage", {"{dir}/disc.cue", "--help"}, 0, usage_line},
        {"HelpNamesTheEnvironment", {"--help"}, 0, "MCI_CDAUDIO_DEVICE"},
        {"Version",
         {"--version"},
         0,
         "^cdplayer " + QRegularExpression::escape(CDPLAYER_VERSION) + "$"},
        {"TwoImages",
         {"{dir}/disc.cue", "{dir}/other.cue"},
         2,
         "^cdplayer: one drive or image at most, and 2 were given$"},
        {"UnknownOption", {"--shuffle"}, 2, "^cdplayer: unknown option '--shuffle'$"},
        {"UnknownOptionBeforeAnImage",
         {"-x", "{dir}/disc.cue"},
         2,
         "^cdplayer: unknown option '-x'$"},
        {"MissingImage",
         {"{dir}/missing.cue"},
         2,
         "^cdplayer: cannot play '{dir}/missing.cue': No such file or directory$"},
        {"MissingRelativeImage",
         {"missing.cue"},
         2,
         "^cdplayer: cannot play 'missing.cue': No such file or directory$"},
        {"MissingDrive",
         {"/dev/sr-none"},
         2,
         "^cdplayer: cannot play '/dev/sr-none': No such file or directory$"},
        {"Folder",
         {"{dir}"},
         2,
         "^cdplayer: cannot play '{dir}': it is a folder, not a drive or a disc image$"},
        {"EmptyArgument", {""}, 2, "^cdplayer: an empty argument names no drive or image$"},
        {"StandardInputIsNoDrive", {"-"}, 2, "^cdplayer: cannot play '-': No such file"},
        {"HttpUri",
         {"http://example.org/disc.cue"},
         2,
         "only local files are played, and http: addresses name none$"},
        // An audio CD as the desktop mounts it names its drive; there is none here.
        {"AudioCdAddress",
         {"cdda://srnone/"},
         2,
         "^cdplayer: cannot play 'cdda://srnone/': its drive /dev/srnone: No such file"},
        {"AudioCdMountFolder",
         {"/run/user/1000/gvfs/cdda:host=srnone"},
         2,
         "its drive /dev/srnone: No such file or directory$"},
        {"AudioCdAddressOfAnOddName", {"cdda://../etc/"}, 2, "and cdda: addresses name none$"},
        {"FileUriOfAnotherHost",
         {"file://example.org{dir}/disc.cue"},
         2,
         "it names a file on another host \\(example.org\\)$"},
        {"FileUriOfAMissingFile",
         {"file://{dir}/missing%2Ecue"},
         2,
         "missing%2Ecue': No such file or directory$"},
        {"FileUriWithABadEscape",
         {"file://{dir}/disc%2.cue"},
         2,
         "a '%' in it is not followed by two hexadecimal digits$"},
        {"FileUriWithANulByte", {"file://{dir}/disc.cue%00.txt"}, 2, "it holds a NUL byte"},
        {"FileUriWithAQuery",
         {"file://{dir}/disc.cue?track=2"},
         2,
         "a file: URI with a query or a fragment names no file$"},
        {"QtOptionWithoutItsValue",
         {"-platform"},
         2,
         "^cdplayer: option '-platform' needs a value$"},
        {"QtFlagWithAValue", {"-reverse=yes"}, 2, "^cdplayer: option '-reverse' takes no value$"},
    }),
    support::case_name);

}  // namespace
