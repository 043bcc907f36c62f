// The file of a disc's titles, as the store and the cache keep them and a user edits them.

#include "ui/online/title_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testing/support/case_name.h"

namespace ui::online {
namespace {

// The second title holds a character of two UTF-8 bytes and its track an artist of its own, so the
// round trip covers both.
const KeptTitles kept_disc{.release = "8a9f0b2c-0000-4000-8000-000000000001",
                           .titles = {.album = "Tones",
                                      .album_artist = "The Generators",
                                      .tracks = {{"First", ""}, {"Caf\xc3\xa9", "Guest"}}}};

TEST(TitleFile, ReadsBackWhatItWrote) {
  const std::string text = write_title_file("49HHV7Eb8UKF3aQiNmu1GR8vKTY-", kept_disc);
  EXPECT_THAT(text, ::testing::HasSubstr("\ntrack 2 artist: Guest\n"));
  EXPECT_EQ(read_title_file(text, 2), kept_disc);
}

TEST(TitleFile, TakesAFileWrittenByHand) {
  // Line ends, spacing and order are mixed on purpose. The unknown key, track 7 of 3 and track x
  // are passed over without refusing the rest.
  const std::string text =
      "# my own titles\r\n"
      "title:   Tones  \r\n"
      "track 3: Third\n"
      "\n"
      "track 1 artist: Someone\n"
      "colour: blue\n"
      "track 7: past the disc's end\n"
      "track x: no number\n";
  const auto kept = read_title_file(text, 3);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->release, "");
  // The list has an entry for each of the 3 tracks, empty for track 2, which the file does not
  // name.
  EXPECT_EQ(kept->titles,
            (DiscTitles{.album = "Tones", .tracks = {{"", "Someone"}, {"", ""}, {"Third", ""}}}));
}

struct RefusedCase {
  std::string name;
  std::string text;
};

void PrintTo(const RefusedCase& row, std::ostream* out) { *out << row.name; }

// A file without a single known value gives nullopt, not empty titles. The lone byte e9 is no
// valid UTF-8, while the c3 a9 of kept_disc is. Binary states its length, 8 + 2 + 8 = 18, because
// a string built without one would end at the first zero byte.
const std::vector<RefusedCase> refused_cases = {
    {"Empty", ""},
    {"OnlyComments", "# nothing\n\n"},
    {"NothingItKnows", "colour: blue\n"},
    {"ControlCharacter", "title: To\x01nes\n"},
    {"InvalidUtf8", "title: Caf\xe9\n"},
    {"HugeValue", "title: " + std::string(5000, 'a') + "\n"},
    {"Binary", std::string("\x89PNG\r\n\x1a\n\0\0title: x", 18)},
};

class RefusedTitleFile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTitleFile, GivesNoTitles) {
  EXPECT_EQ(read_title_file(GetParam().text, 10), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedTitleFile, ::testing::ValuesIn(refused_cases),
                         support::case_name);

}  // namespace
}  // namespace ui::online
