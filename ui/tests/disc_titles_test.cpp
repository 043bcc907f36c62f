// The disc's titles (CD-Text) in the window: asked once a disc, shown in tool tips and the
// display's accessible description, and nowhere else.

#include "ui/disc_titles.h"

#include <string>
#include <vector>

#include "testing/support/case_name.h"
#include "ui/testing/window_fixture.h"

namespace ui {

void PrintTo(const DiscTitles& titles, std::ostream* out) {
  *out << "{" << titles.album << " / " << titles.album_artist << "}";
  for (const TrackTitle& track : titles.tracks)
    *out << " {" << track.title << " / " << track.artist << "}";
}

namespace testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// What a disc of three tracks is asked for its titles, after the refresh's own commands.
const std::vector<std::string> title_commands = {
    "info <ID> title",          "info <ID> artist",        "info <ID> title track 1",
    "info <ID> artist track 1", "info <ID> title track 2", "info <ID> artist track 2",
    "info <ID> title track 3",  "info <ID> artist track 3"};

class TitlesTest : public WindowTest {
 protected:
  TitlesTest() {
    window->show_disc_titles();
    window->on_refreshed([this](const frmCDPlayer::Refreshed& refreshed) {
      ASSERT_NE(refreshed.titles, nullptr);
      titles_ = *refreshed.titles;
    });
  }

  // The titles the last refresh handed on.
  const DiscTitles& window_titles() const { return titles_; }

  // Loads on track 1 of the fixture's three-track disc, the device answering `titles` (disc
  // title, disc artist, then title and artist of each track, in Latin-1 as MCI answers) when
  // asked.
  void load_titled(const std::vector<std::string>& titles,
                   const std::string& position = "01:00:00:00") {
    replies({"", "", "stopped", "true"});
    facts("3", "01:00:00:00", "00:15:00");
    replies({position, "01:00:00"});
    for (const std::string& title : titles) replies({title});
    form.run();
  }

  std::string display_tip() { return form.picture(PictureName::picDisplay).tool_tip(); }
  std::string display_detail() { return form.picture(PictureName::picDisplay).detail(); }
  std::string track_tip() { return form.label(LabelName::lblTrackInfo).tool_tip(); }
  std::string disc_tip() { return form.label(LabelName::lblPlayInfo).tool_tip(); }

  void expect_no_tips() {
    EXPECT_EQ(display_tip(), "");
    EXPECT_EQ(display_detail(), "");
    EXPECT_EQ(track_tip(), "");
    EXPECT_EQ(disc_tip(), "");
  }

  DiscTitles titles_;
  const std::vector<std::string> titled_disc = {"Tones",   "The Generators", "First", "",
                                                "Caf\xe9", "Guest",          "",      ""};
};

TEST_F(TitlesTest, AreAskedAfterTheFirstRefreshAndShownAsToolTips) {
  load_titled(titled_disc);
  const std::vector<std::string> sent = commands();
  ASSERT_GE(sent.size(), title_commands.size());
  EXPECT_THAT(
      std::vector<std::string>(sent.end() - static_cast<long>(title_commands.size()), sent.end()),
      ElementsAreArray(title_commands));
  EXPECT_EQ(services->unused_replies(), 0u);
  EXPECT_EQ(errors.str(), "");
  // Track 1 has no artist of its own: the disc's stands for it.
  EXPECT_EQ(display_tip(), "First, by The Generators");
  EXPECT_EQ(display_detail(), "First, by The Generators");
  EXPECT_EQ(track_tip(), "First, by The Generators");
  EXPECT_EQ(disc_tip(), "Tones, by The Generators");
  const DiscTitles expected{.album = "Tones",
                            .album_artist = "The Generators",
                            .tracks = {{"First", ""}, {"Caf\xc3\xa9", "Guest"}}};
  EXPECT_EQ(window_titles(), expected);
}

TEST_F(TitlesTest, AreNotAskedAgainWhileTheDiscStaysAndFollowTheShownTrack) {
  load_titled(titled_disc);
  take();
  refresh_again("playing", "02:00:01:00", "00:30:00");
  EXPECT_THAT(commands(), ::testing::Not(::testing::Contains(::testing::StartsWith("info"))));
  EXPECT_EQ(display_tip(), "Caf\xc3\xa9, by Guest");
  EXPECT_EQ(track_tip(), "Caf\xc3\xa9, by Guest");
  EXPECT_EQ(disc_tip(), "Tones, by The Generators");
  // Tool tips are no part of what the window draws and writes.
  EXPECT_THAT(form_log(), ::testing::Not(::testing::Contains(::testing::HasSubstr("Caf"))));

  refresh_again("playing", "03:00:01:00", "00:15:00");
  EXPECT_EQ(display_tip(), "");  // track 3 has no title
  EXPECT_EQ(disc_tip(), "Tones, by The Generators");
  EXPECT_EQ(services->unused_replies(), 0u);
}

TEST_F(TitlesTest, GoWithTheDiscAndAreAskedAgainForTheNextOne) {
  load_titled(titled_disc);
  replies({"open"});
  form.tick(TimerName::tmrUpdate);
  expect_no_tips();
  take();
  replies({"stopped", "true"});
  facts("3", "01:00:00:00", "00:15:00");
  replies({"01:00:00:00", "01:00:00", "Other disc", "", "", "", "", "", "", ""});
  form.tick(TimerName::tmrUpdate);
  const std::vector<std::string> sent = commands();
  EXPECT_THAT(
      std::vector<std::string>(sent.end() - static_cast<long>(title_commands.size()), sent.end()),
      ElementsAreArray(title_commands));
  EXPECT_EQ(disc_tip(), "Other disc");
  EXPECT_EQ(display_tip(), "");
  EXPECT_EQ(services->unused_replies(), 0u);
}

TEST_F(TitlesTest, ADiscWithoutCdTextShowsNone) {
  load_titled(std::vector<std::string>(title_commands.size(), ""));
  EXPECT_EQ(services->unused_replies(), 0u);
  expect_no_tips();
  EXPECT_EQ(window_titles(), DiscTitles());
}

TEST_F(TitlesTest, ADeviceThatRefusesThemGivesNoneAndNoError) {
  replies({"", "", "stopped", "true"});
  facts("3", "01:00:00:00", "00:15:00");
  replies({"01:00:00:00", "01:00:00", "Tones"});
  services->fail(274);  // "info <ID> artist": a driver that does not know the word
  form.run();
  EXPECT_EQ(errors.str(), "");
  expect_no_tips();
  EXPECT_EQ(services->unused_replies(), 0u);
  // Asked once for this disc, not at every refresh.
  take();
  refresh_again("stopped", "01:00:00:00");
  EXPECT_THAT(commands(), ::testing::Not(::testing::Contains(::testing::StartsWith("info"))));
}

// Without show_disc_titles the window sends exactly its designed commands.
TEST_F(WindowTest, AsksForNoTitlesUnlessToldTo) {
  load_stopped();
  refresh_again("stopped", "01:00:00:00");
  EXPECT_THAT(commands(), ::testing::Not(::testing::Contains(::testing::StartsWith("info"))));
  EXPECT_EQ(form.picture(PictureName::picDisplay).tool_tip(), "");
}

struct TitledCase {
  std::string name;
  std::string title;
  std::string artist;
  std::string shown;
};

class Titled : public ::testing::TestWithParam<TitledCase> {};

TEST_P(Titled, NamesTheArtistWhenThereIsOne) {
  EXPECT_EQ(titled(GetParam().title, GetParam().artist), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, Titled,
                         ::testing::ValuesIn(std::vector<TitledCase>{
                             {"TitleAndArtist", "First", "Gen", "First, by Gen"},
                             {"TitleAlone", "First", "", "First"},
                             {"ArtistAloneIsNoTitle", "", "Gen", ""},
                             {"Nothing", "", "", ""},
                         }),
                         support::case_name);

}  // namespace
}  // namespace testing
}  // namespace ui
