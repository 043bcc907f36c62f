// The window's life: placing the display line, failed opens, events before the player exists,
// unload, the about box, the release of the player and the report of untrapped errors.

#include <string>
#include <vector>

#include "testing/support/case_name.h"
#include "ui/testing/window_fixture.h"

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Follows the window from load to release over scripted driver replies and a fake form. Loading
// shows the form, runs pending events and then opens the drive; a failed open ends in a message
// and an unload. Unloading switches the timers off but keeps the player, and it is destroying the
// window that stops and closes the device. The last group makes commands fail after a good load
// and checks where the error is reported.
struct PlacementCase {
  std::string name;
  float inner_width;
  float inner_height;
  float text_width;  // of the 13 characters of "[00] 00:00:00"
  float text_height;
  std::int32_t x;
  std::int32_t y;
};

class PlacementTest : public WindowTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, CentresTheLineRoundingHalfToEven) {
  const PlacementCase& row = GetParam();
  auto& display = form.fake_picture(PictureName::picDisplay);
  display.set_inner_size(row.inner_width, row.inner_height);
  // The metrics take the width of one character, so the total is divided by the 13 characters. The
  // assertion below confirms that float division and multiplication give the exact total back, as
  // the halves tested here depend on it.
  display.set_metrics(row.text_width / 13, row.text_height);
  ASSERT_EQ(display.text_width("[00] 00:00:00"), row.text_width);
  // These answer the open, the time format, the mode and the media check.
  replies({"", "", "stopped", "true"});
  facts("1", "01:00:00:00", "00:15:00");
  replies({"01:00:00:00", "00:15:00"});
  form.run();
  EXPECT_EQ(window->state().DisplayX, row.x);
  EXPECT_EQ(window->state().DisplayY, row.y);
  EXPECT_THAT(form.log(), ::testing::Contains("picDisplay.pen " + std::to_string(row.x) + " " +
                                              std::to_string(row.y)));
}

// The offset is half the space left over, with ties going to the even number: (189 - 176) / 2 =
// 6.5 gives 6, while (189 - 174) / 2 = 7.5 gives 8. Text larger than the box gives a negative
// offset: (100 - 182) / 2 = -41 and (20 - 33) / 2 = -6.5, which becomes -6.
INSTANTIATE_TEST_SUITE_P(Sizes, PlacementTest,
                         ::testing::ValuesIn(std::vector<PlacementCase>{
                             {"HalfGoesDownToEven", 189, 45, 176, 33, 6, 6},
                             {"HalfGoesUpToEven", 189, 45, 174, 33, 8, 6},
                             {"HeightHalfToEven", 189, 44, 176, 33, 6, 6},
                             {"HeightHalfUpToEven", 189, 46, 176, 33, 6, 6},
                             {"WiderThanTheBoxIsNegative", 100, 20, 182, 33, -41, -6},
                         }),
                         support::case_name);

struct OpenFailureCase {
  std::string name;
  mci::MCIERROR code;
  std::string mci_text;  // empty: MCI has no text for the code
  std::string message;
};

class OpenFailureTest : public WindowTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureTest, ShowsTheMessageUnloadsAndSendsNothingMore) {
  const OpenFailureCase& row = GetParam();
  services->fail(row.code);
  if (!row.mci_text.empty()) services->error_text(row.code, row.mci_text);
  form.run();
  // The form is shown and its events run before the open is tried, and the unload switches both
  // timers off even though loading never finished.
  EXPECT_THAT(form_log(), ElementsAre("show", "run_pending_events",
                                      "message_box 65552 CD Player: " + row.message, "unload",
                                      "tmrMove.enabled 0", "tmrUpdate.enabled 0", "gone"));
  EXPECT_FALSE(window->state().Player);
  // The window is destroyed before the commands are read, so the list also proves that no stop or
  // close goes to a device that never opened.
  window.reset();
  EXPECT_THAT(commands(), ElementsAre("open cdaudio alias <ID> shareable"));
}

// Code 291 gets its own wording just when MCI has a text for it; without one it falls back to the
// general message, as the third row shows.
INSTANTIATE_TEST_SUITE_P(
    Opens, OpenFailureTest,
    ::testing::ValuesIn(std::vector<OpenFailureCase>{
        {"DriveHeldByAnotherProgram", 291, "The device is in use by another program.",
         "The CD-Audio drive is already being used by an other program!"},
        {"NoDrive", 263, "The device is not installed.",
         "Unexpected error: The device is not installed."},
        {"CodeWithoutText", 291, "", "Unexpected error: Error not defined by MCI!"},
        // 10000 plus this code is 0: the failure still counts as one.
        {"CodeThatMakesTheNumberZero", static_cast<mci::MCIERROR>(-10000), "Odd failure.",
         "Unexpected error: Odd failure."},
    }),
    support::case_name);

// Ticks, clicks and presses that the toolkit could deliver while no player exists.
void poke_everything(FakeForm& form) {
  form.tick(TimerName::tmrUpdate);
  for (ButtonName name : toolkit::all_buttons) {
    form.click(name);
    form.mouse_down(name);
    form.mouse_up(name);
  }
  // Switched on by hand so that its tick can be delivered, then off again so that it does not stay
  // running for the rest of the test.
  form.fake_timer(TimerName::tmrMove).set_enabled(true);
  form.tick(TimerName::tmrMove);
  form.fake_timer(TimerName::tmrMove).set_enabled(false);
}

TEST_F(WindowTest, EventsBeforeThePlayerExistsDoNothing) {
  // Pending events run after the form is shown and before the drive is opened, so the pokes arrive
  // while there is no player.
  form.on_run_pending_events([&] { poke_everything(form); });
  // Exactly the three answers loading needs; a command sent by a poke would take one of them and
  // show up in the list below.
  replies({"", "", "open"});
  form.run();
  EXPECT_THAT(commands(), ElementsAre("open cdaudio alias <ID> shareable",
                                      "set <ID> time format tmsf", "status <ID> mode"));
  EXPECT_THAT(errors.str(), IsEmpty());
}

TEST_F(WindowTest, EventsBehindTheOpenFailureBoxDoNothing) {
  services->fail(263);
  // The handler runs while the failure box is still up, before the unload, and its return value
  // stands for the user's OK.
  form.on_message_box([&](const toolkit::testing::MessageBoxCall&) {
    poke_everything(form);
    return toolkit::id_ok;
  });
  form.run();
  EXPECT_THAT(commands(), ElementsAre("open cdaudio alias <ID> shareable"));
  EXPECT_EQ(form.message_boxes().size(), 1u);
  EXPECT_TRUE(form.unloaded());
}

TEST_F(WindowTest, UnloadSwitchesBothTimersOffAndSendsNothing) {
  load_stopped();
  // Gives the unload a running timer to switch off; clearing the log then removes the line this
  // call wrote.
  form.fake_timer(TimerName::tmrMove).set_enabled(true);
  form.clear_log();
  form.close_by_user();
  EXPECT_THAT(form_log(),
              ElementsAre("unload", "tmrMove.enabled 0", "tmrUpdate.enabled 0", "gone"));
  EXPECT_THAT(commands(), IsEmpty());
  // The player outlives the unload, which is why no stop or close has been sent yet.
  EXPECT_TRUE(window->state().Player);
}

TEST_F(WindowTest, ReleasingThePlayerStopsAPlayingDiscAndCloses) {
  load_stopped();
  form.close_by_user();
  // Answers the mode query made on release. The stop has to come before the close, while the
  // device can still take commands.
  replies({"playing"});
  window.reset();
  EXPECT_THAT(commands(), ElementsAre("status <ID> mode", "stop <ID>", "close <ID>"));
}

TEST_F(WindowTest, TheBannerOpensTheAboutBoxOfSixLines) {
  load_stopped();
  ASSERT_TRUE(form.click(PictureName::picBanner));
  ASSERT_EQ(form.message_boxes().size(), 1u);
  const toolkit::testing::MessageBoxCall& box = form.message_boxes()[0];
  EXPECT_EQ(box.style, 0u);
  EXPECT_FALSE(box.title.has_value());

  std::vector<std::string> lines;
  std::string text = box.text;
  // Cuts the text at CR LF pairs, dropping two characters after each find. What follows the last
  // pair is added after the loop, so six lines mean five breaks.
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos; text.erase(0, at + 2)) {
    lines.push_back(text.substr(0, at));
  }
  lines.push_back(text);
  ASSERT_EQ(lines.size(), 6u) << box.text;
  for (std::size_t i : {0, 2, 3, 5}) {
    EXPECT_FALSE(lines[i].empty()) << i;
    // No break may be left inside a line, which catches a CR or LF standing alone.
    EXPECT_EQ(lines[i].find_first_of("\r\n"), std::string::npos) << i;
  }
  EXPECT_TRUE(lines[1].empty());
  EXPECT_TRUE(lines[4].empty());
  EXPECT_THAT(commands(), IsEmpty());
}

class UntrappedErrorTest : public WindowTest {
 protected:
  void SetUp() override {
    // Registered before any failure so that reports of 263 carry a known text.
    services->error_text(263, "The device is not ready.");
    load_stopped();
  }
};

TEST_F(UntrappedErrorTest, TheFirstGoesToABoxAndTheStreamAndTheWindowGoesOn) {
  services->fail(263);
  form.tick(TimerName::tmrUpdate);
  ASSERT_EQ(form.message_boxes().size(), 1u);
  // The reported number is 10000 plus the MCI code, here 10000 + 263.
  const std::string report = "Error 10263 in MCIDevice.SendCommand: The device is not ready.";
  EXPECT_EQ(form.message_boxes()[0].text, report);
  EXPECT_EQ(form.message_boxes()[0].style, toolkit::mb_iconstop);
  EXPECT_THAT(errors.str(), HasSubstr(report));

  // A normal refresh after the failure shows that the error did not end the window or block later
  // ticks.
  replies({"open"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_EQ(form.caption(), "CD Player - open");
}

TEST_F(UntrappedErrorTest, ErrorsWhileTheBoxIsOpenGoToTheStreamOnly) {
  int nested = 0;
  form.on_message_box([&](const toolkit::testing::MessageBoxCall&) {
    // Ticks keep arriving while the box is open, and keep failing.
    for (int i = 0; i < 3; ++i) {
      services->fail(263);
      if (form.tick(TimerName::tmrUpdate)) ++nested;
    }
    return toolkit::id_ok;
  });
  services->fail(263);
  form.tick(TimerName::tmrUpdate);
  // Confirms that the three inner ticks were really delivered; otherwise a single box would prove
  // nothing.
  EXPECT_EQ(nested, 3);
  EXPECT_EQ(form.message_boxes().size(), 1u);
  std::size_t lines = 0;
  for (char c : errors.str()) lines += c == '\n';
  // One line for the error that opened the box and three for those raised behind it.
  EXPECT_EQ(lines, 4u);

  // Once the box is closed, the same error again goes to the stream only, so a device that keeps
  // failing does not bring up a box every tick; another error gets a box of its own.
  form.on_message_box({});
  services->fail(263);
  form.tick(TimerName::tmrUpdate);
  EXPECT_EQ(form.message_boxes().size(), 1u);
  // A code different from the one last shown in a box, so the count goes up to two.
  services->fail(276);
  form.tick(TimerName::tmrUpdate);
  EXPECT_EQ(form.message_boxes().size(), 2u);
}

TEST_F(UntrappedErrorTest, AnErrorFromAButtonIsReportedLikeATicks) {
  services->fail(263);
  ASSERT_TRUE(form.click(ButtonName::cmdPlay));
  ASSERT_EQ(form.message_boxes().size(), 1u);
  EXPECT_THAT(form.message_boxes()[0].text, HasSubstr("10263"));
  // The failed check ends the click: no play follows. The track is 1 because this fixture just
  // loads the disc.
  EXPECT_THAT(commands(), ElementsAre("status <ID> type track 1"));
}

}  // namespace
}  // namespace ui::testing
