// The text fix-ups made before libcdio's parsers see a cue sheet or TOC file.

#include "platform/disc/libcdio/testing/libcdio_sheets.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "testing/support/case_name.h"

namespace platform::disc::libcdio_sheets {
namespace {

// One row for track_without_mode. A row that leaves out `line` expects 0, meaning that no line is
// at fault.
struct TrackCase {
  const char* name;
  std::string text;
  std::size_t line = 0;  // of the first TRACK without its mode, 0 for none
};

// Carries no fixture state; it exists so that the rows below can be bound to this test alone.
class TrackWithoutMode : public ::testing::TestWithParam<TrackCase> {};

// Compares only the line number, which counts from 1, so a wrong count of earlier lines fails as
// surely as a missed TRACK.
TEST_P(TrackWithoutMode, FindsTheFirstLineLibcdioWouldDivideByZeroOn) {
  EXPECT_EQ(track_without_mode(GetParam().text), GetParam().line);
}

using namespace std::string_literals;

// The BeforeANul row needs the `s` suffix: built from a plain literal, the string would end at the
// NUL and the row would no longer test the cut there. In BeforeAComment the line is cut to "TRACK
// ", so the AUDIO after the slashes does not count as a mode. WithBlanksAround has a carriage
// return after the keyword, which must count as blank for sheets with CRLF line ends. TRACKS and
// CD_TEXT_TRACK are compared as whole words and so do not match.
INSTANTIATE_TEST_SUITE_P(
    Lines, TrackWithoutMode,
    ::testing::Values(
        TrackCase{.name = "Empty", .text = ""},
        TrackCase{.name = "EveryTrackHasItsMode",
                  .text = "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0\nTRACK MODE1\n"},
        TrackCase{.name = "AloneOnTheFirstLine", .text = "TRACK\nFILE \"a.bin\" 0\n", .line = 1},
        TrackCase{.name = "AfterAGoodTrack",
                  .text = "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0\nTRACK\n",
                  .line = 4},
        TrackCase{.name = "WithBlanksAround", .text = "CD_DA\n \t TRACK \t\r\n", .line = 2},
        TrackCase{.name = "BeforeAComment", .text = "TRACK // AUDIO\n", .line = 1},
        TrackCase{.name = "BeforeANul", .text = "TRACK\0AUDIO\n"s, .line = 1},
        TrackCase{.name = "OnTheLastLineWithoutNewline", .text = "CD_DA\nTRACK", .line = 2},
        TrackCase{.name = "InAComment", .text = "// TRACK\nTRACK AUDIO\n"},
        TrackCase{.name = "LowerCaseIsNoKeyword", .text = "track\n"},
        TrackCase{.name = "PartOfAWord", .text = "TRACKS\nCD_TEXT_TRACK\n"}),
    support::case_name);

// One row for toc_with_absolute_names. Designated initializers must follow the order of the
// fields, and a row without `data_files` expects that no name is collected.
struct TocCase {
  const char* name;
  std::string text;
  std::string folder = "/discs";
  std::string expected;
  std::vector<std::string> data_files = {};
};

class AbsoluteNames : public ::testing::TestWithParam<TocCase> {};

// Checks both results of one call, since the rewritten text and the list of names are built in the
// same loop and have to agree. The paths are turned into strings to match the type of the row's
// list.
TEST_P(AbsoluteNames, MakesEveryQuotedNameAbsoluteAndLeavesTheRest) {
  const TocCase& row = GetParam();
  const AbsoluteToc toc = toc_with_absolute_names(row.text, row.folder);
  EXPECT_EQ(toc.text, row.expected);
  std::vector<std::string> names;
  for (const auto& path : toc.data_files) names.push_back(path.string());
  EXPECT_EQ(names, row.data_files);
}

// Rows whose name is unquoted, unclosed or empty expect the text back unchanged and an empty list,
// because such a name is skipped rather than reported. KeywordAtTheEnd covers the bounds check:
// the position after the keyword equals the text's size, so no character may be read there.
// RelativeFolder shows that the folder is joined as given: "discs" yields "discs/a.bin", which is
// still relative, so a caller who needs an absolute path must pass an absolute folder.
INSTANTIATE_TEST_SUITE_P(
    Statements, AbsoluteNames,
    ::testing::Values(
        TocCase{
            .name = "NoFiles", .text = "CD_DA\nTRACK AUDIO\n", .expected = "CD_DA\nTRACK AUDIO\n"},
        TocCase{.name = "RelativeFile",
                .text = "TRACK AUDIO\nFILE \"a.bin\" 0\n",
                .expected = "TRACK AUDIO\nFILE \"/discs/a.bin\" 0\n",
                .data_files = {"/discs/a.bin"}},
        TocCase{.name = "AbsoluteFileStays",
                .text = "FILE \"/elsewhere/a.bin\" 0",
                .expected = "FILE \"/elsewhere/a.bin\" 0",
                .data_files = {"/elsewhere/a.bin"}},
        TocCase{.name = "AudioAndDataFilesInOrder",
                .text = "AUDIOFILE \"one.wav\" 0\nDATAFILE \"sub/two.bin\"\n",
                .expected = "AUDIOFILE \"/discs/one.wav\" 0\nDATAFILE \"/discs/sub/two.bin\"\n",
                .data_files = {"/discs/one.wav", "/discs/sub/two.bin"}},
        TocCase{.name = "BlanksBeforeTheName",
                .text = "FILE \t \"a.bin\" 0\n",
                .expected = "FILE \t \"/discs/a.bin\" 0\n",
                .data_files = {"/discs/a.bin"}},
        TocCase{
            .name = "UnquotedNameStays", .text = "FILE a.bin 0\n", .expected = "FILE a.bin 0\n"},
        TocCase{.name = "UnclosedQuoteStays",
                .text = "FILE \"a.bin 0\n",
                .expected = "FILE \"a.bin 0\n"},
        TocCase{.name = "EmptyNameStays", .text = "FILE \"\" 0\n", .expected = "FILE \"\" 0\n"},
        TocCase{.name = "KeywordWithoutBlankIsNoStatement",
                .text = "FILEX \"a.bin\"\n",
                .expected = "FILEX \"a.bin\"\n"},
        TocCase{
            .name = "KeywordAtTheEnd", .text = "TRACK AUDIO FILE", .expected = "TRACK AUDIO FILE"},
        TocCase{.name = "RelativeFolder",
                .text = "FILE \"a.bin\" 0",
                .folder = "discs",
                .expected = "FILE \"discs/a.bin\" 0",
                .data_files = {"discs/a.bin"}}),
    support::case_name);

// One row for cue_data_file. Leaving out `data_file` expects nullopt, which is distinct from an
// empty string.
struct CueCase {
  const char* name;
  std::string text;
  std::optional<std::string> data_file = std::nullopt;
};

class CueDataFile : public ::testing::TestWithParam<CueCase> {};

// Compares optionals, so a row expecting nullopt fails if any name comes back, even an empty one.
TEST_P(CueDataFile, IsTheNameInTheFirstFileLine) {
  EXPECT_EQ(cue_data_file(GetParam().text), GetParam().data_file);
}

// AnyCaseIndented has a lower-case keyword behind a newline, a tab and a space, so it covers both
// the case folding and the skipping of leading blanks. In FileInsideALine the first word is REM,
// so the FILE after it is ignored. The last two rows pin the length limit from both sides:
// PATH_MAX + 1 characters give nullopt, PATH_MAX characters are returned whole.
INSTANTIATE_TEST_SUITE_P(
    Sheets, CueDataFile,
    ::testing::Values(
        CueCase{.name = "Quoted",
                .text = "FILE \"my disc.bin\" BINARY\n  TRACK 01 AUDIO\n",
                .data_file = "my disc.bin"},
        CueCase{.name = "Unquoted", .text = "FILE disc.bin BINARY\n", .data_file = "disc.bin"},
        CueCase{.name = "AnyCaseIndented",
                .text = "REM x\r\n\t file \"a.bin\" BINARY\r\n",
                .data_file = "a.bin"},
        CueCase{.name = "FirstOfTwo",
                .text = "FILE \"a.bin\" BINARY\nFILE \"b.bin\" BINARY\n",
                .data_file = "a.bin"},
        CueCase{.name = "NoFileLine", .text = "TRACK 01 AUDIO\n"},
        CueCase{.name = "FileInsideALine", .text = "REM FILE \"a.bin\"\n"},
        CueCase{.name = "NoName", .text = "FILE"},
        CueCase{.name = "EmptyName", .text = "FILE \"\" BINARY\n"},
        CueCase{.name = "UnclosedQuote", .text = "FILE \"a.bin BINARY\n"},
        CueCase{.name = "NameLongerThanAPath",
                .text = "FILE \"" + std::string(PATH_MAX + 1, 'a') + "\" BINARY\n"},
        CueCase{.name = "NameAsLongAsAPath",
                .text = "FILE " + std::string(PATH_MAX, 'a') + " BINARY\n",
                .data_file = std::string(PATH_MAX, 'a')}),
    support::case_name);

// One row for replaced; `expected` is the whole resulting text.
struct ReplaceCase {
  const char* name;
  std::string text;
  std::string from;
  std::string to;
  std::string expected;
};

class Replaced : public ::testing::TestWithParam<ReplaceCase> {};

// Each occurrence in the original text is replaced once, and text that was just inserted is not
// searched again.
TEST_P(Replaced, ReplacesEachOccurrenceOnce) {
  const ReplaceCase& row = GetParam();
  EXPECT_EQ(replaced(row.text, row.from, row.to), row.expected);
}

// ToTextHoldingFrom would never finish if the search resumed at the start of the inserted text.
// Instead "ab ab" becomes "abab ab", the search goes on from 4, finds the second "ab" at 5 and
// ends with "abab abab". ToEmpty covers the opposite case, where the search position does not
// advance: after the X at 1 is removed, the search resumes at 1 in "abXc" and finds the next at 2.
INSTANTIATE_TEST_SUITE_P(
    Messages, Replaced,
    ::testing::Values(
        ReplaceCase{.name = "Every",
                    .text = "/t/image.bin: bad; /t/image.bin: worse",
                    .from = "/t/image.bin",
                    .to = "/d/a.bin",
                    .expected = "/d/a.bin: bad; /d/a.bin: worse"},
        ReplaceCase{.name = "ToTextHoldingFrom",
                    .text = "ab ab",
                    .from = "ab",
                    .to = "abab",
                    .expected = "abab abab"},
        ReplaceCase{.name = "NotThere", .text = "abc", .from = "x", .to = "y", .expected = "abc"},
        ReplaceCase{.name = "EmptyFrom", .text = "abc", .from = "", .to = "y", .expected = "abc"},
        ReplaceCase{.name = "ToEmpty", .text = "aXbXc", .from = "X", .to = "", .expected = "abc"}),
    support::case_name);

}  // namespace
}  // namespace platform::disc::libcdio_sheets
