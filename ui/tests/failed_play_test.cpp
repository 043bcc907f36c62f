// Plays that fail: at once, in the box of a failed start with the driver's reason as its detail,
// and later, in the background, told once on the window's thread. Other failures keep the report
// of untrapped errors.

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/support/case_name.h"
#include "ui/failure_reasons.h"
#include "ui/testing/window_fixture.h"

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using toolkit::testing::MessageBoxCall;

constexpr mci::MCIERROR hardware = 262;
constexpr char hardware_text[] = "The device could not do it.";
constexpr char no_output[] = "cannot play: cannot start the sound system";
constexpr char failure_box[] = "message_box 65552 CD Player: Unexpected error: ";

// The recording services, and a driver that reports a reason while a given command runs, on the
// thread that sends it, as the real one does.
class ReasonGivingServices final : public mci::MciServices {
 public:
  ReasonGivingServices(std::shared_ptr<mci::testing::RecordingMciServices> recorded,
                       std::shared_ptr<FailureReasons> reasons)
      : recorded_(std::move(recorded)), reasons_(std::move(reasons)) {}

  // While `command` (with the alias written as <ID>) runs, the driver reports `reason`.
  void give_reason(const std::string& command, const std::string& reason) {
    reasons_of_[command].push_back(reason);
  }

  mci::MCIERROR mciSendStringA(const char* command, char* reply, mci::UINT reply_size,
                               mci::HWND callback) override {
    const auto found = reasons_of_.find(cdaudio::testing::with_ids(command));
    if (found != reasons_of_.end()) {
      for (const std::string& reason : found->second) reasons_->reported(reason);
    }
    return recorded_->mciSendStringA(command, reply, reply_size, callback);
  }
  mci::BOOL mciGetErrorStringA(mci::MCIERROR error, char* text, mci::UINT text_size) override {
    return recorded_->mciGetErrorStringA(error, text, text_size);
  }
  mci::MCIDEVICEID mciGetDeviceIDA(const char* device) override {
    return recorded_->mciGetDeviceIDA(device);
  }
  mci::HTASK mciGetCreatorTask(mci::MCIDEVICEID device) override {
    return recorded_->mciGetCreatorTask(device);
  }
  mci::MCIERROR mciSendCommandA(mci::MCIDEVICEID device, mci::UINT message, mci::DWORD_PTR flags,
                                mci::DWORD_PTR parameters) override {
    return recorded_->mciSendCommandA(device, message, flags, parameters);
  }
  mci::YIELDPROC mciGetYieldProc(mci::MCIDEVICEID device, mci::DWORD* yield_data) override {
    return recorded_->mciGetYieldProc(device, yield_data);
  }
  mci::BOOL mciSetYieldProc(mci::MCIDEVICEID device, mci::YIELDPROC procedure,
                            mci::DWORD yield_data) override {
    return recorded_->mciSetYieldProc(device, procedure, yield_data);
  }
  mci::BOOL IsWindow(mci::HWND window) override { return recorded_->IsWindow(window); }
  mci::BOOL IsTextUnicode(const void* bytes, int size, int* mask) override {
    return recorded_->IsTextUnicode(bytes, size, mask);
  }

 private:
  std::shared_ptr<mci::testing::RecordingMciServices> recorded_;
  std::shared_ptr<FailureReasons> reasons_;
  std::map<std::string, std::vector<std::string>> reasons_of_;
};

// The window as the program makes it: hearing the driver's reasons, on a stopped disc of three
// tracks standing at the start of track 2.
class FailedPlayTest : public WindowTest {
 public:
  // What the window may have seen and asked for before a press.
  void as_loaded() {}
  // A tick that finds the disc playing: the disc facts are still those of the last run.
  void seen_playing() {
    replies({"playing", "true", "02:00:10:00"});
    ASSERT_TRUE(form.tick(TimerName::tmrUpdate));
    ASSERT_EQ(window->state().CurrentState, "playing");
    ASSERT_EQ(services->unused_replies(), 0u);
    take();
  }
  // A play asked for that no tick has shown yet.
  void play_just_asked() {
    replies({"audio", ""});
    ASSERT_TRUE(form.click(ButtonName::cmdPlay));
    take();
  }
  void play_then_pause_asked() {
    replies({"audio", "", "audio", "playing", ""});
    ASSERT_TRUE(form.click(ButtonName::cmdPlay));
    ASSERT_TRUE(form.click(ButtonName::cmdPause));
    take();
  }

 protected:
  FailedPlayTest() {
    // The fixture's own window goes first: it would disconnect the new one's handlers.
    window.reset();
    window = std::make_unique<frmCDPlayer>(
        form, [driver = driver] { return cdaudio::MciCDPlayer::Create(driver); }, errors);
    window->hear_failure_reasons(reasons, services);
    services->error_text(hardware, hardware_text);
    services->error_text(263, "The device is not ready.");
    services->error_text(276, "The device is not open.");
    load_stopped();
    refresh_again("stopped", "02:00:00:00", "00:30:00");
    take();
  }

  // The reasons of a background failure, reported on a thread of the driver's own.
  void report_in_background(const std::vector<std::string>& said) {
    std::thread driver_thread([&] {
      for (const std::string& reason : said) reasons->reported(reason);
    });
    driver_thread.join();
  }

  std::vector<std::string> boxes() {
    std::vector<std::string> shown;
    for (const std::string& entry : form_log()) {
      if (entry.starts_with("message_box")) shown.push_back(entry);
    }
    return shown;
  }

  std::shared_ptr<FailureReasons> reasons = std::make_shared<FailureReasons>();
  std::shared_ptr<ReasonGivingServices> driver =
      std::make_shared<ReasonGivingServices>(services, reasons);
};

struct PlayRequest {
  std::string name;
  void (FailedPlayTest::*before)() = &FailedPlayTest::as_loaded;
  ButtonName button;
  // The replies up to the play, which then fails.
  std::vector<std::string> replies;
  std::vector<std::string> commands;  // the last is the play
};

class FailedPlayRequestTest : public FailedPlayTest,
                              public ::testing::WithParamInterface<PlayRequest> {};

TEST_P(FailedPlayRequestTest, ShowsTheFailureBoxWithTheReasonAndTheWindowGoesOn) {
  const PlayRequest& row = GetParam();
  (this->*row.before)();
  for (const std::string& reply : row.replies) services->reply(reply);
  services->fail(hardware);
  driver->give_reason(row.commands.back(), no_output);
  ASSERT_TRUE(form.click(row.button));

  // Nothing after the failed play: no refresh of its own.
  EXPECT_EQ(commands(), row.commands);
  EXPECT_THAT(boxes(),
              ElementsAre(std::string(failure_box) + hardware_text + " | detail: " + no_output));
  ASSERT_EQ(form.message_boxes().size(), 1u);
  EXPECT_FALSE(form.message_boxes()[0].title.has_value());
  EXPECT_EQ(errors.str(),
            std::string("cdplayer: Error 10262 in MCIDevice.SendCommand: ") + hardware_text + "\n");

  // The refresh goes on, and shows what the device says.
  replies({"open"});
  ASSERT_TRUE(form.tick(TimerName::tmrUpdate));
  EXPECT_THAT(commands(), ElementsAre("status <ID> mode"));
  EXPECT_EQ(form.caption(), "CD Player - open");
  EXPECT_EQ(form.message_boxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, FailedPlayRequestTest,
    ::testing::ValuesIn(std::vector<PlayRequest>{
        {.name = "Play",
         .button = ButtonName::cmdPlay,
         .replies = {"audio"},
         .commands = {"status <ID> type track 2", "play <ID>"}},
        {.name = "PauseThatPlaysOn",
         .button = ButtonName::cmdPause,
         .replies = {"audio", "stopped"},
         .commands = {"status <ID> type track 2", "status <ID> mode", "play <ID>"}},
        {.name = "NextWhilePlaying",
         .before = &FailedPlayTest::seen_playing,
         .button = ButtonName::cmdNext,
         .replies = {"2", "03:00:00:00", "playing"},
         .commands = {"status <ID> current Track", "status <ID> position track 3",
                      "status <ID> mode", "play <ID> from 03:00:00:00"}},
        {.name = "PreviousWhilePlaying",
         .before = &FailedPlayTest::seen_playing,
         .button = ButtonName::cmdPrev,
         .replies = {"2", "01:00:00:00", "playing"},
         .commands = {"status <ID> current Track", "status <ID> position track 1",
                      "status <ID> mode", "play <ID> from 01:00:00:00"}},
        // The play was asked for, but no tick has shown it yet: the move plays on all the same.
        {.name = "NextJustAfterPlay",
         .before = &FailedPlayTest::play_just_asked,
         .button = ButtonName::cmdNext,
         .replies = {"2", "03:00:00:00", "playing"},
         .commands = {"status <ID> current Track", "status <ID> position track 3",
                      "status <ID> mode", "play <ID> from 03:00:00:00"}},
    }),
    support::case_name);

// Only what the driver said while the play ran is the play's: a reason of another command, on the
// same thread, stays out of its box, and one play's reasons do not come back with the next.
TEST_F(FailedPlayTest, TheDetailHoldsThePlaysOwnReasonsOnly) {
  driver->give_reason("status <ID> type track 2", "the drive is slow to answer");
  driver->give_reason("play <ID>", no_output);
  driver->give_reason("play <ID>", "the sound server went away");
  replies({"audio"});
  services->fail(hardware);
  ASSERT_TRUE(form.click(ButtonName::cmdPlay));
  ASSERT_EQ(form.message_boxes().size(), 1u);
  EXPECT_EQ(form.message_boxes()[0].detail,
            std::string(no_output) + "; the sound server went away");

  // Each press that fails is told: the user asked each time.
  replies({"audio"});
  services->fail(277);
  ASSERT_TRUE(form.click(ButtonName::cmdPlay));
  ASSERT_EQ(form.message_boxes().size(), 2u);
  EXPECT_EQ(form.message_boxes()[1].text, "Unexpected error: Error not defined by MCI!");
  EXPECT_EQ(form.message_boxes()[1].detail,
            std::string(no_output) + "; the sound server went away");
}

TEST_F(FailedPlayTest, APlayTheDriverGaveNoReasonForHasABoxWithoutDetail) {
  replies({"audio"});
  services->fail(hardware);
  ASSERT_TRUE(form.click(ButtonName::cmdPlay));
  EXPECT_THAT(boxes(), ElementsAre(std::string(failure_box) + hardware_text));
}

// Without reasons to hear, as in a window made with no program around it, a failed play still
// has the failure box.
TEST_F(WindowTest, AFailedPlayHasTheFailureBoxAlsoWithoutReasons) {
  services->error_text(hardware, hardware_text);
  load_stopped();
  replies({"audio"});
  services->fail(hardware);
  ASSERT_TRUE(form.click(ButtonName::cmdPlay));
  EXPECT_THAT(form_log(), ElementsAre(std::string(failure_box) + hardware_text));
}

struct OtherFailure {
  std::string name;
  void (FailedPlayTest::*before)() = &FailedPlayTest::as_loaded;
  ButtonName button;
  std::vector<std::string> replies;  // up to the request, which then fails
};

class OtherFailureTest : public FailedPlayTest,
                         public ::testing::WithParamInterface<OtherFailure> {};

// Failures of requests that do not play keep the report of untrapped errors.
TEST_P(OtherFailureTest, KeepsTheUntrappedErrorsReport) {
  const OtherFailure& row = GetParam();
  (this->*row.before)();
  for (const std::string& reply : row.replies) services->reply(reply);
  services->fail(hardware);
  ASSERT_TRUE(form.click(row.button));
  ASSERT_EQ(form.message_boxes().size(), 1u);
  EXPECT_EQ(form.message_boxes()[0].text,
            std::string("Error 10262 in MCIDevice.SendCommand: ") + hardware_text);
  EXPECT_EQ(form.message_boxes()[0].style, toolkit::mb_iconstop);
  EXPECT_EQ(form.message_boxes()[0].detail, "");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, OtherFailureTest,
    ::testing::ValuesIn(std::vector<OtherFailure>{
        {.name = "AudioCheckOfPlay", .button = ButtonName::cmdPlay, .replies = {}},
        {.name = "PauseThatPauses",
         .button = ButtonName::cmdPause,
         .replies = {"audio", "playing"}},
        {.name = "NextWhileStopped",
         .button = ButtonName::cmdNext,
         .replies = {"2", "03:00:00:00", "stopped"}},
        // A pause since the play: the move only seeks.
        {.name = "NextAfterPlayThenPause",
         .before = &FailedPlayTest::play_then_pause_asked,
         .button = ButtonName::cmdNext,
         .replies = {"2", "03:00:00:00", "stopped"}},
        {.name = "Stop", .button = ButtonName::cmdStop, .replies = {"audio"}},
    }),
    support::case_name);

// Boxes never stack up: a tick that fails under the failure box goes to the stream only, and a
// failed play under another error's box too.
TEST_F(FailedPlayTest, NoBoxOpensOverAnother) {
  form.on_message_box([&](const MessageBoxCall&) {
    services->fail(263);
    EXPECT_TRUE(form.tick(TimerName::tmrUpdate));
    return toolkit::id_ok;
  });
  replies({"audio"});
  services->fail(hardware);
  ASSERT_TRUE(form.click(ButtonName::cmdPlay));
  EXPECT_EQ(form.message_boxes().size(), 1u);
  EXPECT_THAT(errors.str(), HasSubstr("Error 10263"));

  form.on_message_box([&](const MessageBoxCall&) {
    replies({"audio"});
    services->fail(hardware);
    EXPECT_TRUE(form.click(ButtonName::cmdPlay));
    return toolkit::id_ok;
  });
  services->fail(276);
  ASSERT_TRUE(form.tick(TimerName::tmrUpdate));
  ASSERT_EQ(form.message_boxes().size(), 2u);
  EXPECT_THAT(form.message_boxes()[1].text, HasSubstr("10276"));
  std::size_t lines = 0;
  for (char c : errors.str()) lines += c == '\n';
  EXPECT_EQ(lines, 4u) << errors.str();
}

// A device that refuses the play and then every tick: the ticks' error is the play's, already
// told, and brings up no box of its own; another error does.
TEST_F(FailedPlayTest, TicksThatRaiseTheFailedPlaysErrorAgainBringNoBox) {
  replies({"audio"});
  services->fail(263);
  ASSERT_TRUE(form.click(ButtonName::cmdPlay));
  for (int i = 0; i < 3; ++i) {
    services->fail(263);
    ASSERT_TRUE(form.tick(TimerName::tmrUpdate));
  }
  ASSERT_EQ(form.message_boxes().size(), 1u);
  EXPECT_EQ(form.message_boxes()[0].text, "Unexpected error: The device is not ready.");
  services->fail(276);
  ASSERT_TRUE(form.tick(TimerName::tmrUpdate));
  EXPECT_EQ(form.message_boxes().size(), 2u);
}

TEST_F(FailedPlayTest, ABackgroundFailureIsToldOnceOnTheWindowsThread) {
  const std::thread::id window_thread = std::this_thread::get_id();
  std::vector<bool> on_window_thread;
  form.on_message_box([&](const MessageBoxCall&) {
    on_window_thread.push_back(std::this_thread::get_id() == window_thread);
    return toolkit::id_ok;
  });
  report_in_background({"the sound output went away", "it did not come back within 5 s"});
  EXPECT_THAT(form.message_boxes(), IsEmpty());
  EXPECT_EQ(form.run_posted(), 1);
  EXPECT_THAT(boxes(), ElementsAre(std::string(failure_box) + hardware_text +
                                   " | detail: the sound output went away; it did not come back "
                                   "within 5 s"));
  EXPECT_THAT(on_window_thread, ElementsAre(true));
  EXPECT_THAT(commands(), IsEmpty());
  EXPECT_EQ(errors.str(), std::string("cdplayer: Error 10262: ") + hardware_text + "\n");

  EXPECT_EQ(form.run_posted(), 0);
  EXPECT_EQ(form.message_boxes().size(), 1u);

  // A later failure is one of its own.
  report_in_background({"the sound output went away"});
  EXPECT_EQ(form.run_posted(), 1);
  EXPECT_EQ(form.message_boxes().size(), 2u);
}

TEST_F(FailedPlayTest, ABackgroundFailureWhileABoxIsOpenIsNotBoxed) {
  form.on_message_box([&](const MessageBoxCall&) {
    report_in_background({"the sound output went away"});
    EXPECT_EQ(form.run_posted(), 1);
    return toolkit::id_ok;
  });
  driver->give_reason("play <ID>", no_output);
  replies({"audio"});
  services->fail(hardware);
  ASSERT_TRUE(form.click(ButtonName::cmdPlay));
  ASSERT_EQ(form.message_boxes().size(), 1u);
  EXPECT_EQ(form.message_boxes()[0].detail, no_output);
  // Nor later: it was told on the stream, and does not wait for the box to close.
  EXPECT_EQ(form.run_posted(), 0);
  EXPECT_EQ(form.message_boxes().size(), 1u);
  EXPECT_THAT(errors.str(), HasSubstr("cdplayer: Error 10262: "));
}

// The MCI text of the failure comes from the services; without one there, MCI's own word that it
// has none.
TEST_F(FailedPlayTest, ABackgroundFailureWithoutAnMciTextSaysSo) {
  std::shared_ptr<mci::testing::RecordingMciServices> textless =
      std::make_shared<mci::testing::RecordingMciServices>();
  window->hear_failure_reasons(reasons, textless);
  report_in_background({"the sound output went away"});
  EXPECT_EQ(form.run_posted(), 1);
  ASSERT_EQ(form.message_boxes().size(), 1u);
  EXPECT_EQ(form.message_boxes()[0].text, "Unexpected error: Error not defined by MCI!");
  EXPECT_THAT(textless->calls(), ElementsAre(::testing::StartsWith("mciGetErrorStringA(262")));
}

TEST_F(FailedPlayTest, ReasonsOnTheWindowsThreadOutsideAPlayAreNoBackgroundFailure) {
  reasons->reported("cannot open the disc image: line 3");
  EXPECT_EQ(form.run_posted(), 0);
  EXPECT_THAT(form.message_boxes(), IsEmpty());
}

TEST_F(FailedPlayTest, NothingIsToldOnceTheWindowHasGone) {
  // Posted while the window lived, run after it went.
  report_in_background({"the sound output went away"});
  window.reset();
  EXPECT_EQ(form.run_posted(), 1);
  // Reported after it went: nothing is posted at all.
  report_in_background({"the sound output went away"});
  EXPECT_EQ(form.run_posted(), 0);
  EXPECT_THAT(form.message_boxes(), IsEmpty());
}

}  // namespace
}  // namespace ui::testing
