#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/disc/disc_source.h"
#include "platform/disc/libcdio/libcdio_source.h"
#include "platform/disc/writer/patterns.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace platform::disc {
namespace {

std::string fixture(const std::string& name) { return std::string(DISC_FIXTURES_DIR) + "/" + name; }

struct BrokenImage {
  std::string name;
  std::string path;
  FailureCode code;
  std::string error_mentions;
};

class BrokenImages : public testing::TestWithParam<BrokenImage> {};

TEST_P(BrokenImages, AreRefusedWithAClearError) {
  Failure error;
  const auto source = open_drive_or_image(GetParam().path, error);
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(error.code, GetParam().code) << error.reason;
  EXPECT_NE(error.reason.find(GetParam().error_mentions), std::string::npos) << error.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BrokenImages,
    testing::ValuesIn(std::vector<BrokenImage>{
        {"CorruptCue", fixture("corrupt.cue"), FailureCode::invalid_image, "corrupt.cue"},
        {"CueNamingAMissingBin", fixture("missing_bin.cue"), FailureCode::invalid_image,
         "missing_bin.cue"},
        {"MissingFile", fixture("no_such_image.cue"), FailureCode::not_found, "No such file"},
        {"InAMissingFolder", fixture("no_such_folder/disc.cue"), FailureCode::not_found,
         "No such file"},
        {"Folder", DISC_FIXTURES_DIR, FailureCode::invalid_image, "folder"},
        {"IndexPastTheEndOfTheBin", fixture("index_past_end.cue"), FailureCode::invalid_image,
         "index_past_end.cue"},
        // A character device is never a CD drive on Linux, whose drives are block devices.
        {"CharacterDevice", "/dev/null", FailureCode::unusable_drive,
         "is a character device, not a CD drive"},
        {"Empty", "", FailureCode::no_drive, "no CD drive"},
    }),
    support::case_name);

// The data file ends half way through its fifth sector, though the cue sheet promises more: the
// disc ends with the last whole sector.
TEST(TruncatedBin, ReadsUpToItsLastWholeSectorThenStops) {
  Failure error;
  const auto source = open_drive_or_image(fixture("truncated.cue"), error);
  ASSERT_TRUE(source) << error.reason;
  const auto toc = source->read_toc();
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->tracks.size(), 2u);
  EXPECT_EQ(toc->tracks[1].start, 152);
  EXPECT_EQ(toc->leadout, 154);

  std::vector<std::byte> pcm(10 * bytes_per_sector, std::byte{0x55});
  EXPECT_EQ(source->read_audio(150, 10, pcm.data()), 4);
  for (std::size_t frame = 0; frame < 4 * samples_per_sector; ++frame) {
    ASSERT_EQ(decode_counter_at(pcm.data(), frame), 150u * samples_per_sector + frame);
  }
  for (std::size_t i = 4 * bytes_per_sector; i < pcm.size(); ++i) ASSERT_EQ(pcm[i], std::byte{0});
}

// Sheets written to crash a parser: huge names, a quote never closed, a file far too large to be
// a sheet, a track of no mode. Each is refused, none takes the process down.
struct HostileSheet {
  std::string name;
  std::string file_name;
  std::string text;
};

class HostileSheets : public testing::TestWithParam<HostileSheet> {};

TEST_P(HostileSheets, AreRefusedWithoutCrashing) {
  support::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.file(GetParam().file_name);
  {
    std::ofstream out(path);
    out << GetParam().text;
  }
  Failure error;
  EXPECT_EQ(open_drive_or_image(path, error), nullptr);
  EXPECT_FALSE(error.reason.empty());
}

const std::string huge_name(300000, 'a');
const std::string cue_tracks = " BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";

INSTANTIATE_TEST_SUITE_P(
    Parsers, HostileSheets,
    testing::ValuesIn(std::vector<HostileSheet>{
        {"CueWithAHugeQuotedName", "a.cue", "FILE \"" + huge_name + "\"" + cue_tracks},
        {"CueWithAHugeBareName", "b.cue", "FILE " + huge_name + cue_tracks},
        {"CueWithAnUnclosedQuote", "c.cue", "FILE \"abc" + cue_tracks},
        {"TocWithAHugeName", "d.toc", "CD_DA\nTRACK AUDIO\nFILE \"" + huge_name + "\" 0\n"},
        {"CueLargerThanAnySheet", "e.cue", "REM " + std::string(3 << 20, 'x') + "\n"},
        // libcdio divides by the sector size of a TRACK that names no mode.
        {"TocTrackWithoutAMode", "f.toc", "CD_DA\nTRACK\nSILENCE 00:01:00\n"},
        {"TocTrackWhoseModeIsAComment", "g.toc", "CD_DA\nTRACK // AUDIO\nDATAFILE \"g.toc\"\n"},
        {"TocTrackWhoseModeFollowsANul", "h.toc",
         std::string("CD_DA\nTRACK") + '\0' + "AUDIO\nSILENCE 00:01:00\n"},
    }),
    support::case_name);

// A FIFO as the image itself, under each name an image may have.
class FifoAsTheImage : public testing::TestWithParam<std::string> {};

TEST_P(FifoAsTheImage, IsRefusedAtOnce) {
  support::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.file(GetParam());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  Failure error;
  EXPECT_EQ(open_drive_or_image(path, error), nullptr);
  EXPECT_FALSE(error.reason.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, FifoAsTheImage,
                         testing::Values("disc.cue", "disc.toc", "disc.nrg", "disc.bin"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(info.param.find('.') + 1);
                         });

// A sheet whose data file is a FIFO: opening it would wait for a writer for good.
class SheetsNamingAFifo : public testing::TestWithParam<HostileSheet> {};

TEST_P(SheetsNamingAFifo, AreRefusedAtOnce) {
  support::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  ASSERT_EQ(mkfifo(folder.file("pipe.bin").c_str(), 0600), 0);
  const std::string path = folder.file(GetParam().file_name);
  {
    std::ofstream out(path);
    out << GetParam().text;
  }
  Failure error;
  EXPECT_EQ(open_drive_or_image(path, error), nullptr);
  EXPECT_EQ(error.code, FailureCode::invalid_image);
  EXPECT_NE(error.reason.find("pipe.bin is not a regular file"), std::string::npos) << error.reason;
}

const std::string cue_naming_the_fifo = "FILE \"pipe.bin\"" + cue_tracks;

INSTANTIATE_TEST_SUITE_P(DataFiles, SheetsNamingAFifo,
                         testing::ValuesIn(std::vector<HostileSheet>{
                             {"Cue", "a.cue", cue_naming_the_fifo},
                             {"CueOfTheFifosName", "pipe.cue", cue_naming_the_fifo},
                             {"Toc", "a.toc", "CD_DA\nTRACK AUDIO\nFILE \"pipe.bin\" 0 00:01:00\n"},
                         }),
                         support::case_name);

}  // namespace
}  // namespace platform::disc
