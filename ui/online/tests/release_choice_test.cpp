// The releases of an answer that fit the disc, and the one the rule picks: broken and hostile
// answers give none and never more than they hold.

#include "ui/online/release_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testing/support/case_name.h"
#include "ui/online/testing/fixture_server.h"

namespace ui::online {
namespace {

using testing::disc_id_answer;
using testing::FixtureRelease;

constexpr const char* disc = "49HHV7Eb8UKF3aQiNmu1GR8vKTY-";
// Smaller than second_id in its last digit, which SmallestIdWhenAllElseIsEqual relies on.
constexpr const char* first_id = "8a9f0b2c-0000-4000-8000-000000000001";
constexpr const char* second_id = "8a9f0b2c-0000-4000-8000-000000000002";

// Title and artist are the same for every release made here, so only id, date, country and number
// of tracks can decide. Two tracks fit the disc, for which the tests pass 2 to fitting_releases().
FixtureRelease release(const std::string& id, const std::string& date, const std::string& country,
                       int tracks = 2) {
  FixtureRelease made{
      .id = id, .title = "Tones", .artist = "The Generators", .date = date, .country = country};
  for (int i = 1; i <= tracks; ++i) made.tracks.push_back({"Track title " + std::to_string(i)});
  return made;
}

TEST(FittingReleases, TakeTheMediumsTitlesAndCredits) {
  FixtureRelease one = release(first_id, "1998-05-04", "GB");
  one.tracks[1].artist = "Guest";
  const auto candidates = fitting_releases(disc_id_answer(disc, {one}), disc, 2);
  ASSERT_TRUE(candidates.has_value());
  ASSERT_EQ(candidates->size(), 1u);
  const Candidate& found = candidates->front();
  EXPECT_EQ(found.release, first_id);
  EXPECT_TRUE(found.carries_disc_id);
  // Track 2 keeps the credit it has of its own; track 1 has none and stays empty instead of
  // repeating the album's artist.
  EXPECT_EQ(found.titles,
            (DiscTitles{.album = "Tones",
                        .album_artist = "The Generators",
                        .tracks = {{"Track title 1", ""}, {"Track title 2", "Guest"}}}));
}

struct ChoiceCase {
  std::string name;
  std::vector<FixtureRelease> releases;
  std::string country;
  std::string chosen;  // empty: none
};

void PrintTo(const ChoiceCase& row, std::ostream* out) { *out << row.name; }

// Gives the release another disc ID, so that it can fit by its table alone.
FixtureRelease by_toc(FixtureRelease made) {
  made.disc_id = "otherDiscIdOfThatRelease000-";
  return made;
}

// A release that carries the disc's ID beats one that does not, even 2010 against 1990. Otherwise
// the earlier date wins; a bare 2001 comes before 2001-01, and an empty date after 2005, although
// as text it would sort first. On the same date the user's country decides, and when all else is
// equal the smaller id. A release of 3 tracks is no candidate for a disc of 2.
const std::vector<ChoiceCase> choice_cases = {
    {"OneRelease", {release(first_id, "2001", "US")}, "", first_id},
    {"EarliestDate",
     {release(second_id, "2001-03", "GB"), release(first_id, "2001-04", "GB")},
     "",
     second_id},
    {"YearBeforeMonthOfIt",
     {release(first_id, "2001-01", ""), release(second_id, "2001", "")},
     "",
     second_id},
    {"KnownDateBeforeNone",
     {release(first_id, "", ""), release(second_id, "2005", "")},
     "",
     second_id},
    {"UsersCountryOnTheSameDate",
     {release(first_id, "2001", "GB"), release(second_id, "2001", "DE")},
     "DE",
     second_id},
    {"SmallestIdWhenAllElseIsEqual",
     {release(second_id, "2001", "GB"), release(first_id, "2001", "GB")},
     "",
     first_id},
    {"DiscIdBeforeTableMatch",
     {by_toc(release(first_id, "1990", "")), release(second_id, "2010", "")},
     "",
     second_id},
    {"TableMatchAlone", {by_toc(release(first_id, "1990", ""))}, "", first_id},
    {"TrackCountDoesNotFit", {release(first_id, "2001", "", 3)}, "", ""},
    {"NoRelease", {}, "", ""},
};

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, FollowsTheRuleAndNeverTheOrderOfTheAnswer) {
  const ChoiceCase& row = GetParam();
  // The same releases are tried in both orders, so a choice that leaned on position would fail in
  // one of them.
  for (bool reversed : {false, true}) {
    std::vector<FixtureRelease> releases = row.releases;
    if (reversed) std::reverse(releases.begin(), releases.end());
    const auto candidates = fitting_releases(disc_id_answer(disc, releases), disc, 2);
    // Holds for NoRelease too: an empty list is a readable answer, and only text without a JSON
    // object gives nullopt.
    ASSERT_TRUE(candidates.has_value());
    const std::optional<KeptTitles> chosen = choose_release(*candidates, row.country);
    // No choice is compared as the empty text that the row holds for none.
    EXPECT_EQ(chosen ? chosen->release : "", row.chosen) << (reversed ? "reversed" : "in order");
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, Choice, ::testing::ValuesIn(choice_cases), support::case_name);

// Answers that break the format; each gives no release (nullopt: no JSON object at all).
struct BrokenCase {
  std::string name;
  std::string json;
  bool is_json = true;
};

void PrintTo(const BrokenCase& row, std::ostream* out) { *out << row.name; }

// Builds a release whose id and disc ID are good, so that only the fields passed in can spoil it.
// They are appended after existing members and so begin with a comma: ,"title":42 puts a number
// for the title between the id and the media.
std::string with_release(const std::string& release_fields, const std::string& medium_fields) {
  return std::string(R"({"id":")") + disc + R"(","releases":[{"id":")" + first_id + "\"" +
         release_fields + R"(,"media":[{"format":"CD","discs":[{"id":")" + disc + "\"}]" +
         medium_fields + "}]}]}";
}

// Positions 1 and 2 are the full list of the two-track disc, so a row that uses it is refused for
// its other fields.
const std::string two_tracks =
    R"(,"tracks":[{"position":1,"title":"A"},{"position":2,"title":"B"}])";

const std::vector<BrokenCase> broken_cases = {
    {"NotJson", "<html><body>Bad gateway</body></html>", false},
    {"JsonArray", "[1, 2, 3]", false},
    {"Truncated", disc_id_answer(disc, {release(first_id, "2001", "")}).substr(0, 200), false},
    // A CD stub: a title and tracks, no releases.
    {"CdStub",
     R"({"id":"x","title":"Stub","artist":"Someone","track-count":2,"tracks":[{"title":"A"},{"title":"B"}]})"},
    {"ReleasesNotAnArray", R"({"releases":{"id":"x"}})"},
    {"TitleNotAString", with_release(R"(,"title":42)", two_tracks)},
    {"TracksNotAnArray", with_release(R"(,"title":"T")", R"(,"tracks":"A, B")")},
    {"PositionMissing",
     with_release(R"(,"title":"T")", R"(,"tracks":[{"title":"A"},{"position":2,"title":"B"}])")},
    {"PositionTwice",
     with_release(R"(,"title":"T")",
                  R"(,"tracks":[{"position":1,"title":"A"},{"position":1,"title":"B"}])")},
    {"PositionPastTheDisc",
     with_release(R"(,"title":"T")",
                  R"(,"tracks":[{"position":1,"title":"A"},{"position":9,"title":"B"}])")},
    {"TrackCountDisagrees", with_release(R"(,"title":"T")", R"(,"track-count":5)" + two_tracks)},
    {"HugeTitle", with_release(R"(,"title":")" + std::string(100'000, 'x') + "\"", two_tracks)},
    {"ControlCharacter", with_release(R"(,"title":"Ton\u001b[2Jes")", two_tracks)},
    {"ReleaseIdNotAnId",
     R"({"releases":[{"id":"../../etc","title":"T","media":[{"discs":[{"id":")" +
         std::string(disc) + "\"}]" + two_tracks + "}]}]}"},
};

class BrokenAnswer : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenAnswer, GivesNoRelease) {
  const auto candidates = fitting_releases(GetParam().json, disc, 2);
  EXPECT_EQ(candidates.has_value(), GetParam().is_json);
  if (candidates) {
    EXPECT_THAT(*candidates, ::testing::IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, BrokenAnswer, ::testing::ValuesIn(broken_cases),
                         support::case_name);

// A broken release beside a good one leaves the good one.
TEST(FittingReleases, LeaveOutOnlyTheBrokenRelease) {
  std::string json = disc_id_answer(disc, {release(first_id, "2001", "")});
  const std::string broken = R"({"id":")" + std::string(second_id) + R"(","title":[],"media":[]},)";
  // The searched text is 12 characters long, so the broken release lands right after the bracket;
  // its trailing comma parts it from the good one.
  json.insert(json.find("\"releases\":[") + 12, broken);
  const auto candidates = fitting_releases(json, disc, 2);
  ASSERT_TRUE(candidates.has_value());
  ASSERT_EQ(candidates->size(), 1u);
  EXPECT_EQ(candidates->front().release, first_id);
}

// The cover's file is named after this id, so the shape matters beyond the service: capitals and
// missing hyphens are refused, and so is a slash in a text of the right length.
TEST(ReleaseId, IsShapedAsTheDatabasesIds) {
  EXPECT_TRUE(is_release_id(first_id));
  for (const char* text :
       {"", "8A9F0B2C-0000-4000-8000-000000000001", "../x", "8a9f0b2c-0000-4000-8000-00000000000/",
        "8a9f0b2c00000400080000000000000001"}) {
    EXPECT_FALSE(is_release_id(text)) << text;
  }
}

}  // namespace
}  // namespace ui::online
