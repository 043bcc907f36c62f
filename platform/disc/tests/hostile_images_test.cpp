// Our image readers on images that are broken or written to hurt: each is refused at once with a
// clear error, or opens with a table of contents that holds together, and nothing the attempt
// opened stays open.

#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/disc/disc_image.h"
#include "platform/disc/libcdio/libcdio_source.h"
#include "platform/disc/tests/hostile_images.h"
#include "platform/disc/writer/patterns.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace platform::disc {
namespace {

using hostile::Case;
using hostile::Outcome;

// Builds disc images in a temporary folder, opens them, and compares what the reader reports with
// what was put in. The table cases check either a refusal, which both open functions must word
// alike, or a track list that holds together. The single-image tests rely on a counter pattern: a
// stereo frame encodes a running position, so sectors read back show which part of the data file
// they came from. The remaining tests watch the process itself: its temporary directory setting,
// its open descriptors and its heap.
class HostileImages : public testing::TestWithParam<Case> {};

TEST_P(HostileImages, OpenAsTheTableSays) {
  support::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string path = GetParam().make(folder);
  Failure error;
  const auto source = open_disc_image(path, error);
  if (GetParam().outcome == Outcome::opens) {
    ASSERT_TRUE(source) << error.reason;
    const auto toc = source->read_toc();
    ASSERT_TRUE(toc);
    ASSERT_EQ(toc->tracks.size(), static_cast<std::size_t>(GetParam().tracks));
    for (std::size_t i = 0; i < toc->tracks.size(); ++i) {
      // Numbers must run 1, 2, 3 in list order, so a gap, a duplicate or a swapped pair fails
      // here.
      EXPECT_EQ(toc->tracks[i].number, static_cast<int>(i) + 1);
      EXPECT_GT(toc->tracks[i].length, 0);
    }
    // Caps the disc at 100 minutes, which is 450000 sectors at 75 a second, so an absurd length
    // taken over from a broken image is caught.
    EXPECT_LE(toc->leadout, 100 * 60 * frames_per_second);
    return;
  }
  EXPECT_EQ(source, nullptr);
  // An outcome other than opens and not_found expects invalid_image, so a new kind of refusal in
  // the table lands there unless this choice is extended.
  EXPECT_EQ(error.code, GetParam().outcome == Outcome::not_found ? FailureCode::not_found
                                                                 : FailureCode::invalid_image);
  EXPECT_NE(error.reason.find(GetParam().mentions), std::string::npos) << error.reason;
  // The product's open answers the same.
  Failure through_source;
  // A fresh Failure is passed so that the equal code and reason below cannot be left over from the
  // first open.
  EXPECT_EQ(open_drive_or_image(path, through_source), nullptr);
  EXPECT_EQ(through_source.code, error.code);
  EXPECT_EQ(through_source.reason, error.reason);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileImages, testing::ValuesIn(hostile::cases()),
                         support::case_name);

// Counts are in sectors. The check is EXPECT because gtest's ASSERT needs a void function; after a
// short read the caller still gets a full-sized buffer, with zeros wherever nothing was written.
std::vector<std::byte> read_sectors(DiscSource& source, int32_t start, int count) {
  std::vector<std::byte> pcm(static_cast<std::size_t>(count) * bytes_per_sector);
  EXPECT_EQ(source.read_audio(start, count, pcm.data()), count);
  return pcm;
}

// A frame is 4 bytes, two 16-bit samples, and its expected value is its absolute position: address
// 150 begins at 150 * 588 = 88200. The address is the one encoded in the data, which differs from
// the disc address once silence has been inserted. A mismatch ends only this helper, not the
// calling test.
void expect_counter(const std::vector<std::byte>& pcm, int32_t address) {
  for (std::size_t frame = 0; frame < pcm.size() / 4; ++frame) {
    ASSERT_EQ(decode_counter_at(pcm.data(), frame),
              static_cast<FramePosition>(address) * samples_per_sector + frame)
        << "frame " << frame;
  }
}

TEST(ImageReads, MotorolaSamplesAreSwappedToLittleEndian) {
  support::TempFolder folder;
  std::string swapped = hostile::counter_sectors(150, 20);
  // Exchanges the two bytes of each 16-bit sample, so the counter decodes only if the reader swaps
  // them back.
  for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  hostile::write_file(folder.file("data.bin"), swapped);
  const std::string cue =
      hostile::in(folder, "a.cue", "FILE \"data.bin\" MOTOROLA\n" + hostile::cue_tracks({1}));
  Failure error;
  const auto source = open_disc_image(cue, error);
  ASSERT_TRUE(source) << error.reason;
  expect_counter(read_sectors(*source, 150, 20), 150);
}

TEST(ImageReads, WaveSamplesStartAfterTheHeader) {
  support::TempFolder folder;
  const std::string pcm = hostile::counter_sectors(150, 30);
  // The explicit lengths keep the NUL bytes, at which a plain literal would be cut off. The
  // additional LIST chunk moves the samples to byte 56 (12 + 24 + 12 + 8), so a reader that
  // assumes a fixed 44-byte header fails the counter check.
  std::string wave = "RIFF" + std::string(4, '\0') + "WAVEfmt " +
                     std::string("\x10\0\0\0\1\0\2\0", 8) +
                     std::string("\x44\xac\0\0\x10\xb1\x02\0\4\0\x10\0", 12) + "LIST" +
                     std::string("\4\0\0\0", 4) + "abcd" + "data";
  // Appends the data length low byte first: 30 sectors are 70560 bytes, 0x000113a0, written as a0
  // 13 01 00.
  for (int i = 0; i < 4; ++i) wave += static_cast<char>(pcm.size() >> (8 * i) & 0xff);
  hostile::write_file(folder.file("data.wav"), wave + pcm);
  const std::string cue =
      hostile::in(folder, "a.cue", "FILE \"data.wav\" WAVE\n" + hostile::cue_tracks({1, 2}, 10));
  Failure error;
  const auto source = open_disc_image(cue, error);
  ASSERT_TRUE(source) << error.reason;
  const auto toc = source->read_toc();
  ASSERT_TRUE(toc);
  // 150 + 30: the header bytes must not add to the length of the disc.
  EXPECT_EQ(toc->leadout, 180);
  expect_counter(read_sectors(*source, 150, 30), 150);
}

TEST(ImageReads, NrgSectorsComeFromTheirOffsets) {
  support::TempFolder folder;
  const std::string path = hostile::in(
      folder, "a.nrg",
      hostile::nrg_file(hostile::nrg_sectors_data(), hostile::good_dao() + hostile::end_chunk()));
  Failure error;
  const auto source = open_disc_image(path, error);
  ASSERT_TRUE(source) << error.reason;
  const auto toc = source->read_toc();
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->tracks.size(), 2u);
  // Track 2's two sectors of pregap belong to the end of track 1, as on a disc.
  EXPECT_EQ(toc->tracks[0].start, 150);
  // Track 1 has sectors 150 to 153 of its own, the pregap takes 154 and 155, and track 2 begins at
  // 156.
  EXPECT_EQ(toc->tracks[1].start, 156);
  EXPECT_EQ(toc->leadout, 159);
  EXPECT_EQ(source->media_catalog_number(), "0123456789012");
  // One read runs over the pregap and the track boundary, so the counter must go on unbroken
  // across both.
  expect_counter(read_sectors(*source, 150, hostile::nrg_sectors), 150);
  EXPECT_EQ(source->product(), "CD image (NRG)");
}

TEST(ImageReads, TocDataTracksAndSilenceTakeTheirPlaces) {
  support::TempFolder folder;
  // Both tracks draw on this one file: the data track takes its first 30 sectors and the audio the
  // 75 after them.
  hostile::data_bin(folder, 150);
  const std::string toc_path =
      hostile::in(folder, "a.toc",
                  "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"data.bin\" 00:00:30\n"
                  "TRACK AUDIO\nSILENCE 00:00:10\nSTART\n"
                  "FILE \"data.bin\" 00:00:30 00:01:00\n");
  Failure error;
  const auto source = open_disc_image(toc_path, error);
  ASSERT_TRUE(source) << error.reason;
  const auto toc = source->read_toc();
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->tracks.size(), 2u);
  EXPECT_FALSE(toc->tracks[0].audio);
  EXPECT_EQ(toc->tracks[1].start, 150 + 30 + 10);
  EXPECT_EQ(toc->leadout, 150 + 30 + 10 + 75);
  // The silence before START is the end of the data track; the audio is the data file's from
  // its 30th sector on.
  expect_counter(read_sectors(*source, 190, 75), 180);
}

TEST(ImageReads, CuePregapAndPostgapAreSilenceOnTheDisc) {
  support::TempFolder folder;
  hostile::data_bin(folder, 40);
  const std::string cue =
      hostile::in(folder, "a.cue",
                  "FILE \"data.bin\" BINARY\n  TRACK 01 AUDIO\n"
                  "    INDEX 01 00:00:00\n    POSTGAP 00:00:05\n"
                  "  TRACK 02 AUDIO\n    PREGAP 00:00:10\n    INDEX 01 00:00:20\n");
  Failure error;
  const auto source = open_disc_image(cue, error);
  ASSERT_TRUE(source) << error.reason;
  const auto toc = source->read_toc();
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->tracks.size(), 2u);
  // Track 1 has 20 sectors in the file; its postgap of 5 and track 2's pregap of 10 exist only on
  // the disc, so track 2 starts at 185.
  EXPECT_EQ(toc->tracks[1].start, 150 + 20 + 5 + 10);
  EXPECT_EQ(toc->leadout, 150 + 40 + 15);
  expect_counter(read_sectors(*source, 150, 20), 150);
  const auto silence = read_sectors(*source, 170, 15);
  for (const std::byte b : silence) ASSERT_EQ(b, std::byte{0});
  // The 15 silent sectors are not in the file, so disc address 185 holds the data numbered 170.
  expect_counter(read_sectors(*source, 185, 20), 170);
}

// TMPDIR is never needed: no image is copied or rewritten to be read.
class TocWithoutATempFolder : public testing::TestWithParam<std::string> {
 protected:
  // The environment belongs to the whole process, so it is put back even when the test failed. A
  // variable that was unset is removed again, not left empty.
  void TearDown() override {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  // Copied into a string when the fixture is constructed, before the test body calls setenv,
  // because the pointer from getenv may not survive that call.
  std::optional<std::string> saved_ =
      getenv("TMPDIR") ? std::optional<std::string>(getenv("TMPDIR")) : std::nullopt;
};

TEST_P(TocWithoutATempFolder, OpensAndLeavesNothingBehind) {
  support::TempFolder folder;
  const std::string toc = hostile::toc_in_folder(folder, "disc");
  // Only the path is made here; for "Missing" nothing is ever created at it.
  const std::string temp = folder.file("temp");
  if (GetParam() == "AFile") hostile::write_file(temp, "");
  // Mode 0500 lets the owner list the folder but not create files in it. Root is not held back by
  // that, which the emptiness check below still covers.
  if (GetParam() == "Unwritable") mkdir(temp.c_str(), 0500);
  setenv("TMPDIR", temp.c_str(), 1);
  Failure error;
  // The opened source is a temporary that ends with this statement, so the folder is inspected
  // after the image has been closed.
  EXPECT_TRUE(open_disc_image(toc, error)) << error.reason;
  if (GetParam() == "Unwritable") {
    EXPECT_TRUE(std::filesystem::is_empty(temp));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TocWithoutATempFolder,
                         testing::Values("Missing", "AFile", "Unwritable"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // The parameter doubles as the test's name, so the values must be
                           // unique and free of spaces and punctuation.
                           return info.param;
                         });

// Bytes the allocator has handed out; 0 under a sanitizer, whose allocator it does not see.
std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  // The inner #if is separate so that a compiler without __has_feature never has to parse a call
  // to it.
  return 0;
#else
  return mallinfo2().uordblks;
#endif
#else
  return mallinfo2().uordblks;
#endif
}

// The iterator's own descriptor is counted too; as that happens on each call, it cancels out when
// two counts are compared.
int open_descriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// A thousand refused opens of each kind keep no descriptor and no memory.
TEST(RefusedOpens, KeepNoDescriptorNorMemory) {
  support::TempFolder folder;
  hostile::data_bin(folder, 10);
  // The first asks for 00:03:00, 225 sectors, of a 10-sector file; the second jumps from track 1
  // to track 3.
  const std::vector<std::string> refused = {
      hostile::in(folder, "a.toc", "CD_DA\nTRACK AUDIO\nFILE \"data.bin\" 0 00:03:00\n"),
      hostile::in(folder, "b.cue", "FILE \"data.bin\" BINARY\n" + hostile::cue_tracks({1, 3})),
      hostile::in(
          folder, "c.nrg",
          hostile::nrg_file(hostile::nrg_sectors_data(),
                            hostile::dao_chunk({{0, 0, 4 * 2352}}, 2) + hostile::end_chunk())),
  };
  const int before = open_descriptors();
  const std::size_t heap_before = heap_in_use();
  for (int i = 0; i < 1000; ++i) {
    for (const std::string& path : refused) {
      // Declared inside the loop so that its reason text is freed before the heap is measured.
      Failure error;
      ASSERT_EQ(open_disc_image(path, error), nullptr) << path;
    }
  }
  EXPECT_EQ(open_descriptors(), before);
  // Nor memory: a thousand times 25 KB would show; the allocator's own slack does not.
  if (heap_before > 0) {
    // Over 3000 opens this allows about 21 bytes each. The allowance is added on the right because
    // subtracting unsigned sizes would wrap if the heap had shrunk.
    EXPECT_LT(heap_in_use(), heap_before + 64 * 1024);
  }
}

}  // namespace
}  // namespace platform::disc
