/*
 * Tests the two ways to learn that a play has ended: "wait", which blocks the command, and
 * "notify", which posts a notice to a window. During a wait the runtime calls a scripted yield
 * procedure, which counts its calls and can finish the play, press a key or end the wait on a
 * chosen call; the final count tells when the wait ended. The notify tests finish the plays
 * through the shared log and compare the whole list of notices, so a surplus, missing or
 * misordered one fails.
 */
#include <atomic>
#include <string>

#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/tests/runtime_fixture.h"

namespace platform::mci::testing {
namespace {

// The yield procedure is a plain function: it reaches the test through these.
struct YieldScript {
  std::shared_ptr<FakeLog> log;
  int calls = 0;
  MCIDEVICEID device = 0;
  DWORD data = 0;
  int finish_on_call = 0;     // finish the play on this call (0: never)
  int press_key_on_call = 0;  // press `key` on this call
  int key = win32::VK_CANCEL;
  CompletionReason finish_reason = CompletionReason::successful;
  UINT result = 0;  // what every call answers
};
// Set while a WaitTest runs and null otherwise; scripted_yield dereferences it without a check.
YieldScript* script = nullptr;

UINT scripted_yield(MCIDEVICEID device, DWORD data) {
  // Counting comes first, so the first call is number 1 and a script value of 0 matches no call.
  ++script->calls;
  script->device = device;
  script->data = data;
  if (script->calls == script->press_key_on_call) win32::note_key_press(script->key);
  if (script->calls == script->finish_on_call) {
    script->log->last_play()->finish(script->finish_reason);
  }
  return script->result;
}

class WaitTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    yield_.log = log_;
    // The script has to be in place before the yield procedure is registered below, since any
    // later wait may call it. 77 is an arbitrary value that must come back as the procedure's
    // data.
    script = &yield_;
    id_ = open_alias("c");
    ASSERT_NE(mciSetYieldProc(id_, scripted_yield, 77), 0);
  }
  void TearDown() override {
    // The devices are closed before the script goes, so a yield call during the closing would
    // still find it.
    RuntimeTest::TearDown();
    script = nullptr;
  }

  YieldScript yield_;
  MCIDEVICEID id_ = 0;
};

TEST_F(WaitTest, WaitReturnsWhenThePlayEndsAndYieldsMeanwhile) {
  // Calls 1 and 2 only yield; call 3 finishes the play, and the wait must return without a fourth.
  yield_.finish_on_call = 3;
  EXPECT_EQ(send("play c wait"), 0u);
  EXPECT_EQ(yield_.calls, 3);
  EXPECT_EQ(yield_.device, id_);
  EXPECT_EQ(yield_.data, 77u);
}

TEST_F(WaitTest, NonZeroYieldEndsTheWaitButNotThePlay) {
  yield_.result = 1;
  EXPECT_EQ(send("play c wait"), 0u);
  EXPECT_EQ(yield_.calls, 1);
  // No completion reason has been set, so the play is still running although the command returned
  // 0.
  EXPECT_FALSE(log_->last_play()->reason());
}

TEST_F(WaitTest, BreakKeyEndsTheWaitButNotThePlay) {
  yield_.press_key_on_call = 2;
  EXPECT_EQ(send("play c wait"), 0u);
  // The press on call 2 has to be noticed before a third call is made.
  EXPECT_EQ(yield_.calls, 2);
  EXPECT_FALSE(log_->last_play()->reason());
}

TEST_F(WaitTest, KeyPressedBeforeTheWaitDoesNotCount) {
  win32::note_key_press(win32::VK_CANCEL);
  // Were the earlier press to count, the wait would end before call 2 finishes the play.
  yield_.finish_on_call = 2;
  EXPECT_EQ(send("play c wait"), 0u);
  EXPECT_EQ(yield_.calls, 2);
}

TEST_F(WaitTest, BreakKeyCanBeChangedOrSwitchedOff) {
  reply_of("break c on 113");
  yield_.press_key_on_call = 1;  // VK_CANCEL no longer breaks
  yield_.finish_on_call = 3;
  EXPECT_EQ(send("play c wait"), 0u);
  EXPECT_EQ(yield_.calls, 3);

  // Assigning a new script also resets the call count and sets the omitted fields to their
  // defaults, which is why the log has to be given again. finish_on_call is 0 here, so only the
  // key can end this wait.
  yield_ = {.log = log_, .press_key_on_call = 1, .key = 113};
  EXPECT_EQ(send("play c wait"), 0u);
  EXPECT_EQ(yield_.calls, 1);

  reply_of("break c off");
  // The same press on call 1 now has no effect, and the wait lasts until call 2 finishes the play.
  yield_ = {.log = log_, .finish_on_call = 2, .press_key_on_call = 1, .key = 113};
  EXPECT_EQ(send("play c wait"), 0u);
  EXPECT_EQ(yield_.calls, 2);
}

TEST_F(WaitTest, FailureDuringTheWaitIsAHardwareError) {
  yield_.finish_on_call = 1;
  yield_.finish_reason = CompletionReason::failure;
  EXPECT_EQ(send("play c wait"), MCIERR_HARDWARE);
}

TEST_F(WaitTest, WaitEndsWhenAnotherThreadClosesTheDevice) {
  std::thread closer([&] {
    // Without this pause the close could run before the play has started, and "play c" would no
    // longer find its alias. The script finishes nothing here, so the close has to end the wait.
    EXPECT_TRUE(eventually([&] { return log_->last_play() != nullptr; }));
    EXPECT_EQ(mciSendStringA("close c", nullptr, 0, 0), 0u);
  });
  EXPECT_EQ(send("play c wait"), 0u);
  closer.join();
}

class NotifyTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    id_ = open_alias("c");
  }
  MCIERROR notify(const std::string& command) {
    return send(command + " notify", nullptr, window_.handle());
  }

  // As a member it outlives TearDown, so notices caused by closing the devices there still find a
  // registered window.
  NoticeWindow window_;
  MCIDEVICEID id_ = 0;
};

TEST_F(NotifyTest, SuccessfulWhenThePlayEnds) {
  ASSERT_EQ(notify("play c"), 0u);
  EXPECT_TRUE(window_.notices().empty());
  log_->last_play()->finish(CompletionReason::successful);
  EXPECT_EQ(window_.wait_for(1), std::vector<Notice>{mci_notice(MCI_NOTIFY_SUCCESSFUL, id_)});
}

TEST_F(NotifyTest, ImmediateCommandsNotifyAtOnce) {
  ASSERT_EQ(notify("status c mode"), 0u);
  ASSERT_EQ(notify("break c off"), 0u);
  // Read without waiting: both notices must have been posted by the time the commands return.
  EXPECT_EQ(window_.notices(), (std::vector<Notice>{mci_notice(MCI_NOTIFY_SUCCESSFUL, id_),
                                                    mci_notice(MCI_NOTIFY_SUCCESSFUL, id_)}));
}

TEST_F(NotifyTest, ALaterNotifySupersedesThePendingOne) {
  ASSERT_EQ(notify("play c to 5"), 0u);
  // Kept because last_play() returns the second play after the next command.
  const auto first = log_->last_play();
  ASSERT_EQ(notify("play c to 5"), 0u);
  EXPECT_EQ(window_.notices(), std::vector<Notice>{mci_notice(MCI_NOTIFY_SUPERSEDED, id_)});
  first->finish(CompletionReason::successful);  // too late: already superseded
  log_->last_play()->finish(CompletionReason::successful);
  EXPECT_EQ(window_.wait_for(2), (std::vector<Notice>{mci_notice(MCI_NOTIFY_SUPERSEDED, id_),
                                                      mci_notice(MCI_NOTIFY_SUCCESSFUL, id_)}));
}

TEST_F(NotifyTest, ACommandThatEndsThePlayAbortsIt) {
  ASSERT_EQ(notify("play c"), 0u);
  ASSERT_EQ(notify("stop c"), 0u);
  // The order matters: the play's notice is aborted first, then "stop" reports its own success.
  EXPECT_EQ(window_.notices(), (std::vector<Notice>{mci_notice(MCI_NOTIFY_ABORTED, id_),
                                                    mci_notice(MCI_NOTIFY_SUCCESSFUL, id_)}));
}

TEST_F(NotifyTest, CommandWithoutNotifyLeavesThePendingOneAlone) {
  ASSERT_EQ(notify("play c"), 0u);
  ASSERT_EQ(send("status c mode"), 0u);
  EXPECT_TRUE(window_.notices().empty());
  // "seek" ends the play, unlike "status", so the pending notice is aborted; having no "notify" of
  // its own, it adds none.
  ASSERT_EQ(send("seek c to start"), 0u);
  EXPECT_EQ(window_.notices(), std::vector<Notice>{mci_notice(MCI_NOTIFY_ABORTED, id_)});
}

TEST_F(NotifyTest, ClosingTheDeviceAbortsThePendingNotice) {
  ASSERT_EQ(notify("play c"), 0u);
  ASSERT_EQ(send("close c"), 0u);
  EXPECT_EQ(window_.notices(), std::vector<Notice>{mci_notice(MCI_NOTIFY_ABORTED, id_)});
}

TEST_F(NotifyTest, FailedCommandArmsNothing) {
  ASSERT_EQ(notify("play c"), 0u);
  // From here on the driver refuses the commands it is asked to run. The second command below
  // fails with a different error, so that one does not come from this answer.
  log_->answer = [](const DriverCommand&) {
    DriverReply reply;
    reply.error = MCIERR_OUTOFRANGE;
    return reply;
  };
  EXPECT_EQ(notify("play c from 99"), MCIERR_OUTOFRANGE);
  EXPECT_EQ(notify("status c bogus"), MCIERR_UNRECOGNIZED_KEYWORD);
  EXPECT_TRUE(window_.notices().empty());
  // The notice of the first play has survived both failures and is still delivered, once.
  log_->last_play()->finish(CompletionReason::successful);
  EXPECT_EQ(window_.notices(), std::vector<Notice>{mci_notice(MCI_NOTIFY_SUCCESSFUL, id_)});
}

TEST_F(NotifyTest, CommandMessageNotifiesTheWindowInDwCallback) {
  MCI_PLAY_PARMS play;
  // A command message has no window argument; the parameter block carries the handle instead.
  // Hence MCI_NOTIFY without a block is an error, as the last line checks.
  play.dwCallback = window_.handle();
  ASSERT_EQ(mciSendCommandA(id_, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)), 0u);
  log_->last_play()->finish(CompletionReason::successful);
  EXPECT_EQ(window_.notices(), std::vector<Notice>{mci_notice(MCI_NOTIFY_SUCCESSFUL, id_)});
  EXPECT_EQ(mciSendCommandA(id_, MCI_PLAY, MCI_NOTIFY, 0), MCIERR_NULL_PARAMETER_BLOCK);
}

}  // namespace
}  // namespace platform::mci::testing
