// The disc ID as the online disc database computes it, and the audio session it is computed
// from, as the device reports a disc.

#include "ui/disc_id/disc_id.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "platform/disc/testing/memory_disc.h"
#include "platform/mci/testing/memory_drive.h"
#include "testing/support/case_name.h"
#include "ui/disc_id/table_of_contents.h"

namespace ui {
namespace {

using platform::disc::MemoryDiscDescription;
using platform::mci::testing::MemoryDrive;

// The disc of the database's own documentation of the calculation.
const TableOfContents documented_disc{.first_track = 1,
                                      .last_track = 6,
                                      .leadout = 95462,
                                      .starts = {150, 15363, 32314, 46592, 63414, 80489}};

TEST(DiscId, IsTheDocumentedOneForTheDocumentedDisc) {
  EXPECT_EQ(musicbrainz_disc_id(documented_disc), "49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
  EXPECT_EQ(toc_parameter(documented_disc), "1+6+95462+150+15363+32314+46592+63414+80489");
}

// The first table has no starts and the second has one start for two tracks, so both stop at the
// check of the counts. The third passes it and reaches libdiscid, with its lead-out at 100 before
// its first start at 150.
TEST(DiscId, IsEmptyForATableLibdiscidRefuses) {
  for (const TableOfContents& toc :
       {TableOfContents{}, TableOfContents{.last_track = 2, .leadout = 9000, .starts = {150}},
        TableOfContents{.last_track = 2, .leadout = 100, .starts = {150, 4000}}}) {
    EXPECT_EQ(musicbrainz_disc_id(toc), "");
  }
  // The text form checks counts but not addresses: the third table above would give
  // "1+2+100+150+4000".
  EXPECT_EQ(toc_parameter(TableOfContents{}), "");
}

struct SessionCase {
  std::string name;
  std::vector<ReportedTrack> tracks;
  // A last_track of 0 marks tracks that give no session; the other members are then not compared.
  TableOfContents expected;
};

// GoogleTest finds this through the argument's namespace and prints the row's name when a case
// fails, not its raw bytes.
void PrintTo(const SessionCase& row, std::ostream* out) { *out << row.name; }

// Each track is start, length and audio flag. AudioOnly ends at 15363 + 16951 = 32314, and
// EnhancedDisc reaches the same lead-out from its data track, 43714 - 11400. In
// DataTrackWithoutSessionGap, 6900 - 11400 lies before the last audio start, so that track's own
// end stands: 4650 + 2250 = 6900.
const std::vector<SessionCase> session_cases = {
    {"AudioOnly",
     {{150, 15213, true}, {15363, 16951, true}},
     {.last_track = 2, .leadout = 32314, .starts = {150, 15363}}},
    // An enhanced disc: the data track's session starts 11,400 frames after the audio lead-out.
    {"EnhancedDisc",
     {{150, 15213, true}, {15363, 16951, true}, {43714, 5000, false}},
     {.last_track = 2, .leadout = 32314, .starts = {150, 15363}}},
    {"DataTrackWithoutSessionGap",
     {{150, 4500, true}, {4650, 2250, true}, {6900, 1125, false}},
     {.last_track = 2, .leadout = 6900, .starts = {150, 4650}}},
    {"DataTrackFirst", {{150, 4500, false}, {4650, 2250, true}}, {.last_track = 0}},
    {"NoAudioTrack", {{150, 4500, false}}, {.last_track = 0}},
    {"StartsOutOfOrder", {{4650, 4500, true}, {150, 2250, true}}, {.last_track = 0}},
};

class AudioSession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(AudioSession, LeavesDataTracksOut) {
  const TableOfContents toc = audio_session(GetParam().tracks);
  if (GetParam().expected.last_track == 0) {
    EXPECT_EQ(toc.last_track, 0);
    EXPECT_EQ(musicbrainz_disc_id(toc), "");
  } else {
    EXPECT_EQ(toc, GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Discs, AudioSession, ::testing::ValuesIn(session_cases),
                         support::case_name);

// The table as the real runtime reports an in-memory disc, and the time format left as it was.
TEST(TableOfContentsRead, ComesFromTheDeviceInMsfAndLeavesItsTimeFormat) {
  // The lengths add up to the documented disc: from 150, 15213 frames lead to 15363, 16951 more to
  // 32314, and so on to 80489 + 14973 = 95462, the lead-out.
  const MemoryDrive drive(MemoryDiscDescription{}
                              .audio(15213)
                              .audio(16951)
                              .audio(14278)
                              .audio(16822)
                              .audio(17075)
                              .audio(14973),
                          nullptr, std::chrono::milliseconds{2});
  const auto player = cdaudio::MciCDPlayer::Create(mci::platform_services());
  // Differs from the msf that the reading sets, so the last check fails if the format is not put
  // back.
  player->TimeFormat(cdaudio::TimeFormatCode::tmsf);
  const TableOfContents toc = read_table_of_contents(*player);
  EXPECT_EQ(toc, documented_disc);
  EXPECT_EQ(musicbrainz_disc_id(toc), "49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
  EXPECT_EQ(player->TimeFormat(), cdaudio::TimeFormatCode::tmsf);
}

// The audio starts at 150 and 4650 and ends at 6900. The lead-out comes to 6900 whether the data
// track follows at once or 11,400 frames later.
TEST(TableOfContentsRead, LeavesTheDataTrackOfAnEnhancedDiscOut) {
  const MemoryDrive drive(MemoryDiscDescription{}.audio(4500).audio(2250).data(1125), nullptr,
                          std::chrono::milliseconds{2});
  const auto player = cdaudio::MciCDPlayer::Create(mci::platform_services());
  const TableOfContents toc = read_table_of_contents(*player);
  EXPECT_EQ(toc, (TableOfContents{.last_track = 2, .leadout = 6900, .starts = {150, 4650}}));
}

}  // namespace
}  // namespace ui
