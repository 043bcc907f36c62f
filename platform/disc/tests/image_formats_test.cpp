// Images whose data file libcdio would not find by itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/disc/libcdio/libcdio_source.h"
#include "platform/disc/writer/cue_bin_writer.h"
#include "platform/disc/writer/patterns.h"
#include "testing/support/temp_folder.h"

namespace platform::disc {
namespace {

// Checks that sheets written by hand lead to the right data file and track layout. SetUp writes
// one counter-patterned image, made.cue with its made.bin; each test then adds a sheet of its own
// that names made.bin and opens that. Sheets that should work all describe the same two tracks, so
// they share expect_two_tracks.
class ImageFormats : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ImageDescription description;
    // 1500 sectors are 20 seconds at 75 a second, which is why the sheets below put track 2 at
    // 00:20:00.
    description.tracks = {{1500, TrackKind::audio}, {750, TrackKind::audio}};
    description.pattern = Pattern::counter;
    std::string error;
    ASSERT_TRUE(write_cue_bin(folder_.file("made.cue"), description, error)) << error;
    // The current directory is elsewhere, so relative names must not resolve against it.
    ASSERT_NE(std::filesystem::current_path(), std::filesystem::path(folder_.file("")));
  }

  void write(const std::string& name, const std::string& text) {
    // The stream is a temporary, so the text is flushed and the file closed before the image is
    // opened.
    std::ofstream(folder_.file(name)) << text;
  }

  void expect_two_tracks(const std::string& path) {
    Failure error;
    const auto source = open_drive_or_image(path, error);
    ASSERT_TRUE(source) << error.reason;
    const auto toc = source->read_toc();
    ASSERT_TRUE(toc);
    ASSERT_EQ(toc->tracks.size(), 2u);
    EXPECT_EQ(toc->tracks[0].number, 1);
    EXPECT_EQ(toc->tracks[1].number, 2);
    // 150 + 1500; the leadout follows 750 sectors later, at 2400.
    EXPECT_EQ(toc->tracks[1].start, 1650);
    EXPECT_EQ(toc->leadout, 2400);
    std::vector<std::byte> pcm(bytes_per_sector);
    ASSERT_EQ(source->read_audio(1650, 1, pcm.data()), 1);
    // Frame 7 of sector 1650 must decode to 1650 * 588 + 7 = 970207, which proves the samples come
    // from the right place in made.bin.
    EXPECT_EQ(decode_counter_at(pcm.data(), 7), 1650u * samples_per_sector + 7);
  }

  support::TempFolder folder_;
};

TEST_F(ImageFormats, TocFileNamesResolveBesideTheTocFile) {
  // The second FILE starts 20 seconds in and runs 10, ending exactly where the 2250-sector data
  // file does.
  write("disc.toc",
        "CD_DA\n"
        "TRACK AUDIO\nFILE \"made.bin\" 0 00:20:00\n"
        "TRACK AUDIO\nFILE \"made.bin\" 00:20:00 00:10:00\n");
  expect_two_tracks(folder_.file("disc.toc"));
}

TEST_F(ImageFormats, CueSheetMayNameADataFileOfAnotherName) {
  // No other.bin exists, so a reader that derived the data file's name from the sheet's would find
  // nothing.
  write("other.cue",
        "FILE \"made.bin\" BINARY\n"
        "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    INDEX 01 00:20:00\n");
  expect_two_tracks(folder_.file("other.cue"));
}

// As libcdio's test sheet cdda_4_5.cue numbers them: the disc plays them as its tracks 1 and 2.
TEST_F(ImageFormats, CueSheetMayNumberItsFirstTrackAbove1) {
  write("four.cue",
        "FILE \"made.bin\" BINARY\n"
        "  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n"
        "  TRACK 05 AUDIO\n    INDEX 01 00:20:00\n");
  expect_two_tracks(folder_.file("four.cue"));
}

TEST_F(ImageFormats, CueSheetWhoseTracksDoNotRunOnFromTheFirstIsRefused) {
  // Starting at 4 is allowed, as the test before shows, so the step from 4 to 6 is what must be
  // refused.
  write("gap.cue",
        "FILE \"made.bin\" BINARY\n"
        "  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n"
        "  TRACK 06 AUDIO\n    INDEX 01 00:20:00\n");
  Failure error;
  EXPECT_EQ(open_drive_or_image(folder_.file("gap.cue"), error), nullptr);
  EXPECT_NE(error.reason.find("track 6 follows track 4; tracks are numbered one after another"),
            std::string::npos)
      << error.reason;
}

}  // namespace
}  // namespace platform::disc
