/*
 * Checks the life of a device as callers see it: opening, naming, looking up, listing and closing,
 * mostly through command strings. The tests compare the reply or error with what log_ recorded on
 * the driver's side, such as opens, commands and the count of live sessions. That second look
 * shows whether a refused or test-only command stayed away from the driver.
 */
#include <unistd.h>

#include <future>
#include <string>

#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/tests/describe.h"
#include "platform/mci/tests/runtime_fixture.h"

namespace platform::mci::testing {
namespace {

using DeviceTableTest = RuntimeTest;

TEST_F(DeviceTableTest, OpenAnswersANewIdThatIsNeverReused) {
  const MCIDEVICEID first = open_alias("a");
  EXPECT_GE(first, 1u);
  EXPECT_EQ(reply_of("close a"), "");
  // The same alias gets a greater id after the close, so an id kept from before cannot reach the
  // new device by mistake.
  const MCIDEVICEID second = open_alias("a");
  const MCIDEVICEID third = open_alias("b");
  EXPECT_GT(second, first);
  EXPECT_GT(third, second);
}

TEST_F(DeviceTableTest, DeviceIsNamedByAliasInAnyCaseOrById) {
  const MCIDEVICEID id = open_alias("Disc");
  EXPECT_EQ(reply_of("status DISC mode"), "stopped");
  EXPECT_EQ(reply_of("status " + std::to_string(id) + " mode"), "stopped");
  EXPECT_EQ(mciGetDeviceIDA("disc"), id);
  EXPECT_EQ(mciGetDeviceIDA("other"), 0u);
  EXPECT_EQ(mciGetDeviceIDA(nullptr), 0u);
  EXPECT_EQ(mciGetDeviceIDA("all"), MCI_ALL_DEVICE_ID);
  // Digits are taken as an id and other words as a name, which is why these two lookups fail with
  // different errors.
  EXPECT_EQ(send("status " + std::to_string(id + 1000) + " mode"), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(send("status nosuch mode"), MCIERR_INVALID_DEVICE_NAME);
}

TEST_F(DeviceTableTest, NamesAreUniqueInTheProcess) {
  open_alias("c");
  EXPECT_EQ(send("open cdaudio alias C"), MCIERR_DUPLICATE_ALIAS);
  // Without an alias the device is named after its type. Opening it again then means the device is
  // open already, while an explicit alias that collides with the name is a duplicate alias.
  EXPECT_EQ(reply_of("open cdaudio").empty(), false);
  EXPECT_EQ(send("open CDAUDIO"), MCIERR_DEVICE_OPEN);
  EXPECT_EQ(send("open cdaudio alias cdaudio"), MCIERR_DUPLICATE_ALIAS);
  EXPECT_EQ(send("open cdaudio alias all"), MCIERR_CANNOT_USE_ALL);
  EXPECT_EQ(send("open all"), MCIERR_CANNOT_USE_ALL);
  EXPECT_EQ(send("open cdrom"), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(send("open \"\" type cdaudio"), MCIERR_MISSING_DEVICE_NAME);
  // The two are "c" and the unnamed "cdaudio"; none of the refused opens left a session behind.
  EXPECT_EQ(log_->sessions(), 2);
}

TEST_F(DeviceTableTest, ElementAndSharingGoToTheDriver) {
  open_alias("plain");
  reply_of("open /dev/sr1 type cdaudio alias drive shareable");
  reply_of("open \"/tmp/a disc.cue\" type CDAudio");
  std::lock_guard lock(log_->mutex);
  ASSERT_EQ(log_->opens.size(), 3u);
  EXPECT_EQ(log_->opens[0].element, "");
  EXPECT_FALSE(log_->opens[0].shareable);
  EXPECT_EQ(log_->opens[1].element, "/dev/sr1");
  EXPECT_TRUE(log_->opens[1].shareable);
  // The quotes are gone and the space inside them is kept; the type was matched in spite of its
  // case.
  EXPECT_EQ(log_->opens[2].element, "/tmp/a disc.cue");
}

TEST_F(DeviceTableTest, ElementWithoutAliasIsTheDeviceName) {
  reply_of("open /dev/sr1 type cdaudio");
  EXPECT_EQ(reply_of("status /DEV/SR1 mode"), "stopped");
  EXPECT_EQ(send("open /dev/sr1 type cdaudio"), MCIERR_DEVICE_OPEN);
}

TEST_F(DeviceTableTest, DriverOpenErrorLeavesNothingOpen) {
  log_->open_error = MCIERR_MUST_USE_SHAREABLE;
  EXPECT_EQ(send("open cdaudio alias c"), MCIERR_MUST_USE_SHAREABLE);
  log_->open_error = 0;
  EXPECT_EQ(send("status c mode"), MCIERR_INVALID_DEVICE_NAME);
  // Opening under the same alias now works, so the failed attempt did not keep the name reserved.
  open_alias("c");
}

TEST_F(DeviceTableTest, CloseAllClosesEveryDeviceAndAllIsRefusedElsewhere) {
  open_alias("a");
  open_alias("b");
  EXPECT_EQ(send("status all mode"), MCIERR_CANNOT_USE_ALL);
  EXPECT_EQ(send("play all"), MCIERR_CANNOT_USE_ALL);
  EXPECT_EQ(reply_of("close all"), "");
  EXPECT_EQ(log_->sessions(), 0);
  EXPECT_EQ(send("status a mode"), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(send("close b"), MCIERR_INVALID_DEVICE_NAME);
  // Closing all devices succeeds even when none is open.
  EXPECT_EQ(reply_of("close all"), "");
}

TEST_F(DeviceTableTest, TestFlagChecksWithoutRunning) {
  const MCIDEVICEID id = open_alias("c");
  log_->take_commands();
  EXPECT_EQ(send("play c from 3 test"), 0u);
  EXPECT_EQ(send("close c test"), 0u);
  EXPECT_EQ(send("open cdaudio alias t test"), 0u);
  // The tested open passed its checks but made no device, so "t" is unknown. The next line shows
  // that a test still finds a duplicate alias.
  EXPECT_EQ(send("status t mode test"), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(send("open cdaudio alias c test"), MCIERR_DUPLICATE_ALIAS);
  EXPECT_TRUE(log_->take_commands().empty());
  EXPECT_EQ(mciGetDeviceIDA("c"), id);
  EXPECT_EQ(log_->sessions(), 1);
}

TEST_F(DeviceTableTest, DriverErrorReachesTheCallerWithAnEmptyReply) {
  open_alias("c");
  log_->answer = [](const DriverCommand&) {
    DriverReply reply;
    reply.error = MCIERR_OUTOFRANGE;
    reply.text = "ignored";
    return reply;
  };
  std::string reply;
  EXPECT_EQ(send("seek c to 99", &reply), MCIERR_OUTOFRANGE);
  EXPECT_EQ(reply, "");
}

TEST_F(DeviceTableTest, AutoOpenRunsOneCommandOnTheTypeName) {
  EXPECT_EQ(reply_of("status CDAudio mode"), "stopped");
  // The device opened for this one command is closed again by the time the reply is there.
  EXPECT_EQ(log_->sessions(), 0);
  const auto commands = log_->take_commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(describe(commands[0]), "status item=mode");

  EXPECT_EQ(send("status cdaudio mode notify"), MCIERR_NOTIFY_ON_AUTO_OPEN);
  EXPECT_EQ(send("break cdaudio on 3"), MCIERR_ILLEGAL_FOR_AUTO_OPEN);
  EXPECT_EQ(send("close cdaudio"), MCIERR_ILLEGAL_FOR_AUTO_OPEN);
  EXPECT_EQ(send("status cdaudio mode test"), 0u);
  std::lock_guard lock(log_->mutex);
  // Still the one open from the first command: the three refusals and the tested status opened
  // nothing.
  EXPECT_EQ(log_->opens.size(), 1u);
}

TEST_F(DeviceTableTest, AutoOpenedPlayStaysOpenUntilItEnds) {
  EXPECT_EQ(send("play cdaudio"), 0u);
  EXPECT_EQ(log_->sessions(), 1);
  const auto play = log_->last_play();
  ASSERT_TRUE(play);
  // While the implicit play runs, a command on the type name uses its session; a second open would
  // raise the count to 2.
  EXPECT_EQ(send("status cdaudio mode"), 0u);
  EXPECT_EQ(log_->sessions(), 1);
  play->finish(CompletionReason::successful);
  // Polled, because the session need not be closed yet when finish() returns.
  EXPECT_TRUE(eventually([&] { return log_->sessions() == 0; }));
}

TEST_F(DeviceTableTest, CreatorIsTheOpeningThread) {
  const MCIDEVICEID here = open_alias("here");
  EXPECT_EQ(mciGetCreatorTask(here), static_cast<HTASK>(::gettid()));
  // The pair carries the worker's thread id out together with the device id. get() waits for the
  // worker to finish, so the creator is looked up after its work is done.
  auto there = std::async(std::launch::async, [this] {
                 return std::pair(open_alias("there"), static_cast<HTASK>(::gettid()));
               }).get();
  EXPECT_EQ(mciGetCreatorTask(there.first), there.second);
  EXPECT_NE(there.second, static_cast<HTASK>(::gettid()));
  EXPECT_EQ(mciGetCreatorTask(here + 1000), 0u);
  reply_of("close here");
  EXPECT_EQ(mciGetCreatorTask(here), 0u);
}

// Two functions, so that the returned address tells which device a procedure was set on.
UINT yield_one(MCIDEVICEID, DWORD) { return 0; }
UINT yield_two(MCIDEVICEID, DWORD) { return 0; }

TEST_F(DeviceTableTest, YieldProcedureBelongsToItsDevice) {
  const MCIDEVICEID a = open_alias("a");
  const MCIDEVICEID b = open_alias("b");
  // The 99 proves that the call writes: a device without a procedure gives null and sets the data
  // to 0.
  DWORD data = 99;
  EXPECT_EQ(mciGetYieldProc(a, &data), nullptr);
  EXPECT_EQ(data, 0u);

  EXPECT_NE(mciSetYieldProc(a, yield_one, 7), 0);
  EXPECT_NE(mciSetYieldProc(b, yield_two, 8), 0);
  EXPECT_EQ(mciGetYieldProc(a, &data), yield_one);
  EXPECT_EQ(data, 7u);
  EXPECT_EQ(mciGetYieldProc(b, nullptr), yield_two);

  // A null procedure removes the one that was set, and this still counts as success.
  EXPECT_NE(mciSetYieldProc(a, nullptr, 5), 0);
  EXPECT_EQ(mciGetYieldProc(a, &data), nullptr);

  EXPECT_EQ(mciSetYieldProc(b + 1000, yield_one, 1), 0);
  // For an unknown device the data is left alone, so 42 survives, unlike the 0 written for a known
  // one.
  data = 42;
  EXPECT_EQ(mciGetYieldProc(b + 1000, &data), nullptr);
  EXPECT_EQ(data, 42u);
}

TEST_F(DeviceTableTest, SysinfoCountsAndNamesDevices) {
  EXPECT_EQ(reply_of("sysinfo cdaudio quantity"), "1");
  EXPECT_EQ(reply_of("sysinfo cdaudio name 1"), "cdaudio");
  EXPECT_EQ(reply_of("sysinfo cdaudio quantity open"), "0");
  open_alias("first");
  open_alias("second");
  // With "open" the query counts open devices; without it the answer above was 1 while none was
  // open.
  EXPECT_EQ(reply_of("sysinfo cdaudio quantity open"), "2");
  // Names are numbered from 1 in the order of opening, so with two devices open, number 3 is out
  // of range.
  EXPECT_EQ(reply_of("sysinfo all name 2 open"), "second");
  EXPECT_EQ(reply_of("sysinfo second installname"), "cdaudio");
  EXPECT_EQ(send("sysinfo cdaudio name 3 open"), MCIERR_OUTOFRANGE);
  EXPECT_EQ(send("sysinfo nothing quantity"), MCIERR_INVALID_DEVICE_NAME);
}

}  // namespace
}  // namespace platform::mci::testing
