#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/disc/disc_source.h"
#include "platform/disc/libcdio_source.h"
#include "platform/disc/patterns.h"

namespace platform::disc {
namespace {

std::string fixture(const std::string& name) { return std::string(DISC_FIXTURES_DIR) + "/" + name; }

struct BrokenImage {
  std::string name;
  std::string path;
  std::string error_mentions;
};

class BrokenImages : public testing::TestWithParam<BrokenImage> {};

TEST_P(BrokenImages, AreRefusedWithAClearError) {
  std::string error;
  const auto source = open_libcdio_source(GetParam().path, error);
  EXPECT_EQ(source, nullptr);
  EXPECT_NE(error.find(GetParam().error_mentions), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BrokenImages,
    testing::ValuesIn(std::vector<BrokenImage>{
        {"CorruptCue", fixture("corrupt.cue"), "corrupt.cue"},
        {"CueNamingAMissingBin", fixture("missing_bin.cue"), "missing_bin.cue"},
        {"MissingFile", fixture("no_such_image.cue"), "No such file"},
        {"Folder", DISC_FIXTURES_DIR, "folder"},
        {"IndexPastTheEndOfTheBin", fixture("index_past_end.cue"), "index_past_end.cue"},
        {"Empty", "", "no CD drive"},
    }),
    [](const testing::TestParamInfo<BrokenImage>& info) { return info.param.name; });

// The data file ends half way through its fifth sector, though the cue sheet promises more: the
// disc ends with the last whole sector.
TEST(TruncatedBin, ReadsUpToItsLastWholeSectorThenStops) {
  std::string error;
  const auto source = open_libcdio_source(fixture("truncated.cue"), error);
  ASSERT_TRUE(source) << error;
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

}  // namespace
}  // namespace platform::disc
