/*
 * Checks when a player opens, stops and closes its device, by comparing the commands that reach a
 * recording services object with exact lists. Tests that need an open player start from a
 * PlayerFixture, whose commands() leaves out the open; they queue replies first, then call or
 * release the player. Queued replies and failures are used up one per command, in order, so in the
 * destruction tests the first one answers the mode query. The notification tests also open and
 * close window handles in the services object.
 */
#include <string>
#include <vector>

#include "testing/support/case_name.h"

#include "cdaudio/tests/player_fixture.h"

namespace cdaudio {
namespace {

using Commands = std::vector<std::string>;

TEST(MciCDPlayerLifetime, OpensUnderItsOwnAlias) {
  auto services = std::make_shared<mci::testing::RecordingMciServices>();
  auto first = MciCDPlayer::Create(services);
  auto second = MciCDPlayer::Create(services);
  const std::string first_alias = alias_of(first.get());
  const std::string second_alias = alias_of(second.get());
  EXPECT_NE(first_alias, second_alias);
  EXPECT_EQ(services->sent_commands(),
            (Commands{"open cdaudio alias " + first_alias + " shareable",
                      "open cdaudio alias " + second_alias + " shareable"}));
}

TEST(MciCDPlayerLifetime, FailedOpenLeavesNoInstanceAndClosesNothing) {
  auto services = std::make_shared<mci::testing::RecordingMciServices>();
  // Queued before Create, because the open is sent during construction. The raised number is the
  // device code plus 10000, here 291 to 10291.
  services->fail(291);
  services->error_text(291, "The device is in use by another program.");
  try {
    MciCDPlayer::Create(services);
    ADD_FAILURE() << "no error";
  } catch (const mci::RaisedError& error) {
    EXPECT_EQ(error.number(), 10291);
    EXPECT_EQ(error.source(), "MCIDevice.SendCommand");
    EXPECT_EQ(error.description(), "The device is in use by another program.");
  }
  // A single command shows that the failed open is followed by no close.
  ASSERT_EQ(services->sent_commands().size(), 1u);
  EXPECT_EQ(services->sent_commands()[0].rfind("open cdaudio alias CDPlayer_", 0), 0u);
}

struct DestructionCase {
  std::string name;
  std::string mode;
  Commands commands;
};

// Only the exact replies "open" and "stopped" skip the stop. The comparison is case-sensitive, so
// "Stopped" and an empty mode count as still running and get a stop before the close.
std::vector<DestructionCase> destruction_cases() {
  return {
      {"open", "open", {"status <ID> mode", "close <ID>"}},
      {"stopped", "stopped", {"status <ID> mode", "close <ID>"}},
      {"playing", "playing", {"status <ID> mode", "stop <ID>", "close <ID>"}},
      {"seeking", "seeking", {"status <ID> mode", "stop <ID>", "close <ID>"}},
      {"stopped_other_case", "Stopped", {"status <ID> mode", "stop <ID>", "close <ID>"}},
      {"empty_mode", "", {"status <ID> mode", "stop <ID>", "close <ID>"}},
  };
}

class DestructionTest : public ::testing::TestWithParam<DestructionCase> {};

TEST_P(DestructionTest, LastReleaseStopsIfNeededAndCloses) {
  PlayerFixture f;
  auto second_holder = f.player;
  f.services->reply(GetParam().mode);
  // Dropping one of two holders must send nothing, not even the mode query.
  f.player.reset();
  EXPECT_TRUE(f.commands().empty()) << "a holder is left";
  second_holder.reset();
  EXPECT_EQ(f.commands(), GetParam().commands);
}

INSTANTIATE_TEST_SUITE_P(Modes, DestructionTest, ::testing::ValuesIn(destruction_cases()),
                         support::case_name);

TEST(MciCDPlayerLifetime, FailureDuringDestructionEndsItQuietly) {
  PlayerFixture f;
  f.services->error_text(263, "Not open.");
  f.services->reply("playing");
  f.services->fail(263);  // the stop
  EXPECT_NO_THROW(f.player.reset());
  // The list ends with the failed stop: the error is swallowed and no close follows.
  EXPECT_EQ(f.commands(), (Commands{"status <ID> mode", "stop <ID>"}));
}

TEST(MciCDPlayerLifetime, WaitFlagReachesTheCommandsOfDestruction) {
  PlayerFixture f;
  // Setting the flag sends nothing by itself; it adds "wait" to the later commands, the
  // destructor's included.
  f.player->Wait(true);
  EXPECT_TRUE(f.player->Wait());
  f.services->reply("playing");
  f.player.reset();
  EXPECT_EQ(f.commands(), (Commands{"status <ID> mode wait", "stop <ID> wait", "close <ID> wait"}));
}

struct NotifyOnReleaseCase {
  std::string name;
  bool window_still_open;
  std::string mode;
  Commands commands;
};

class NotifyOnReleaseTest : public ::testing::TestWithParam<NotifyOnReleaseCase> {};

// A notification window that has gone must not keep the device open (and playing) for good.
TEST_P(NotifyOnReleaseTest, DestructionStopsAndClosesWhetherOrNotTheWindowLives) {
  const NotifyOnReleaseCase& row = GetParam();
  PlayerFixture f;
  f.services->open_window(500);
  f.player->hWndNotifyTo(500);
  // With the window gone, the commands of destruction go out without "notify" instead of being
  // refused.
  if (!row.window_still_open) f.services->close_window(500);
  f.services->reply(row.mode);
  EXPECT_NO_THROW(f.player.reset());
  EXPECT_EQ(f.commands(), row.commands);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, NotifyOnReleaseTest,
    ::testing::ValuesIn(std::vector<NotifyOnReleaseCase>{
        {"open_window_playing",
         true,
         "playing",
         {"status <ID> mode notify", "stop <ID> notify", "close <ID> notify"}},
        {"open_window_stopped", true, "stopped", {"status <ID> mode notify", "close <ID> notify"}},
        {"closed_window_playing",
         false,
         "playing",
         {"status <ID> mode", "stop <ID>", "close <ID>"}},
        {"closed_window_stopped", false, "stopped", {"status <ID> mode", "close <ID>"}},
    }),
    support::case_name);

TEST(MciCDPlayerLifetime, AWindowClosedWhileAliveStillRefusesCommandsBeforeDestruction) {
  PlayerFixture f;
  f.services->open_window(500);
  f.player->hWndNotifyTo(500);
  f.services->close_window(500);
  // The refusal comes before anything is sent, and the stored handle stays 500.
  EXPECT_THROW(f.player->GotoStart(), mci::RaisedError);
  EXPECT_EQ(f.player->hWndNotifyTo(), 500);
  EXPECT_TRUE(f.commands().empty());
}

TEST(MciCDPlayerLifetime, NotifyWindowIsTheChannels) {
  PlayerFixture f;
  f.services->open_window(500);
  f.player->hWndNotifyTo(500);
  EXPECT_EQ(f.player->hWndNotifyTo(), 500);
  try {
    // 501 was never opened, so the write is refused and the earlier handle stays in force.
    f.player->hWndNotifyTo(501);
    ADD_FAILURE() << "no error";
  } catch (const mci::RaisedError& error) {
    EXPECT_EQ(error.number(), 380);
    EXPECT_EQ(error.description(), "Invalid Window Handle");
  }
  EXPECT_EQ(f.player->hWndNotifyTo(), 500);
  f.player->GotoEnd();
  f.services->close_window(500);
  // Zero turns notification off, so the next seek goes out without "notify" although window 500
  // has closed.
  f.player->hWndNotifyTo(0);
  f.player->GotoStart();
  EXPECT_EQ(f.commands(), (Commands{"seek <ID> to end notify", "seek <ID> to start"}));
}

}  // namespace
}  // namespace cdaudio
