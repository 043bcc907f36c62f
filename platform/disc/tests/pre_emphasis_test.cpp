// Which tracks the image readers take as recorded with pre-emphasis: FLAGS PRE in a cue sheet,
// PRE_EMPHASIS (and NO PRE_EMPHASIS) in a TOC file.

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/disc/libcdio/libcdio_source.h"
#include "platform/disc/writer/cue_bin_writer.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace platform::disc {
namespace {

// Writes a real data file and, beside it, a cue or TOC sheet from the case, opens the sheet as an
// image and compares the pre-emphasis flag of the tracks read back with the expected list. Each
// case pairs a sheet text with one expected bool per track, in track order. The sheets point at
// made.bin, so that file has to exist before the sheet is opened. The cases differ only in flag
// lines, so the track layout stays the same throughout.
struct SheetCase {
  std::string name;
  std::string file;  // "disc.cue" or "disc.toc"
  std::string text;  // over made.bin: three audio tracks of 300 sectors
  std::vector<bool> flagged;
  friend void PrintTo(const SheetCase& c, std::ostream* out) { *out << c.name; }
};

class PreEmphasisFlag : public ::testing::TestWithParam<SheetCase> {};

TEST_P(PreEmphasisFlag, IsReadForEachTrack) {
  const SheetCase& c = GetParam();
  support::TempFolder folder("pre-emphasis");
  ASSERT_TRUE(folder.ok());
  ImageDescription description;
  description.tracks = {{300, TrackKind::audio}, {300, TrackKind::audio}, {300, TrackKind::audio}};
  std::string error;
  ASSERT_TRUE(write_cue_bin(folder.file("made.cue"), description, error)) << error;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // sheet before it is opened below.
  std::ofstream(folder.file(c.file)) << c.text;

  Failure failure;
  const auto source = open_drive_or_image(folder.file(c.file), failure);
  ASSERT_TRUE(source) << failure.reason;
  const auto toc = source->read_toc();
  ASSERT_TRUE(toc);
  std::vector<bool> flagged;
  for (const Track& track : toc->tracks) flagged.push_back(track.pre_emphasis);
  // Comparing whole vectors also catches a wrong number of tracks.
  EXPECT_EQ(flagged, c.flagged);
}

const std::string cue_head = "FILE \"made.bin\" BINARY\n";
const std::string toc_head = "CD_DA\n";
// Takes n from 0 to 2: n = 2 gives the start 00:08:00, while n = 3 would spell 00:012:00. The
// flags need their own line end, or the last one would run into FILE as one word.
std::string toc_track(int n, const std::string& flags) {
  return "TRACK AUDIO\n" + flags + "FILE \"made.bin\" 00:0" + std::to_string(4 * n) +
         ":00 00:04:00\n";
}

// The last TOC case puts PRE_EMPHASIS before NO PRE_EMPHASIS on one track and expects false, so
// the later statement wins. COPY after PRE_EMPHASIS must leave the flag set.
INSTANTIATE_TEST_SUITE_P(
    Sheets, PreEmphasisFlag,
    ::testing::ValuesIn(std::vector<SheetCase>{
        {"CueNoFlags",
         "disc.cue",
         cue_head + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:04:00\n"
                    "TRACK 03 AUDIO\nINDEX 01 00:08:00\n",
         {false, false, false}},
        {"CueFlagsPreOnTheSecond",
         "disc.cue",
         cue_head + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nFLAGS PRE\n"
                    "INDEX 01 00:04:00\nTRACK 03 AUDIO\nINDEX 01 00:08:00\n",
         {false, true, false}},
        {"CueAmongOtherFlagsInLowerCase",
         "disc.cue",
         cue_head + "TRACK 01 AUDIO\n  flags dcp pre 4ch\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
                    "INDEX 01 00:04:00\nTRACK 03 AUDIO\nFLAGS PRE\nINDEX 01 00:08:00\n",
         {true, false, true}},
        {"CueOtherFlagsOnly",
         "disc.cue",
         cue_head + "TRACK 01 AUDIO\nFLAGS DCP 4CH SCMS\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
                    "INDEX 01 00:04:00\nTRACK 03 AUDIO\nINDEX 01 00:08:00\n",
         {false, false, false}},
        // PRE as part of another word is no flag.
        {"CueWordHoldingPre",
         "disc.cue",
         cue_head + "TRACK 01 AUDIO\nFLAGS PREEMPH\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
                    "INDEX 01 00:04:00\nTRACK 03 AUDIO\nINDEX 01 00:08:00\n",
         {false, false, false}},
        {"TocPreEmphasisOnTheFirst",
         "disc.toc",
         toc_head + toc_track(0, "PRE_EMPHASIS\n") + toc_track(1, "") + toc_track(2, "COPY\n"),
         {true, false, false}},
        {"TocNoPreEmphasis",
         "disc.toc",
         toc_head + toc_track(0, "NO PRE_EMPHASIS\n") + toc_track(1, "PRE_EMPHASIS\nCOPY\n") +
             toc_track(2, "PRE_EMPHASIS\nNO PRE_EMPHASIS\n"),
         {false, true, false}},
    }),
    support::case_name);

}  // namespace
}  // namespace platform::disc
