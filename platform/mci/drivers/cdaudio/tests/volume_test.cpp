// The gain of setaudio's "volume to": checked, answered by "status volume", and the drive's for
// as long as it is open in the process. What it does to the samples is in sound_test.cpp.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/tests/driver_fixture.h"
#include "testing/support/case_name.h"

namespace platform::mci::cdaudio::testing {
namespace {

struct VolumeCase {
  std::string name;
  int32_t factor;
  MCIERROR error;      // 0: taken
  std::string status;  // what "status volume" answers afterwards
  friend void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.factor; }
};

class SetVolume : public DriverTest, public ::testing::WithParamInterface<VolumeCase> {};

// Each case starts from a gain of 250, so that a refused factor visibly leaves it alone.
TEST_P(SetVolume, TakesFactorsFromZeroToAThousandAndRefusesTheRest) {
  const VolumeCase& c = GetParam();
  auto session = open();
  EXPECT_EQ(text(*session, status(StatusItem::volume)), "1000");
  text(*session, set_volume(250));
  EXPECT_EQ(error(*session, set_volume(c.factor)), c.error);
  const DriverReply reply = session->execute(status(StatusItem::volume), nullptr);
  ASSERT_EQ(reply.error, 0u);
  EXPECT_EQ(reply.text, c.status);
  EXPECT_EQ(reply.value, std::stoull(c.status));
}

INSTANTIATE_TEST_SUITE_P(Factors, SetVolume,
                         ::testing::ValuesIn(std::vector<VolumeCase>{
                             {"Silent", 0, 0, "0"},
                             {"Half", 500, 0, "500"},
                             {"Unity", 1000, 0, "1000"},
                             {"JustAboveUnity", 1001, MCIERR_OUTOFRANGE, "250"},
                             {"Negative", -1, MCIERR_OUTOFRANGE, "250"},
                             {"Largest", INT32_MAX, MCIERR_OUTOFRANGE, "250"},
                             {"Smallest", INT32_MIN, MCIERR_OUTOFRANGE, "250"},
                         }),
                         support::case_name);

TEST_F(DriverTest, VolumeIsTheDrivesAcrossSessionsDiscsAndPlays) {
  auto first = open();
  auto second = open();
  text(*first, set_volume(400));
  EXPECT_EQ(text(*second, status(StatusItem::volume)), "400");
  first.reset();
  text(*second, play("00:04:00", "00:05:00"));
  text(*second, command(Verb::stop));
  auto moved = std::make_shared<Completion>();
  text(*second, set_door(true), moved);
  ASSERT_TRUE(moved->wait_for(worker_timeout_ms));
  // No disc is needed to ask or to set it.
  EXPECT_EQ(text(*second, status(StatusItem::volume)), "400");
  text(*second, set_volume(600));
  moved = std::make_shared<Completion>();
  text(*second, set_door(false), moved);
  ASSERT_TRUE(moved->wait_for(worker_timeout_ms));
  ASSERT_TRUE(becomes(*second, "stopped"));
  EXPECT_EQ(text(*open(), status(StatusItem::volume)), "600");
  // Once the last session is closed the drive is gone, and the next open starts at unity.
  second.reset();
  EXPECT_EQ(text(*open(), status(StatusItem::volume)), "1000");
}

}  // namespace
}  // namespace platform::mci::cdaudio::testing
