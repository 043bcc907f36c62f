// mcish as scripts use it: the real binary, its output lines and its exit status, on a disc image.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/disc/writer/cue_bin_writer.h"
#include "testing/support/child_process.h"
#include "testing/support/eventually.h"
#include "testing/support/temp_folder.h"

namespace {

// How long one run of the console may take.
constexpr std::chrono::milliseconds run_timeout_ms{60'000};

// Runs mcish with `arguments` and `input` on standard input.
support::RunResult mcish(const std::vector<std::string>& arguments, const std::string& input = "") {
  std::vector<std::string> argv{MCISH_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Standard error comes back in its own field, so the tests can compare run.output exactly.
  return support::run(argv, {.input = input, .errors_apart = true, .timeout = run_timeout_ms});
}

// Gives each test a three-track disc image of its own and names it in MCI_CDAUDIO_DEVICE, which
// the child process inherits. The environment belongs to the whole test process, so TearDown also
// removes the MCI_TRACE that some tests set.
class Mcish : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    const std::string cue = folder_.file("disc.cue");
    platform::disc::ImageDescription image;
    // Lengths are in frames, 75 a second: 20 s of audio, 10 s of data, 30 s of audio. The data
    // track in the middle is the one the tests ask about, with a type and a length unlike its
    // neighbours'.
    image.tracks = {{20 * 75, platform::disc::TrackKind::audio},
                    {10 * 75, platform::disc::TrackKind::data},
                    {30 * 75, platform::disc::TrackKind::audio}};
    std::string error;
    ASSERT_TRUE(platform::disc::write_cue_bin(cue, image, error)) << error;
    setenv("MCI_CDAUDIO_DEVICE", cue.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("MCI_CDAUDIO_DEVICE");
    unsetenv("MCI_TRACE");
  }
  support::TempFolder folder_{"mcish"};
};

TEST_F(Mcish, PrintsOneLinePerCommandFromItsArguments) {
  const support::RunResult run = mcish({"open cdaudio alias c shareable", "set c time format tmsf",
                                        "status c number of tracks", "status c length track 2",
                                        "status c type track 2", "status c position", "close c"});
  // Seven commands give seven lines, since an empty reply still prints its newline: "set" and
  // "close" are the two blank ones. Track 2 has 750 frames, which is 10 s and reads 00:10:00.
  EXPECT_EQ(run.output, "1\n\n3\n00:10:00\nother\n01:00:00:00\n\n");
  EXPECT_EQ(run.exit_code, 0) << run.errors;
}

TEST_F(Mcish, ReadsStandardInputSkippingCommentsAndEmptyLines) {
  const support::RunResult run =
      mcish({},
            "# a script\nopen cdaudio alias c\n\n   \nstatus c mode\n:sleep 1\n"
            "status c media present\n");
  // Of the seven input lines only three are MCI commands. The comment, the two blank lines and the
  // sleep print nothing at all, unlike a command with an empty reply.
  EXPECT_EQ(run.output, "1\nstopped\ntrue\n");
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.output.find("mci>"), std::string::npos) << "no prompt without a terminal";
}

TEST_F(Mcish, ReportsFailuresWithTheirNumberAndGoesOn) {
  const support::RunResult run =
      mcish({"status nothing mode", "open cdaudio alias c", "frobnicate c", "status c mode"});
  const auto first_line_end = run.output.find('\n');
  ASSERT_NE(first_line_end, std::string::npos);
  // rfind with position 0 is a starts-with test: the first command names an alias that was not
  // opened.
  EXPECT_EQ(run.output.rfind("error 263: ", 0), 0u) << run.output;
  // The 1 between the two errors is the reply of the successful open.
  EXPECT_NE(run.output.find("\n1\nerror 261: "), std::string::npos) << run.output;
  // "stopped\n" has 8 characters; as the last line it shows that commands still run after two
  // failures.
  EXPECT_EQ(run.output.substr(run.output.size() - 8), "stopped\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST_F(Mcish, UsageErrorsExitWithTwo) {
  EXPECT_EQ(mcish({"--frobnicate"}).exit_code, 2);
  const support::RunResult bad_builtin = mcish({":sleep soon", "open cdaudio alias c"});
  EXPECT_EQ(bad_builtin.exit_code, 2);
  // The bad built-in neither prints here nor ends the run: the open after it still answers 1,
  // while the exit status stays 2.
  EXPECT_EQ(bad_builtin.output, "1\n");
  EXPECT_NE(bad_builtin.errors.find(":sleep"), std::string::npos);
  EXPECT_EQ(mcish({"--help"}).exit_code, 0);
}

TEST_F(Mcish, TraceFileGetsOneLinePerCommand) {
  const std::string trace = folder_.file("trace.log");
  setenv("MCI_TRACE", trace.c_str(), 1);
  // The unknown status item fails on purpose, which gives exit status 1 and lets the count below
  // cover a failed command too.
  ASSERT_EQ(mcish({"open cdaudio alias c", "status c mode", "status c bogus"}).exit_code, 1);
  std::FILE* file = std::fopen(trace.c_str(), "r");
  ASSERT_NE(file, nullptr);
  int lines = 0;
  bool saw_mode = false;
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    ++lines;
    const std::string text(line);
    if (text.find("status c mode") != std::string::npos) {
      // A trace line is expected to hold the reply next to the command.
      saw_mode = text.find("stopped") != std::string::npos;
    }
  }
  std::fclose(file);
  // The console's own "close all" at exit is traced too.
  EXPECT_EQ(lines, 4);
  EXPECT_TRUE(saw_mode);
}

// A line with a NUL byte would run only the text before it; it is refused whole.
TEST_F(Mcish, ALineHoldingANulIsNotSent) {
  const std::string trace = folder_.file("trace.log");
  setenv("MCI_TRACE", trace.c_str(), 1);
  // The NUL is added as a std::string of length 1, because inside the literal it would end the
  // text there.
  const support::RunResult run = mcish(
      {}, "open cdaudio alias c\nclose c" + std::string(1, '\0') + " and more\nstatus c mode\n");
  // The last "stopped" shows that c is still open; had the text before the NUL run, the alias
  // would have been closed.
  EXPECT_EQ(run.output, "1\nerror: the line holds a NUL byte; nothing of it was sent\nstopped\n");
  EXPECT_EQ(run.exit_code, 1);
  std::FILE* file = std::fopen(trace.c_str(), "r");
  ASSERT_NE(file, nullptr);
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    EXPECT_NE(std::string(line).rfind("close c ", 0), 0u) << "the cut line ran: " << line;
  }
  std::fclose(file);
}

// Starts mcish with standard output going to `output_file` (and standard error dropped).
std::optional<support::ChildProcess> start_mcish(const std::vector<std::string>& arguments,
                                                 const std::string& output_file) {
  std::vector<std::string> argv{MCISH_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string error;
  auto process = support::ChildProcess::spawn(argv,
                                              {.output = support::Output::file,
                                               .output_file = output_file,
                                               .errors = support::Errors::discarded},
                                              error);
  // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. Callers
  // therefore test the result themselves.
  EXPECT_TRUE(process) << error;
  return process;
}

TEST_F(Mcish, RepliesThatCannotBeWrittenExitWithOne) {
  // Writes to /dev/full fail with ENOSPC, so this run gets its status through output_failed_ even
  // when its commands succeed.
  auto process = start_mcish({"open cdaudio alias c", "status c mode"}, "/dev/full");
  ASSERT_TRUE(process);
  EXPECT_EQ(process->wait(run_timeout_ms), 1);
}

// A file that cannot be opened reads as empty, so the polls below may start before mcish has made
// its trace.
std::string read_text(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return {};
  std::string text;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// Whether `pid` has a SIGINT waiting to be taken (the console's signal thread takes it).
bool interrupt_pending(pid_t pid) {
  const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
  // ShdPnd is a hexadecimal mask of the signals pending for the process as a whole, where kill
  // puts them, with signal n at bit n - 1. SIGINT is 2, so its bit is 0x2. The 7 skips the label
  // itself, and stoull skips the white space after it.
  const auto at = status.find("ShdPnd:");
  // With no status to read, for instance once the process is gone, nothing counts as pending and
  // the wait for the signal ends.
  if (at == std::string::npos) return false;
  const unsigned long long pending = std::stoull(status.substr(at + 7), nullptr, 16);
  return (pending & (1ull << (SIGINT - 1))) != 0;
}

template <typename Predicate>
bool eventually(Predicate predicate) {
  return support::eventually(predicate, std::chrono::seconds(10), support::no_pause);
}

// With the break key turned off, the first Ctrl+C during a wait does nothing for the wait; the
// second ends the console, closing the device first.
TEST_F(Mcish, ASecondCtrlCEndsAWaitWhoseBreakKeyIsOff) {
  const std::string trace = folder_.file("trace.log");
  setenv("MCI_TRACE", trace.c_str(), 1);
  setenv("MCI_CDAUDIO_OUTPUT", "none", 1);
  auto process = start_mcish({"open cdaudio alias c", "break c off", "play c wait"}, "/dev/null");
  // The child got its copy of the environment when it was spawned. This variable is removed here
  // because TearDown does not do it.
  unsetenv("MCI_CDAUDIO_OUTPUT");
  ASSERT_TRUE(process);
  const pid_t pid = process->pid();
  // A Ctrl+C while no command waits ends the console at once, so the presses hold off until the
  // trace shows the break command.
  ASSERT_TRUE(
      eventually([&] { return read_text(trace).find("break c off") != std::string::npos; }));
  for (int press = 0; press < 2; ++press) {
    kill(pid, SIGINT);
    // Ordinary signals do not queue: a second SIGINT sent while the first is pending would merge
    // with it and count as one press. So each press is taken before the next is sent.
    eventually([&] { return !interrupt_pending(pid); });
  }
  const std::optional<int> status = process->wait(std::chrono::seconds(10));
  ASSERT_TRUE(status) << "the console ignored two presses of Ctrl+C";
  // 130 is the value end_on_interrupt passes to _Exit: 128 plus SIGINT's 2.
  EXPECT_EQ(*status, 130);
  const std::string traced = read_text(trace);
  // _Exit skips the "close all" at the end of main, so this line comes from the one sent by the
  // signal thread.
  EXPECT_NE(traced.find("close all -> 0"), std::string::npos) << traced;
}

}  // namespace
