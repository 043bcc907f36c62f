// mcish as scripts use it: the real binary, its output lines and its exit status, on a disc image.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/disc/writer/cue_bin_writer.h"
#include "testing/support/eventually.h"
#include "testing/support/temp_folder.h"

extern char** environ;

namespace {

struct ConsoleRun {
  std::string out;
  std::string err;
  int status = -1;
};

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fd);
  return text;
}

// Runs mcish with `arguments` and `input` on standard input.
ConsoleRun mcish(const std::vector<std::string>& arguments, const std::string& input = "") {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<char*> argv{const_cast<char*>(MCISH_PATH)};
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, MCISH_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  ConsoleRun run;
  if (spawned != 0) return run;
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) return run;
  close(in[1]);
  run.out = read_all(out[0]);
  run.err = read_all(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class Mcish : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    const std::string cue = folder_.file("disc.cue");
    platform::disc::ImageDescription image;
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
  const ConsoleRun run = mcish({"open cdaudio alias c shareable", "set c time format tmsf",
                                "status c number of tracks", "status c length track 2",
                                "status c type track 2", "status c position", "close c"});
  EXPECT_EQ(run.out, "1\n\n3\n00:10:00\nother\n01:00:00:00\n\n");
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(Mcish, ReadsStandardInputSkippingCommentsAndEmptyLines) {
  const ConsoleRun run = mcish({},
                               "# a script\nopen cdaudio alias c\n\n   \nstatus c mode\n:sleep 1\n"
                               "status c media present\n");
  EXPECT_EQ(run.out, "1\nstopped\ntrue\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("mci>"), std::string::npos) << "no prompt without a terminal";
}

TEST_F(Mcish, ReportsFailuresWithTheirNumberAndGoesOn) {
  const ConsoleRun run =
      mcish({"status nothing mode", "open cdaudio alias c", "frobnicate c", "status c mode"});
  const auto first_line_end = run.out.find('\n');
  ASSERT_NE(first_line_end, std::string::npos);
  EXPECT_EQ(run.out.rfind("error 263: ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\n1\nerror 261: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - 8), "stopped\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(Mcish, UsageErrorsExitWithTwo) {
  EXPECT_EQ(mcish({"--frobnicate"}).status, 2);
  const ConsoleRun bad_builtin = mcish({":sleep soon", "open cdaudio alias c"});
  EXPECT_EQ(bad_builtin.status, 2);
  EXPECT_EQ(bad_builtin.out, "1\n");
  EXPECT_NE(bad_builtin.err.find(":sleep"), std::string::npos);
  EXPECT_EQ(mcish({"--help"}).status, 0);
}

TEST_F(Mcish, TraceFileGetsOneLinePerCommand) {
  const std::string trace = folder_.file("trace.log");
  setenv("MCI_TRACE", trace.c_str(), 1);
  ASSERT_EQ(mcish({"open cdaudio alias c", "status c mode", "status c bogus"}).status, 1);
  std::FILE* file = std::fopen(trace.c_str(), "r");
  ASSERT_NE(file, nullptr);
  int lines = 0;
  bool saw_mode = false;
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    ++lines;
    const std::string text(line);
    if (text.find("status c mode") != std::string::npos) {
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
  const ConsoleRun run = mcish(
      {}, "open cdaudio alias c\nclose c" + std::string(1, '\0') + " and more\nstatus c mode\n");
  EXPECT_EQ(run.out, "1\nerror: the line holds a NUL byte; nothing of it was sent\nstopped\n");
  EXPECT_EQ(run.status, 1);
  std::FILE* file = std::fopen(trace.c_str(), "r");
  ASSERT_NE(file, nullptr);
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    EXPECT_NE(std::string(line).rfind("close c ", 0), 0u) << "the cut line ran: " << line;
  }
  std::fclose(file);
}

// Spawns mcish with standard output on `out` (and the rest on /dev/null); its pid.
pid_t spawn_mcish(const std::vector<std::string>& arguments, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(MCISH_PATH)};
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, MCISH_PATH, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int exit_status_of(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Mcish, RepliesThatCannotBeWrittenExitWithOne) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const pid_t pid = spawn_mcish({"open cdaudio alias c", "status c mode"}, full);
  close(full);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(exit_status_of(pid), 1);
}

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
  const auto at = status.find("ShdPnd:");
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
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = spawn_mcish({"open cdaudio alias c", "break c off", "play c wait"}, null);
  close(null);
  unsetenv("MCI_CDAUDIO_OUTPUT");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(
      eventually([&] { return read_text(trace).find("break c off") != std::string::npos; }));
  for (int press = 0; press < 2; ++press) {
    kill(pid, SIGINT);
    eventually([&] { return !interrupt_pending(pid); });
  }
  int status = 0;
  const bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the console ignored two presses of Ctrl+C";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << "status " << status;
  const std::string traced = read_text(trace);
  EXPECT_NE(traced.find("close all -> 0"), std::string::npos) << traced;
}

}  // namespace
