// Child processes as the suites start them: what the child is given, what comes back, and that
// every way of ending one leaves nothing behind.
#include "testing/support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/support/case_name.h"
#include "testing/support/eventually.h"
#include "testing/support/temp_folder.h"

namespace support {
namespace {

using std::chrono::milliseconds;

// The bound for waits that are expected to succeed. They return as soon as the event comes, so its
// length costs time only when a test fails.
constexpr milliseconds end_timeout_ms{30'000};

// The pid a shell printed as the first line of `output`.
pid_t printed_pid(const std::string& output) {
  // For "12\ndone\n" this gives 12. Without a newline the whole text is converted, and text that
  // does not start with a number makes stoi throw, which fails the test.
  return std::stoi(output.substr(0, output.find('\n')));
}

// Whether `pid` has ended: it is gone, or dead and not yet reaped.
bool ended(pid_t pid) {
  // When the process is gone the file does not open, the text stays empty and rfind finds nothing,
  // which counts as ended.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The state letter follows the command name, which stands in parentheses and may hold
  // parentheses itself, hence the search from the back. In "123 (sleep) Z 1" the match is at 10
  // and the letter at 12.
  const std::size_t name_end = stat.rfind(") ");
  return name_end == std::string::npos || stat[name_end + 2] == 'Z' || stat[name_end + 2] == 'X';
}

// The processes asked about are children of a child, so the test cannot wait for them itself and
// polls /proc instead.
bool gone(pid_t pid) {
  return eventually([&] { return ended(pid); }, end_timeout_ms);
}

TEST(Run, ExactEnvironmentHoldsNothingOfTheCallers) {
  setenv("CHILD_PROCESS_TEST", "inherited", 1);
  const RunResult run =
      support::run({"/usr/bin/env"}, {.environment = Environment{{"ONLY", "this"}}});
  // The variable is removed before the checks, so later tests in this program do not see it
  // whatever the outcome.
  unsetenv("CHILD_PROCESS_TEST");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "ONLY=this\n");
}

TEST(Run, InheritsTheCallersEnvironmentAsItIsAtTheStart) {
  setenv("CHILD_PROCESS_TEST", "inherited", 1);
  const RunResult run = support::run({"sh", "-c", "echo \"$CHILD_PROCESS_TEST\""});
  unsetenv("CHILD_PROCESS_TEST");
  EXPECT_EQ(run.output, "inherited\n");
  // Taken after unsetenv, so the "changed" printed below can only come from the map handed to the
  // child.
  Environment changed = current_environment();
  changed["CHILD_PROCESS_TEST"] = "changed";
  EXPECT_EQ(
      support::run({"sh", "-c", "echo \"$CHILD_PROCESS_TEST\""}, {.environment = changed}).output,
      "changed\n");
}

struct EndCase {
  const char* name;
  const char* script;
  int exit_code;
};

class RunEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEnds, WithTheStatusItExitedWith) {
  // The output is shown on failure because the reason a program did not start or finish is added
  // there.
  const RunResult run = support::run({"sh", "-c", GetParam().script});
  EXPECT_EQ(run.exit_code, GetParam().exit_code) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Statuses, RunEnds,
                         ::testing::ValuesIn(std::vector<EndCase>{
                             {"Success", "exit 0", 0},
                             {"Failure", "exit 3", 3},
                             {"HighStatus", "exit 130", 130},
                             // Not 128 + the signal, which an exit status can be too.
                             {"EndedByASignal", "kill -INT $$", -1},
                         }),
                         case_name);

TEST(Run, KeepsStandardErrorApartOrWithTheOutput) {
  const std::vector<std::string> argv = {"sh", "-c", "echo out; echo err >&2; echo more"};
  const RunResult apart = support::run(argv, {.errors_apart = true});
  EXPECT_EQ(apart.output, "out\nmore\n");
  EXPECT_EQ(apart.errors, "err\n");
  const RunResult together = support::run(argv);
  // The exact order can be expected only because both streams go to one place; read from two
  // pipes, as above, their order relative to each other is lost.
  EXPECT_EQ(together.output, "out\nerr\nmore\n");
  EXPECT_EQ(together.errors, "");
}

TEST(Run, GivesTheInputAndThenItsEnd) {
  // The length is given because a string built from the bare literal would stop at the zero byte.
  // The five bytes are a, newline, b, zero and c.
  const RunResult run = support::run({"cat"}, {.input = std::string("a\nb\0c", 5)});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string("a\nb\0c", 5));
  // cat ends only at the end of its input, so this also shows that the child does not wait on the
  // test program's own input.
  EXPECT_EQ(support::run({"cat"}).output, "") << "standard input is empty without input";
}

TEST(Run, SaysWhyAProgramCannotStart) {
  const RunResult missing = support::run({"no-such-program-for-this-test"});
  EXPECT_EQ(missing.exit_code, -1);
  EXPECT_EQ(missing.output, "no-such-program-for-this-test is not installed");
  TempFolder folder("child-process");
  ASSERT_TRUE(folder.ok());
  const std::string text = folder.file("text");
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // run. A file made this way has no execute permission, which gives the error expected below.
  std::ofstream(text) << "not a program\n";
  const RunResult not_executable = support::run({text}, {.errors_apart = true});
  EXPECT_EQ(not_executable.exit_code, -1);
  EXPECT_EQ(not_executable.errors, "cannot run " + text + ": Permission denied");
  std::string error;
  EXPECT_FALSE(ChildProcess::spawn({}, {}, error));
  EXPECT_EQ(error, "no program to start");
}

// After the timeout the whole group goes, the processes the program started too.
TEST(Run, StopsWhatDoesNotFinishWithEverythingItStarted) {
  // The shell prints the pid of its background sleep first, then waits for it, so both are still
  // running when the 500 ms are over.
  const RunResult run =
      support::run({"sh", "-c", "sleep 60 & echo $!; wait"}, {.timeout = milliseconds{500}});
  EXPECT_EQ(run.exit_code, -1);
  EXPECT_NE(run.output.find("sh did not finish within 500 ms"), std::string::npos) << run.output;
  EXPECT_TRUE(gone(printed_pid(run.output)));
}

// A process the program leaves behind may hold its output open; the run ends with the program.
TEST(Run, EndsWithTheProgramNotWithWhatItLeftRunning) {
  // The shell exits at once while sleep still holds the output pipe. Since sleep lasts 60 s and
  // the timeout is 30 s, a run that waited for the pipe to close would time out with -1 instead of
  // 0.
  const RunResult run =
      support::run({"sh", "-c", "sleep 60 & echo $!; echo done"}, {.timeout = end_timeout_ms});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("\ndone\n"), std::string::npos) << run.output;
  ::kill(printed_pid(run.output), SIGKILL);
}

TEST(ChildProcess, AnswersLineByLineUntilItsInputEnds) {
  std::string error;
  auto process =
      ChildProcess::spawn({"sh", "-c", "while read -r line; do echo \"got $line\"; done"},
                          {.input_pipe = true, .output = Output::pipe}, error);
  ASSERT_TRUE(process) << error;
  // Both lines go out in one write, so their answers may arrive together; read_line still has to
  // hand them back one at a time.
  ASSERT_TRUE(process->write("one\ntwo\n"));
  EXPECT_EQ(process->read_line(end_timeout_ms), "got one");
  EXPECT_EQ(process->read_line(end_timeout_ms), "got two");
  // An empty result means either a timeout or the end of the output, so running() is asked next to
  // tell the two apart.
  EXPECT_EQ(process->read_line(milliseconds{50}), std::nullopt) << "a line that was never written";
  EXPECT_TRUE(process->running());
  // The end of the input ends the shell's loop, then the shell, and with it the output. Its status
  // is that of the last echo, 0.
  process->close_input();
  EXPECT_EQ(process->read_line(end_timeout_ms), std::nullopt);
  EXPECT_EQ(process->wait(end_timeout_ms), 0);
  EXPECT_FALSE(process->running());
  EXPECT_EQ(process->pid(), -1);
}

TEST(ChildProcess, GivesTheLastLineWithoutItsNewline) {
  std::string error;
  // The doubled backslash hands printf a backslash and an n, which printf itself turns into the
  // newline.
  auto process = ChildProcess::spawn({"printf", "first\\nlast"}, {.output = Output::pipe}, error);
  ASSERT_TRUE(process) << error;
  EXPECT_EQ(process->read_line(end_timeout_ms), "first");
  EXPECT_EQ(process->read_line(end_timeout_ms), "last");
  EXPECT_EQ(process->read_line(end_timeout_ms), std::nullopt);
}

// Without care the broken pipe's signal would end the test program.
TEST(ChildProcess, WritingToOneThatHasEndedFailsQuietly) {
  std::string error;
  auto process = ChildProcess::spawn({"true"}, {.input_pipe = true}, error);
  ASSERT_TRUE(process) << error;
  // Waiting first makes sure the reading end of the pipe is closed. A write to a child that is
  // still alive could succeed, as the pipe would simply hold the text.
  EXPECT_EQ(process->wait(end_timeout_ms), 0);
  EXPECT_FALSE(process->write("anyone there?\n"));
}

TEST(ChildProcess, WritesItsOutputAndErrorsToAFile) {
  TempFolder folder("child-process");
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.file("log");
  // Old content that must not show up in the comparison below: the file is emptied at the start,
  // not appended to.
  std::ofstream(path) << "what was there before\n";
  std::string error;
  auto process = ChildProcess::spawn(
      {"sh", "-c", "echo out; echo err >&2"},
      {.output = Output::file, .output_file = path, .errors = Errors::with_output}, error);
  ASSERT_TRUE(process) << error;
  EXPECT_EQ(process->wait(end_timeout_ms), 0);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "out\nerr\n");
  // The folders leading to this path do not exist, so the file cannot be created and nothing is
  // started.
  EXPECT_FALSE(ChildProcess::spawn(
      {"true"}, {.output = Output::file, .output_file = folder.file("no/such/folder")}, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

// One that ignores SIGTERM is killed after the grace period; its group goes with it.
TEST(ChildProcess, TerminateKillsTheGroupThatLingers) {
  std::string error;
  // An ignored signal stays ignored in the programs a shell starts, so sleep does not react to
  // SIGTERM either. The pid and "ready" are printed after the trap is set; once they are read,
  // terminate() cannot arrive too early.
  auto process =
      ChildProcess::spawn({"sh", "-c", "trap '' TERM; sleep 60 & echo $!; echo ready; wait; wait"},
                          {.output = Output::pipe, .own_group = true}, error);
  ASSERT_TRUE(process) << error;
  const std::optional<std::string> helper = process->read_line(end_timeout_ms);
  ASSERT_TRUE(helper);
  ASSERT_EQ(process->read_line(end_timeout_ms), "ready");
  process->terminate(milliseconds{100});
  EXPECT_FALSE(process->running());
  // The child is already reaped, so a zero timeout is enough: wait() returns the outcome kept from
  // terminate().
  EXPECT_EQ(process->wait(milliseconds{0}), -1);
  EXPECT_EQ(process->end_signal(), SIGKILL) << "it ignored SIGTERM";
  EXPECT_TRUE(gone(printed_pid(*helper)));
}

TEST(ChildProcess, CrashKillsAtOnce) {
  std::string error;
  // On SIGTERM this shell would exit with 0, so the -1 below shows that SIGKILL came first. It
  // loops on a builtin rather than on sleep, so there is no second process to outlive it without a
  // group.
  auto process =
      ChildProcess::spawn({"sh", "-c", "trap 'exit 0' TERM; echo ready; while :; do :; done"},
                          {.output = Output::pipe}, error);
  ASSERT_TRUE(process) << error;
  ASSERT_EQ(process->read_line(end_timeout_ms), "ready");
  process->crash();
  EXPECT_EQ(process->wait(milliseconds{0}), -1) << "it ended by its own TERM handler";
}

// What the benchmarks read of a program they measure: where its output went, how it ended and
// what it used.
TEST(ChildProcess, TellsHowItEndedAndWhatItUsed) {
  std::string error;
  // The capture starts before the child does, because the child takes over standard error as it is
  // at its start.
  testing::internal::CaptureStderr();
  // The counting loop is there to use up enough processor time for the check on ru_utime to find
  // more than zero.
  auto process = ChildProcess::spawn(
      {"sh", "-c", "i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done; echo counted; exit 3"},
      {.output = Output::to_errors}, error);
  // The assertion on the start waits until the capture has been closed, since returning early
  // would leave standard error redirected for later tests.
  const std::optional<int> status = process ? process->wait(end_timeout_ms) : std::nullopt;
  const std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(process) << error;
  EXPECT_EQ(status, 3);
  EXPECT_EQ(process->end_signal(), 0);
  EXPECT_EQ(errors, "counted\n");
  const rusage& used = process->usage();
  EXPECT_GT(used.ru_utime.tv_sec * 1'000'000 + used.ru_utime.tv_usec, 0);
  EXPECT_GT(used.ru_maxrss, 0);

  auto stopped = ChildProcess::spawn({"sleep", "60"}, {}, error);
  ASSERT_TRUE(stopped) << error;
  // The long grace period leaves SIGTERM as the only signal sleep gets; a short one could end in
  // SIGKILL on a busy machine.
  stopped->terminate(end_timeout_ms);
  EXPECT_EQ(stopped->end_signal(), SIGTERM);
}

// A child left running when its starting thread ends dies with it, as when a test that started it
// is killed for taking too long.
TEST(ChildProcess, DiesWithTheThreadThatStartedIt) {
  std::optional<ChildProcess> process;
  std::string error;
  // The join ends the starting thread before anything is checked, and makes its writes to both
  // variables visible here. As sleep would run for 60 s, a -1 within 30 s can only mean that a
  // signal ended it.
  std::thread([&] { process = ChildProcess::spawn({"sleep", "60"}, {}, error); }).join();
  ASSERT_TRUE(process) << error;
  EXPECT_EQ(process->wait(end_timeout_ms), -1);
}

}  // namespace
}  // namespace support
