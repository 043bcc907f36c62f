/*
 * Exercises the in-memory drive through its knobs: each test builds a disc, changes its state and
 * checks what probe, read_toc and reads report. The first track starts at 150, so reads from there
 * land in audio, and the counter pattern shows which sector came back. The buffer helper fills
 * with a non-zero byte first, so silence found later was written by the read. Two tests go through
 * forward_to while turning the knobs on the disc itself.
 */
#include "platform/disc/testing/memory_disc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/disc/testing/forwarding_source.h"

namespace platform::disc {
namespace {

MemoryDiscDescription three_tracks() {
  return MemoryDiscDescription{}.audio(750).data(300).audio(450).catalog("0123456789012");
}

std::vector<std::byte> read(DiscSource& source, int32_t start, int count, int& got) {
  std::vector<std::byte> pcm(static_cast<std::size_t>(count) * bytes_per_sector, std::byte{0x55});
  got = source.read_audio(start, count, pcm.data());
  return pcm;
}

// Both arguments count sectors within the buffer, not disc addresses, and the range must lie
// inside pcm.
bool all_silent(const std::vector<std::byte>& pcm, std::size_t first_sector, std::size_t sectors) {
  for (std::size_t i = first_sector * bytes_per_sector;
       i < (first_sector + sectors) * bytes_per_sector; ++i) {
    if (pcm[i] != std::byte{0}) return false;
  }
  return true;
}

TEST(MemoryDisc, TrayAndDiscKnobsChangeWhatTheDriveReports) {
  auto disc = MemoryDisc::create(three_tracks());
  auto source = forward_to(disc);
  EXPECT_EQ(source->probe(), DriveStatus::ready);

  disc->open_tray();
  EXPECT_EQ(source->probe(), DriveStatus::tray_open);
  EXPECT_EQ(source->read_toc(), std::nullopt);
  EXPECT_EQ(source->media_catalog_number(), "");
  int got = -1;
  // No sector is delivered, yet the buffer must come back cleared.
  const auto pcm = read(*source, 150, 2, got);
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(all_silent(pcm, 0, 2));

  // The disc is taken out while the tray is open, so closing it leaves an empty drive: no_disc, no
  // longer tray_open.
  disc->remove_disc();
  disc->close_tray();
  EXPECT_EQ(source->probe(), DriveStatus::no_disc);
  EXPECT_EQ(source->read_toc(), std::nullopt);

  disc->insert_disc(MemoryDiscDescription{}.audio(100).audio(100));
  EXPECT_EQ(source->probe(), DriveStatus::ready);
  const auto toc = source->read_toc();
  ASSERT_TRUE(toc);
  EXPECT_EQ(toc->tracks.size(), 2u);
  // The first track starts at 150 and two tracks of 100 follow: 150 + 100 + 100.
  EXPECT_EQ(toc->leadout, 350);
  EXPECT_EQ(source->product(), "Memory disc");

  EXPECT_TRUE(source->set_tray(true));
  EXPECT_TRUE(disc->tray_is_open());
  // Opening, closing and the forwarded set_tray count one each; removing and inserting a disc
  // count nothing.
  EXPECT_EQ(disc->tray_operations(), 3);
}

TEST(MemoryDisc, NotReadyUntilReleasedOrForSomeProbes) {
  auto disc = MemoryDisc::create(three_tracks());
  disc->hold_not_ready();
  EXPECT_EQ(disc->probe(), DriveStatus::not_ready);
  // Probed twice to show that a hold, unlike a probe count, is not used up.
  EXPECT_EQ(disc->probe(), DriveStatus::not_ready);
  EXPECT_EQ(disc->read_toc(), std::nullopt);
  int got = -1;
  read(*disc, 150, 1, got);
  EXPECT_EQ(got, 0);
  disc->release_not_ready();
  EXPECT_EQ(disc->probe(), DriveStatus::ready);

  disc->not_ready_for_probes(2);
  EXPECT_EQ(disc->probe(), DriveStatus::not_ready);
  EXPECT_EQ(disc->probe(), DriveStatus::not_ready);
  EXPECT_EQ(disc->probe(), DriveStatus::ready);
  EXPECT_TRUE(disc->read_toc());
}

TEST(MemoryDisc, AVanishedDriveFindsNothingAndMovesNothingUntilItComesBack) {
  auto disc = MemoryDisc::create(three_tracks());
  disc->vanish();
  EXPECT_EQ(disc->probe(), DriveStatus::no_disc);
  EXPECT_EQ(disc->read_toc(), std::nullopt);
  int got = -1;
  read(*disc, 150, 1, got);
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(disc->set_tray(true));
  // The refused call must leave the tray closed, or the drive would not be ready after coming
  // back.
  EXPECT_FALSE(disc->tray_is_open());
  disc->come_back();
  EXPECT_EQ(disc->probe(), DriveStatus::ready);
  EXPECT_TRUE(disc->read_toc());
}

TEST(MemoryDisc, UnreadableSectorsComeBackSilentAndCounted) {
  auto disc = MemoryDisc::create(three_tracks());
  // Marks 151 and 152, which are sectors 1 and 2 of the read from 150 below.
  disc->make_unreadable(151, 2);
  int got = -1;
  const auto pcm = read(*disc, 150, 4, got);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(decode_counter_at(pcm.data(), 0), 150u * samples_per_sector);
  EXPECT_TRUE(all_silent(pcm, 1, 2));
  // The counter follows the disc address, so the silenced sectors do not shift it: sector 3 still
  // starts at 153 times the samples of a sector.
  EXPECT_EQ(decode_counter_at(pcm.data(), 3 * samples_per_sector), 153u * samples_per_sector);
  EXPECT_EQ(disc->sectors_read(), 4);

  disc->clear_unreadable();
  const auto again = read(*disc, 151, 1, got);
  EXPECT_EQ(decode_counter_at(again.data(), 0), 151u * samples_per_sector);
}

TEST(MemoryDisc, TakesItsKnobsFromAnotherThreadWhileBeingRead) {
  auto disc = MemoryDisc::create(three_tracks());
  auto source = forward_to(disc);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    std::vector<std::byte> pcm(8 * bytes_per_sector);
    while (!stop) {
      source->probe();
      source->read_toc();
      source->read_audio(150, 8, pcm.data());
    }
  });
  // Each pass ends with the tray closed and the hold released, so the drive is ready at the end
  // whatever the reader did. Two tray moves in 200 passes make the 400 expected below.
  for (int i = 0; i < 200; ++i) {
    disc->open_tray();
    disc->make_unreadable(150 + i, 1);
    disc->close_tray();
    disc->hold_not_ready();
    disc->release_not_ready();
  }
  stop = true;
  // The thread uses stop and source by reference, so it must end before they go out of scope.
  reader.join();
  EXPECT_EQ(disc->probe(), DriveStatus::ready);
  EXPECT_EQ(disc->tray_operations(), 400);
}

}  // namespace
}  // namespace platform::disc
