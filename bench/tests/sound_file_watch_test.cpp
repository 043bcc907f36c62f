/*
 * Tests the search for the first non-zero byte on byte tables, and the polling watch on a real
 * file in a temporary folder. The fixture grows or replaces that file while each wait runs with
 * its own short limit, so a test that expects no sound lasts as long as its limit.
 */
#include "bench/sound_file_watch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace bench {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct SoundCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  // A byte offset, not a sample number: in "HighByteOnly" the sound is in the sample at bytes 4
  // and 5, and the answer is 5.
  std::optional<std::size_t> first;
};

class FirstSound : public testing::TestWithParam<SoundCase> {};

TEST_P(FirstSound, IsTheFirstByteThatIsNotZero) {
  EXPECT_EQ(first_sound(GetParam().bytes), GetParam().first);
}

// A sample of -1 is 0xff 0xff, of 1 is 0x01 0x00: either half of a sample counts.
const SoundCase sound_cases[] = {
    {"Empty", {}, std::nullopt},
    {"AllSilence", std::vector<std::uint8_t>(4096, 0), std::nullopt},
    {"SoundAtTheStart", {0xff, 0xff, 0, 0}, 0},
    {"HighByteOnly", {0, 0, 0, 0, 0, 0x01, 0, 0}, 5},
    {"LastByte", {0, 0, 0, 1}, 3},
};

INSTANTIATE_TEST_SUITE_P(Bytes, FirstSound, testing::ValuesIn(sound_cases), support::case_name);

class SoundFile : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  // Writes `zeros` bytes of silence and then one byte of sound; a `then` of 0 means no such byte.
  // The stream closes on return, so the bytes are in the file by then.
  void append(std::size_t zeros, std::uint8_t then = 0) {
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    const std::vector<char> silence(zeros, 0);
    out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
    if (then != 0) out.put(static_cast<char>(then));
  }

  void rewrite(std::size_t zeros, std::uint8_t then) {
    // `append` only adds to the end, so the old file has to go first for the new one to be
    // shorter.
    std::filesystem::remove(path_);
    append(zeros, then);
  }

  std::optional<steady_clock::time_point> wait(long long from, milliseconds limit) {
    SoundFileWatch watch(path_.string());
    return watch.wait_for_sound(from, std::chrono::microseconds{200}, steady_clock::now() + limit,
                                [] { return true; });
  }

  support::TempFolder folder_{"sound-file-watch"};
  // Initialised from `folder_`, which must therefore stay declared before it.
  const std::filesystem::path path_ = folder_.file("sound.raw");
};

TEST_F(SoundFile, SizeIsZeroWhileThereIsNoFile) {
  EXPECT_EQ(SoundFileWatch(path_.string()).size(), 0);
  append(100);
  EXPECT_EQ(SoundFileWatch(path_.string()).size(), 100);
}

// The sound is at offset 10 of 1011 bytes. Waiting from 11 sees only zeros, while waiting from 10
// finds it, as the offset itself is included.
TEST_F(SoundFile, SoundBeforeTheOffsetIsNotNew) {
  append(10, 7);
  append(1000);
  EXPECT_FALSE(wait(11, milliseconds{50}));
  EXPECT_TRUE(wait(10, milliseconds{50}));
}

TEST_F(SoundFile, SoundWrittenLaterIsSeenWhenItArrives) {
  append(4096);
  // Taken before the writer starts its wait, so that the sound cannot seem to come early.
  const auto began = steady_clock::now();
  std::thread writer([this] {
    std::this_thread::sleep_for(milliseconds{30});
    // New silence comes first and must not end the wait; the sound follows at offset 8192.
    append(4096);
    append(0, 0x80);
  });
  const auto seen = wait(4096, milliseconds{5000});
  writer.join();
  ASSERT_TRUE(seen);
  EXPECT_GE(*seen - began, milliseconds{30});
}

TEST_F(SoundFile, AFileBegunAgainIsReadFromItsStart) {
  append(8192);
  // The file is now 11 bytes long, shorter than the offset 8192 waited from, and its sound at
  // offset 10 must still be found.
  rewrite(10, 3);
  EXPECT_TRUE(wait(8192, milliseconds{50}));
}

TEST_F(SoundFile, NoFileIsNoSound) { EXPECT_FALSE(wait(0, milliseconds{20})); }

}  // namespace
}  // namespace bench
