// The display line in words for screen readers: the words themselves, and when the window gives
// them to the display.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testing/support/case_name.h"
#include "ui/display_text.h"
#include "ui/testing/window_fixture.h"

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the words given to screen readers at two levels. A table feeds track and time texts
// straight to spoken_position; the window tests then script driver replies, run refreshes and read
// back what picDisplay was given. Those tests start from a loaded, stopped disc, so the line
// printed by the load is already the first entry in the display's list of spoken texts.
struct SpokenCase {
  std::string name;
  std::int32_t track;
  std::string time;
  std::string spoken;
};

class SpokenPositionTest : public ::testing::TestWithParam<SpokenCase> {};

TEST_P(SpokenPositionTest, SaysTheTrackAndTheWholeSeconds) {
  EXPECT_EQ(spoken_position(GetParam().track, GetParam().time), GetParam().spoken);
}

// Three numeric parts are put into words and the last, the frames, is dropped without rounding, so
// 00:01:74 is 1 second. Zero minutes go unsaid while zero seconds are kept, as in "2 minutes 0
// seconds". A text of another shape follows the track unchanged.
INSTANTIATE_TEST_SUITE_P(Times, SpokenPositionTest,
                         ::testing::ValuesIn(std::vector<SpokenCase>{
                             {"Start", 1, "00:00:00", "Track 1, 0 seconds"},
                             {"OneSecondAndFramesLeftOut", 1, "00:01:74", "Track 1, 1 second"},
                             {"MinuteAndSeconds", 2, "01:05:33", "Track 2, 1 minute 5 seconds"},
                             {"MinutesAndOneSecond", 12, "10:01:00",
                              "Track 12, 10 minutes 1 second"},
                             {"WholeMinutes", 3, "02:00:00", "Track 3, 2 minutes 0 seconds"},
                             {"LongDisc", 99, "99:59:74", "Track 99, 99 minutes 59 seconds"},
                             {"MillisecondsSaidAsTheyAre", 4, "185000", "Track 4, 185000"},
                             {"NoFramesSaidAsItIs", 1, "01:05", "Track 1, 01:05"},
                             {"LettersSaidAsTheyAre", 1, "0a:00:00", "Track 1, 0a:00:00"},
                             {"FourPartsSaidAsTheyAre", 1, "01:02:03:04", "Track 1, 01:02:03:04"},
                             {"EmptyPartSaidAsItIs", 1, "01::03", "Track 1, 01::03"},
                             {"NothingAfterTheTrack", 5, "", "Track 5, "},
                         }),
                         support::case_name);

TEST_F(WindowTest, EachPrintedLineIsGivenToTheDisplayInWords) {
  // The driver's position leads with the track: 01:01:05:33 is track 1 at 1 minute 5 seconds, and
  // the 33 frames are not said.
  load_stopped("01:01:05:33");
  EXPECT_EQ(form.picture(PictureName::picDisplay).spoken_text(), "Track 1, 1 minute 5 seconds");

  refresh_again("playing", "02:00:00:10");
  refresh_again("playing", "02:00:01:00");
  EXPECT_THAT(
      form.fake_picture(PictureName::picDisplay).spoken(),
      ElementsAre("Track 1, 1 minute 5 seconds", "Track 2, 0 seconds", "Track 2, 1 second"));
  // The banner shows a picture; it is given no words.
  EXPECT_THAT(form.fake_picture(PictureName::picBanner).spoken(), IsEmpty());
}

TEST_F(WindowTest, AnOpenTrayEmptiesTheDisplaysWords) {
  load_stopped();
  // One reply is enough, because a refresh that finds the tray open asks nothing after the mode.
  replies({"open"});
  form.tick(TimerName::tmrUpdate);
  EXPECT_EQ(form.picture(PictureName::picDisplay).spoken_text(), "");
}

// What is not drawn is not said either: a minimised window prints nothing.
TEST_F(WindowTest, AMinimisedWindowLeavesTheWordsAsTheLineIs) {
  load_stopped();
  form.set_minimized(true);
  refresh_again("playing", "01:00:07:00");
  // The refresh reached second 7, yet the list still holds just the load's line. Comparing the
  // whole list also rules out an empty text having been given.
  EXPECT_THAT(form.fake_picture(PictureName::picDisplay).spoken(),
              ElementsAre("Track 1, 0 seconds"));
}

}  // namespace
}  // namespace ui::testing
