// Faults between the real runtime and the real cdaudio driver on an in-memory disc.

#include "platform/mci/faults/fault_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/testing/test_clock.h"
#include "platform/disc/testing/memory_disc.h"
#include "platform/mci/mci.h"
#include "platform/mci/testing/memory_drive.h"

namespace platform::mci::faults {
namespace {

using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::StartsWith;

// Sends command strings through mciSendStringA to an in-memory drive with two tracks of 750
// frames, so faults are seen the way a program using MCI sees them.
class FaultPlanTest : public ::testing::Test {
 protected:
  // The reply, or "error N".
  static std::string send(const std::string& command) {
    char reply[128] = "";
    const MCIERROR error = mciSendStringA(command.c_str(), reply, sizeof reply, 0);
    return error == 0 ? std::string(reply) : "error " + std::to_string(error);
  }

  // Must stay the first member: the references below are bound to what its accessors return, and
  // members are initialized in the order of their declaration.
  mci::testing::MemoryDrive drive{disc::MemoryDiscDescription{}.audio(750).audio(750),
                                  std::make_shared<FaultPlan>()};
  const std::shared_ptr<audio::TestClock>& clock = drive.clock();
  const std::shared_ptr<disc::MemoryDisc>& disc = drive.disc();
  const std::shared_ptr<FaultPlan>& plan = drive.faults();
};

TEST_F(FaultPlanTest, FailsFromTheNthMatchingCallUntilCleared) {
  ASSERT_THAT(send("open cdaudio alias cd"), Not(StartsWith("error")));
  // Position queries 1 and 2 pass, and 3 and 4 are refused. The mode query has a description that
  // does not begin with this text.
  plan->add(Fault::refuse("status item=position", 263).from(3));
  std::vector<std::string> got;
  for (int i = 0; i < 4; ++i) got.push_back(send("status cd position"));
  // Other commands are not counted and not hit.
  EXPECT_EQ(send("status cd mode"), "stopped");
  EXPECT_THAT(got, ElementsAre("00:02:00", "00:02:00", "error 263", "error 263"));
  plan->clear();
  EXPECT_EQ(send("status cd position"), "00:02:00");
  // Clearing takes the rules away but keeps the total, here the two refusals.
  EXPECT_EQ(plan->hits(), 2);
}

TEST_F(FaultPlanTest, AFaultForSoManyCallsLetsTheNextOnesThrough) {
  ASSERT_THAT(send("open cdaudio alias cd"), Not(StartsWith("error")));
  plan->add(Fault::refuse("status item=mode", 276).only(1));
  EXPECT_EQ(send("status cd mode"), "error 276");
  // The rule has used its one call, so it no longer applies although it is still in the plan.
  EXPECT_EQ(send("status cd mode"), "stopped");
}

TEST_F(FaultPlanTest, TheFaultAddedLastWins) {
  ASSERT_THAT(send("open cdaudio alias cd"), Not(StartsWith("error")));
  plan->add(Fault::answer("status item=mode", "seeking"));
  // Both rules match the first query and the later one wins. By the second query its single call
  // is spent, so the older rule answers.
  plan->add(Fault::refuse("status item=mode", 263).only(1));
  EXPECT_EQ(send("status cd mode"), "error 263");
  EXPECT_EQ(send("status cd mode"), "seeking");
}

TEST_F(FaultPlanTest, ARefusedCommandNeverReachesTheDevice) {
  ASSERT_THAT(send("open cdaudio alias cd"), Not(StartsWith("error")));
  plan->add(Fault::refuse("seek", 263));
  EXPECT_EQ(send("seek cd to 00:04:00"), "error 263");
  // Still the start of the disc; a seek passed on to the driver would have moved the position to
  // 00:04:00.
  EXPECT_EQ(send("status cd position"), "00:02:00");
}

TEST_F(FaultPlanTest, AStrangeReplyStandsInForTheDriversAfterTheCommandRan) {
  ASSERT_THAT(send("open cdaudio alias cd"), Not(StartsWith("error")));
  // Unlike a refusal, an answer rule lets the driver run first and then swaps the text of a
  // successful reply.
  plan->add(Fault::answer("set format=milliseconds", "what?"));
  plan->add(Fault::answer("status item=mode", "seeking"));
  EXPECT_EQ(send("set cd time format milliseconds"), "what?");
  EXPECT_EQ(send("status cd mode"), "seeking");
  // The format was set all the same.
  EXPECT_EQ(send("status cd time format"), "milliseconds");
}

TEST_F(FaultPlanTest, OpensCanFailAndEveryCommandIsSeenInOrder) {
  std::vector<std::string> seen;
  plan->on_command([&seen](const std::string& description) { seen.push_back(description); });
  // Refuses the first open alone. The observer still gets to see it, so two opens appear in the
  // list below.
  plan->add(Fault::refuse("open", 291).only(1));
  EXPECT_EQ(send("open cdaudio alias cd"), "error 291");
  EXPECT_THAT(send("open cdaudio alias cd"), Not(StartsWith("error")));
  EXPECT_EQ(send("status cd number of tracks"), "2");
  EXPECT_EQ(send("set cd door open"), "");
  // The opens pass no element, so their description is the bare word. The other two entries show
  // the command strings as the driver commands they were turned into.
  EXPECT_THAT(seen, ElementsAre("open", "open", "status item=number_of_tracks", "set door=open"));
}

}  // namespace
}  // namespace platform::mci::faults
