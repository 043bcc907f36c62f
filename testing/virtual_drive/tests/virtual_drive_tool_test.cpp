// The virtual-drive tool: a command under the preload sees the drive, and lines on the tool's
// standard input move its tray.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "testing/support/child_process.h"
#include "testing/virtual_drive/drive_fixture.h"

namespace virtual_drive {
namespace {

// How long the tool may take to print its next line, and to end with its command.
constexpr std::chrono::milliseconds line_timeout_ms{30'000};
constexpr std::chrono::milliseconds end_timeout_ms{60'000};

// The tool with a pipe to its standard input and one from its standard output.
class Tool {
 public:
  explicit Tool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{VIRTUAL_DRIVE_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The tool makes its own testbed: it runs without the preload this binary has.
    support::Environment environment = support::current_environment();
    environment.erase("LD_PRELOAD");
    environment.erase("UMOCKDEV_DIR");
    environment["MCI_CDAUDIO_DEVICE"] = "/dev/sr0";
    environment["MCI_CDAUDIO_OUTPUT"] = "none";
    std::string error;
    // Stopped with SIGTERM, which the tool passes on to its command before it cleans up.
    process_ = support::ChildProcess::spawn(argv,
                                            {.environment = environment,
                                             .input_pipe = true,
                                             .output = support::Output::pipe,
                                             .grace_ms = end_timeout_ms},
                                            error);
    EXPECT_TRUE(process_) << error;
  }

  void say(const std::string& line) {
    if (process_) process_->write(line + "\n");
  }
  // Reads lines until one is `expected`; false at the end of the output.
  bool prints(const std::string& expected) {
    while (const auto line = process_ ? process_->read_line(line_timeout_ms) : std::nullopt)
      if (*line == expected) return true;
    return false;
  }
  int wait() { return process_ ? process_->wait(end_timeout_ms).value_or(-1) : -1; }

 private:
  std::optional<support::ChildProcess> process_;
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
