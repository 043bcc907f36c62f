// The virtual-drive tool: a command under the preload sees the drive, and lines on the tool's
// standard input move its tray.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/virtual_drive/drive_fixture.h"

extern char** environ;

namespace virtual_drive {
namespace {

// The tool with a pipe to its standard input and one from its standard output.
class Tool {
 public:
  explicit Tool(const std::vector<std::string>& arguments) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(VIRTUAL_DRIVE_PATH)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The tool makes its own testbed: it runs without the preload this binary has.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (text.rfind("LD_PRELOAD=", 0) != 0 && text.rfind("UMOCKDEV_DIR=", 0) != 0)
        environment.push_back(text);
    }
    environment.push_back("MCI_CDAUDIO_DEVICE=/dev/sr0");
    environment.push_back("MCI_CDAUDIO_OUTPUT=none");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, VIRTUAL_DRIVE_PATH, &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = fdopen(out[0], "r");
  }
  ~Tool() {
    if (to_ >= 0) close(to_);
    // The tool passes this on to its command and then cleans up after it.
    if (pid_ > 0) kill(pid_, SIGTERM);
    wait();
    if (from_ != nullptr) fclose(from_);
  }

  void say(const std::string& line) {
    const std::string text = line + "\n";
    if (write(to_, text.data(), text.size()) < 0) return;
  }
  // Reads lines until one is `expected`; false at the end of the output.
  bool prints(const std::string& expected) {
    char line[256];
    while (from_ != nullptr && fgets(line, sizeof line, from_) != nullptr)
      if (std::string(line) == expected + "\n") return true;
    return false;
  }
  int wait() {
    if (pid_ > 0) {
      waitpid(pid_, &status_, 0);
      pid_ = -1;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

class VirtualDriveTool : public DriveFixture {};

TEST_F(VirtualDriveTool, StandardInputMovesTheTrayTheCommandSees) {
  const std::string first = write_disc("first", {{300, platform::disc::TrackKind::audio}});
  const std::string second = write_disc(
      "second", {{300, platform::disc::TrackKind::audio}, {300, platform::disc::TrackKind::audio}});
  std::vector<std::string> arguments{first, "--", MCISH_PATH, "open cdaudio alias cd"};
  // The console asks again and again; the test answers by moving the tray.
  for (int i = 0; i < 400; ++i) {
    arguments.push_back("status cd mode");
    arguments.push_back("status cd number of tracks");
    arguments.push_back(":sleep 25");
  }
  Tool tool(arguments);
  ASSERT_TRUE(tool.prints("stopped"));
  tool.say("open");
  EXPECT_TRUE(tool.prints("open"));
  tool.say("insert " + second);
  tool.say("close");
  EXPECT_TRUE(tool.prints("2"));
  tool.say("remove");
  EXPECT_TRUE(tool.prints("not ready"));
  tool.say("insert " + first);
  EXPECT_TRUE(tool.prints("1"));
}

TEST_F(VirtualDriveTool, GivesTheCommandsExitStatus) {
  const std::string disc = write_disc("disc", {{300, platform::disc::TrackKind::audio}});
  Tool fails({disc, "--", MCISH_PATH, "status cd mode"});
  EXPECT_EQ(fails.wait(), 1);
  Tool works({"--empty", "--", MCISH_PATH, "open cdaudio alias cd", "status cd mode"});
  EXPECT_TRUE(works.prints("not ready"));
  EXPECT_EQ(works.wait(), 0);
}

TEST_F(VirtualDriveTool, RefusesWhatItCannotUse) {
  Tool no_command({file("none.cue")});
  EXPECT_EQ(no_command.wait(), 2);
  Tool missing_disc({file("none.cue"), "--", "true"});
  EXPECT_EQ(missing_disc.wait(), 1);
}

}  // namespace
}  // namespace virtual_drive
