// Titles and performers from cue sheets, TOC files and raw CD-Text packs, as the disc source of an
// image gives them: cleaned, bounded, Latin-1, and never in the way of the disc itself.

#include "platform/disc/cd_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "cd_text_print.h"
#include "platform/disc/libcdio/libcdio_source.h"
#include "platform/disc/libcdio/testing/libcdio_image.h"
#include "platform/disc/writer/cue_bin_writer.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace platform::disc {

namespace {

// Two audio tracks of 20 and 10 seconds in made.bin, which every sheet below names.
class ImageTitles : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ImageDescription description;
    description.tracks = {{1500, TrackKind::audio}, {750, TrackKind::audio}};
    std::string error;
    ASSERT_TRUE(write_cue_bin(folder_.file("made.cue"), description, error)) << error;
  }

  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(folder_.file(name), std::ios::binary) << text;
    return folder_.file(name);
  }

  // The sheet of made.bin with `disc` before its first TRACK and `track1`, `track2` in its
  // tracks, which it numbers from `first`.
  std::string cue_sheet(const std::string& disc, const std::string& track1 = "",
                        const std::string& track2 = "", int first = 1) {
    const auto number = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return disc + "FILE \"made.bin\" BINARY\n  TRACK " + number(first) + " AUDIO\n" + track1 +
           "    INDEX 01 00:00:00\n  TRACK " + number(first + 1) + " AUDIO\n" + track2 +
           "    INDEX 01 00:20:00\n";
  }

  // What our reader makes of `path`; the disc must open with its two tracks whatever its titles.
  CdText titles_of(const std::string& path) {
    Failure error;
    const auto source = open_drive_or_image(path, error);
    EXPECT_TRUE(source) << error.reason;
    if (!source) return {};
    const auto toc = source->read_toc();
    EXPECT_TRUE(toc && toc->tracks.size() == 2u);
    return source->cd_text();
  }

  support::TempFolder folder_;
};

struct CueCase {
  std::string name;
  std::string disc = {};
  std::string track1 = {};
  std::string track2 = {};
  CdText expected = {};
  // libcdio reads the same titles from it (plain text, as its own cue parser takes it).
  bool libcdio_agrees = false;
  std::string before = {};  // the sheet's first bytes, before `disc`
  int first = 1;            // the number of its first track
};

// UTF-8's byte order mark, as editors on other systems write it before the first line.
const std::string bom = "\xEF\xBB\xBF";

std::string repeated(char c, std::size_t count) { return std::string(count, c); }

const std::vector<CueCase> cue_cases = {
    {.name = "NoTitles", .libcdio_agrees = true},
    {.name = "DiscAndTracks",
     .disc = "TITLE \"Tones\"\nPERFORMER \"The Generators\"\n",
     .track1 = "    TITLE \"First\"\n",
     .track2 = "    TITLE \"Second\"\n    PERFORMER \"Guest\"\n",
     .expected = {.disc = {"Tones", "The Generators"},
                  .tracks = {{"First", ""}, {"Second", "Guest"}}},
     .libcdio_agrees = true},
    {.name = "OnlyTheSecondTrack",
     .track2 = "    TITLE \"Second\"\n",
     .expected = {.tracks = {{}, {"Second", ""}}},
     .libcdio_agrees = true},
    {.name = "UnquotedAndLowerCase",
     .disc = "title Plain words  \r\n",
     .expected = {.disc = {"Plain words", ""}}},
    {.name = "EmptyTextIsNone", .disc = "TITLE \"\"\nPERFORMER \"   \"\n"},
    {.name = "ControlCharactersDropped",
     .disc = "TITLE \"A\x01\x1b[31mB\x7f\x85\tC\"\n",
     .expected = {.disc = {"A[31mBC", ""}}},
    {.name = "Latin1BytesKept",
     .disc = "TITLE \"Caf\xe9 \xbc\"\n",
     .expected = {.disc = {"Caf\xe9 \xbc", ""}}},
    {.name = "Utf8ReadAsUtf8",
     .disc = "TITLE \"Caf\xc3\xa9 \xe2\x82\xac\"\n",
     .expected = {.disc = {"Caf\xe9 ?", ""}}},
    {.name = "HostileLengthCut",
     .disc = "TITLE \"" + repeated('x', 5000) + "\"\nPERFORMER " + repeated('y', 200) + "\n",
     .expected = {.disc = {repeated('x', max_cd_text_bytes), repeated('y', max_cd_text_bytes)}}},
    {.name = "RemarksAreNoTitles", .disc = "REM TITLE \"Not this\"\nREM PERFORMER x\n"},
    {.name = "LastLineWins",
     .disc = "TITLE \"Old\"\nTITLE \"New\"\n",
     .expected = {.disc = {"New", ""}}},
    {.name = "ByteOrderMarkBeforeTheTitle",
     .disc = "TITLE \"Tones\"\nPERFORMER \"The Generators\"\n",
     .track1 = "    TITLE \"First\"\n",
     .expected = {.disc = {"Tones", "The Generators"}, .tracks = {{"First", ""}}},
     .before = bom},
    {.name = "ByteOrderMarkBeforeThePerformer",
     .disc = "PERFORMER \"The Generators\"\nTITLE \"Tones\"\n",
     .expected = {.disc = {"Tones", "The Generators"}},
     .before = bom},
    {.name = "ByteOrderMarkBeforeARemark",
     .disc = "REM GENRE Test\nTITLE \"Tones\"\n",
     .expected = {.disc = {"Tones", ""}},
     .before = bom},
    {.name = "ByteOrderMarkBeforeTheFile",
     .track1 = "    TITLE \"First\"\n",
     .expected = {.tracks = {{"First", ""}}},
     .before = bom},
    {.name = "FirstTrackNumbered4",
     .disc = "TITLE \"Tones\"\n",
     .track1 = "    TITLE \"Four\"\n",
     .track2 = "    TITLE \"Five\"\n    PERFORMER \"Guest\"\n",
     .expected = {.disc = {"Tones", ""}, .tracks = {{"Four", ""}, {"Five", "Guest"}}},
     .first = 4},
};

void PrintTo(const CueCase& row, std::ostream* out) { *out << row.name; }

class CueTitles : public ImageTitles, public testing::WithParamInterface<CueCase> {};

TEST_P(CueTitles, AsTheSheetGivesThem) {
  const CueCase& row = GetParam();
  const std::string path =
      write("disc.cue", row.before + cue_sheet(row.disc, row.track1, row.track2, row.first));
  EXPECT_EQ(titles_of(path), row.expected);
  if (row.libcdio_agrees) {
    std::string error;
    const auto libcdio = open_cdio_image(path, error);
    ASSERT_TRUE(libcdio) << error;
    EXPECT_EQ(libcdio->cd_text(), row.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, CueTitles, testing::ValuesIn(cue_cases), support::case_name);

TEST_F(ImageTitles, AnOpenTrayHasNone) {
  Failure error;
  const auto source = open_drive_or_image(
      write("disc.cue", cue_sheet("TITLE \"Tones\"\n", "    TITLE \"First\"\n")), error);
  ASSERT_TRUE(source) << error.reason;
  ASSERT_TRUE(source->set_tray(true));
  EXPECT_EQ(source->cd_text(), CdText());
  ASSERT_TRUE(source->set_tray(false));
  EXPECT_EQ(source->cd_text().disc.title, "Tones");
  EXPECT_EQ(source->cd_text().track(1).title, "First");
  EXPECT_EQ(source->cd_text().track(2), CdTextEntry());
  EXPECT_EQ(source->cd_text().track(0), CdTextEntry());
  EXPECT_EQ(source->cd_text().track(100), CdTextEntry());
}

TEST_F(ImageTitles, ASheetTheReaderRefusesGivesNoTitles) {
  // The titles come from the statements the reader reads: a TRACK it refuses refuses the sheet,
  // and no title of it reaches anyone.
  const std::string path =
      write("disc.cue",
            "TITLE \"Disc\"\nFILE \"made.bin\" BINARY\nTRACK 01 AUDIO\nTITLE \"One\"\n"
            "INDEX 01 00:00:00\nTRACK 0x AUDIO\nTITLE \"Lost\"\nINDEX 01 00:20:00\n");
  Failure error;
  EXPECT_EQ(open_drive_or_image(path, error), nullptr);
  EXPECT_NE(error.reason.find("line 6: a track number is 1 to 99"), std::string::npos)
      << error.reason;
}

TEST_F(ImageTitles, TocFileCdTextBlocks) {
  const std::string path =
      write("disc.toc",
            "CD_DA\n"
            "CD_TEXT {\n"
            "  LANGUAGE_MAP { 0 : EN 1 : DE }\n"
            "  LANGUAGE 0 {\n"
            "    TITLE \"Tones\"\n"
            "    TOC_INFO1 { 0, 1, 2, 0, 0 }\n"
            "    PERFORMER \"The Generators\"\n"
            "  }\n"
            "  LANGUAGE 1 { TITLE \"T\\\"one\" PERFORMER \"Die Generatoren\" }\n"
            "}\n"
            "TRACK AUDIO\n"
            "CD_TEXT { LANGUAGE 0 { TITLE \"First\" PERFORMER \"\" } }\n"
            "FILE \"made.bin\" 0 00:20:00\n"
            "TRACK AUDIO\n"
            "CD_TEXT { LANGUAGE 1 { TITLE \"Zweite\" } LANGUAGE 0 { PERFORMER \"Guest\" } }\n"
            "FILE \"made.bin\" 00:20:00 00:10:00\n");
  EXPECT_EQ(titles_of(path), (CdText{.disc = {"Tones", "The Generators"},
                                     .tracks = {{"First", ""}, {"", "Guest"}}}));
}

// Raw CD-Text packs: 18 bytes each, the texts of one type running through them NUL-terminated,
// track after track.
struct Pack {
  std::uint8_t type = 0x80;
  std::uint8_t track = 0;
  std::uint8_t block_and_position = 0;  // bit 7: double-byte text, bits 4-6: the block
  std::string text = {};                // twelve bytes, padded with NULs
};

std::string packs_of(const std::vector<Pack>& packs) {
  std::string bytes;
  std::uint8_t sequence = 0;
  for (const Pack& pack : packs) {
    std::string text = pack.text;
    text.resize(12, '\0');
    bytes += static_cast<char>(pack.type);
    bytes += static_cast<char>(pack.track);
    bytes += static_cast<char>(sequence++);
    bytes += static_cast<char>(pack.block_and_position);
    bytes += text;
    bytes += std::string(2, '\0');  // the CRC, which nobody checks
  }
  return bytes;
}

std::optional<CdText> from_packs(const std::string& bytes) {
  return cd_text_from_packs(std::as_bytes(std::span(bytes)));
}

// The titles "Tones", "First", "Second" and the performers "Gen", "Gen", "Guest".
const std::vector<Pack> good_packs = {
    {.type = 0x80, .track = 0, .text = std::string("Tones\0First\0", 12)},
    {.type = 0x80, .track = 2, .text = std::string("Second\0", 7)},
    {.type = 0x81, .track = 0, .text = std::string("Gen\0\t\0Guest\0", 12)},
    {.type = 0x8F, .track = 0, .text = std::string("\0\x01\x02", 3)},  // ISO-8859-1
};
const CdText good_text = {.disc = {"Tones", "Gen"},
                          .tracks = {{"First", "Gen"}, {"Second", "Guest"}}};

TEST(CdTextPacks, TitlesAndPerformersOfTheFirstBlock) {
  EXPECT_EQ(from_packs(packs_of(good_packs)), good_text);

  // A .cdt file: a size header first, and perhaps a NUL at the end.
  const std::string packs = packs_of(good_packs);
  EXPECT_EQ(from_packs(std::string("\x00\x4a\x00\x00", 4) + packs), good_text);
  EXPECT_EQ(from_packs(std::string("\x00\x4a\x00\x00", 4) + packs + std::string(1, '\0')),
            good_text);

  // Another block (another language) and double-byte packs are no part of it.
  std::vector<Pack> more = good_packs;
  more.push_back({.type = 0x80, .track = 0, .block_and_position = 0x10, .text = "Andere"});
  more.push_back({.type = 0x80, .track = 0, .block_and_position = 0x80, .text = "\x82\xa0"});
  EXPECT_EQ(from_packs(packs_of(more)), good_text);

  // A text running over several packs is cut where any field is.
  std::vector<Pack> long_title;
  for (int i = 0; i < 40; ++i) long_title.push_back({.type = 0x80, .text = repeated('a', 12)});
  long_title.push_back({.type = 0x80, .text = std::string("\0", 1)});
  EXPECT_EQ(from_packs(packs_of(long_title)),
            (CdText{.disc = {repeated('a', max_cd_text_bytes), ""}}));
}

TEST(CdTextPacks, ABlockInAnotherCharacterSetGivesNone) {
  std::vector<Pack> japanese = good_packs;
  japanese.back().text = std::string("\x80\x01\x02", 3);  // MS-JIS
  EXPECT_EQ(from_packs(packs_of(japanese)), CdText());
}

struct BadPacksCase {
  std::string name;
  std::string bytes;
};

const std::vector<BadPacksCase> bad_packs_cases = {
    {"Empty", ""},
    {"NotWholePacks", packs_of(good_packs).substr(0, 30)},
    {"NoPackType", std::string(18, 'A')},
    {"HeaderAlone", std::string("\x00\x02\x00\x00", 4)},
    {"TooLong", packs_of(std::vector<Pack>(8 * 256 + 1, Pack{.text = "x"}))},
};

class BadPacks : public testing::TestWithParam<BadPacksCase> {};

TEST_P(BadPacks, AreNoCdText) { EXPECT_EQ(from_packs(GetParam().bytes), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(Bytes, BadPacks, testing::ValuesIn(bad_packs_cases), support::case_name);

TEST_F(ImageTitles, CdTextFileFillsInWhatTheSheetLeavesOut) {
  write("disc.cdt", packs_of(good_packs));
  const std::string path =
      write("disc.cue", cue_sheet("CDTEXTFILE \"disc.cdt\"\nTITLE \"From the sheet\"\n"));
  EXPECT_EQ(titles_of(path), (CdText{.disc = {"From the sheet", "Gen"},
                                     .tracks = {{"First", "Gen"}, {"Second", "Guest"}}}));
}

TEST_F(ImageTitles, ACdTextFileThatIsMissingOrBrokenGivesNoTitles) {
  EXPECT_EQ(titles_of(write("missing.cue", cue_sheet("CDTEXTFILE \"nowhere.cdt\"\n"))), CdText());
  write("broken.cdt", "not packs at all");
  EXPECT_EQ(titles_of(write("broken.cue", cue_sheet("CDTEXTFILE \"broken.cdt\"\n"))), CdText());
  // A folder, or a file far larger than any CD-Text, is not read.
  std::filesystem::create_directory(folder_.file("folder.cdt"));
  EXPECT_EQ(titles_of(write("folder.cue", cue_sheet("CDTEXTFILE \"folder.cdt\"\n"))), CdText());
  write("huge.cdt", packs_of(good_packs) + std::string(1 << 20, '\0'));
  EXPECT_EQ(titles_of(write("huge.cue", cue_sheet("CDTEXTFILE \"huge.cdt\"\n"))), CdText());
}

}  // namespace
}  // namespace platform::disc
