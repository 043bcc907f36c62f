/*
 * Checks the conversions between disc addresses, counted in frames of 1/75 s, and the positions
 * MCI commands carry as text or as packed numbers. One three-track disc serves the whole suite,
 * because a track-relative position has no address without a table of contents. A table of cases
 * pins down single inputs and the error each bad one gets. A sweep over the disc then sends each
 * address through formatting or packing and back through parsing, so the two directions have to
 * agree. The last test covers the identity string built from the same table of contents.
 */
#include "platform/mci/drivers/cdaudio/positions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/disc/disc_layout.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/disc_identity.h"

namespace platform::mci::cdaudio {
namespace {

// Starts 150, 4687, 6937; leadout 8062 (as in the driver tests).
disc::TableOfContents three_tracks() {
  return disc::layout_toc({{4537, disc::TrackKind::audio},
                           {2250, disc::TrackKind::audio},
                           {1125, disc::TrackKind::data}});
}

// Each field has a default, so a row names only what matters to it: an accepted input gives its
// address, a refused one its error.
struct ParseCase {
  std::string name = {};
  TimeFormat format = TimeFormat::milliseconds;
  // Text or a packed number. Packed rows spell out uint32_t to select that alternative.
  PositionArg input = {};
  MCIERROR error = 0;
  int32_t address = 0;  // when error is 0
};

class ParsePosition : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsePosition, ReadsOrRefuses) {
  const ParseCase& c = GetParam();
  // No row expects -1, so a parse that returns 0 without storing an address fails the comparison
  // below. After a refusal the address is not looked at.
  int32_t address = -1;
  EXPECT_EQ(parse_position(c.input, c.format, three_tracks(), address), c.error);
  if (c.error == 0) {
    EXPECT_EQ(address, c.address);
  }
}

const TimeFormat ms = TimeFormat::milliseconds;
const TimeFormat msf = TimeFormat::msf;
const TimeFormat tmsf = TimeFormat::tmsf;

// Malformed text, such as an empty field or one field too many, is MCIERR_BAD_INTEGER; a
// well-formed number beyond its limit is MCIERR_OUTOFRANGE. The limits belong to the fields, not
// the disc: 99:59:74 is accepted although the leadout is 8062. Packed values hold the first field
// in the lowest byte, so 1 | 2 << 8 | 37 << 16 is 1:02:37, or 4500 + 150 + 37 = 4687. In tmsf,
// 1:1:1 is 61 s or 4575 frames into track 1, which is only 4537 long, and simply lands in track 2.
const std::vector<ParseCase> parse_cases = {
    {.name = "MsfFull", .format = msf, .input = "00:02:00", .address = 150},
    {.name = "MsfMinutesOnly", .format = msf, .input = "1", .address = 4500},
    {.name = "MsfDroppedFrames", .format = msf, .input = "0:2", .address = 150},
    {.name = "MsfSingleDigits", .format = msf, .input = "1:0:3", .address = 4503},
    {.name = "MsfLimits", .format = msf, .input = "99:59:74", .address = 99 * 4500 + 59 * 75 + 74},
    {.name = "MsfMinutesPastLimit", .format = msf, .input = "100", .error = MCIERR_OUTOFRANGE},
    {.name = "MsfSecondsPastLimit", .format = msf, .input = "0:60", .error = MCIERR_OUTOFRANGE},
    {.name = "MsfFramesPastLimit", .format = msf, .input = "0:0:75", .error = MCIERR_OUTOFRANGE},
    {.name = "MsfNegative", .format = msf, .input = "-1", .error = MCIERR_OUTOFRANGE},
    {.name = "MsfLetters", .format = msf, .input = "1a", .error = MCIERR_BAD_INTEGER},
    {.name = "MsfEmpty", .format = msf, .input = "", .error = MCIERR_BAD_INTEGER},
    {.name = "MsfEmptyField", .format = msf, .input = "1::2", .error = MCIERR_BAD_INTEGER},
    {.name = "MsfTrailingColon", .format = msf, .input = "1:", .error = MCIERR_BAD_INTEGER},
    {.name = "MsfFourFields", .format = msf, .input = "1:2:3:4", .error = MCIERR_BAD_INTEGER},
    {.name = "MsfPacked", .format = msf, .input = uint32_t{0 | 2 << 8 | 0 << 16}, .address = 150},
    {.name = "MsfPackedFrames",
     .format = msf,
     .input = uint32_t{1 | 2 << 8 | 37 << 16},
     .address = 4687},
    {.name = "MsfPackedFramesPastLimit",
     .format = msf,
     .input = uint32_t{75 << 16},
     .error = MCIERR_OUTOFRANGE},
    {.name = "MsPlain", .format = ms, .input = "2000", .address = 150},
    {.name = "MsRoundsDown", .format = ms, .input = "2006", .address = 150},
    {.name = "MsRoundsUp", .format = ms, .input = "2007", .address = 151},
    {.name = "MsFloorOfAFrameReadsBack", .format = ms, .input = "62493", .address = 4687},
    {.name = "MsNegative", .format = ms, .input = "-5", .error = MCIERR_OUTOFRANGE},
    {.name = "MsHuge",
     .format = ms,
     .input = "99999999999999999999999",
     .error = MCIERR_OUTOFRANGE},
    {.name = "MsWithColon", .format = ms, .input = "1:2", .error = MCIERR_BAD_INTEGER},
    {.name = "MsLetters", .format = ms, .input = "x", .error = MCIERR_BAD_INTEGER},
    {.name = "MsPacked", .format = ms, .input = uint32_t{2000}, .address = 150},
    {.name = "TmsfTrackOnly", .format = tmsf, .input = "2", .address = 4687},
    {.name = "TmsfSeconds", .format = tmsf, .input = "2:0:1", .address = 4687 + 75},
    {.name = "TmsfFrames", .format = tmsf, .input = "02:00:00:01", .address = 4688},
    {.name = "TmsfRunsPastItsTrack", .format = tmsf, .input = "1:1:1", .address = 150 + 4575},
    {.name = "TmsfMissingTrack", .format = tmsf, .input = "4", .error = MCIERR_OUTOFRANGE},
    {.name = "TmsfTrackZero", .format = tmsf, .input = "0", .error = MCIERR_OUTOFRANGE},
    {.name = "TmsfTrackPastLimit", .format = tmsf, .input = "100", .error = MCIERR_OUTOFRANGE},
    {.name = "TmsfMinutesPastLimit", .format = tmsf, .input = "1:100", .error = MCIERR_OUTOFRANGE},
    {.name = "TmsfSecondsPastLimit", .format = tmsf, .input = "1:0:60", .error = MCIERR_OUTOFRANGE},
    {.name = "TmsfFramesPastLimit",
     .format = tmsf,
     .input = "1:0:0:75",
     .error = MCIERR_OUTOFRANGE},
    {.name = "TmsfFiveFields", .format = tmsf, .input = "1:0:0:0:0", .error = MCIERR_BAD_INTEGER},
    {.name = "TmsfPacked",
     .format = tmsf,
     .input = uint32_t{2 | 0 << 8 | 1 << 16 | 2 << 24},
     .address = 4687 + 75 + 2},
    {.name = "TmsfPackedMissingTrack",
     .format = tmsf,
     .input = uint32_t{9},
     .error = MCIERR_OUTOFRANGE},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ParsePosition, ::testing::ValuesIn(parse_cases),
                         [](const auto& row) { return row.param.name; });

// Whatever a position prints as reads back as the same address, in every format, text or packed.
TEST(PositionRoundTrip, EveryAddressOfTheDiscReadsBackAsItself) {
  const disc::TableOfContents toc = three_tracks();
  for (TimeFormat format : {ms, msf, tmsf}) {
    // The leadout is included because it is a valid end position, although it lies one frame past
    // the last track.
    for (int32_t address = toc.tracks.front().start; address <= toc.leadout; ++address) {
      int32_t from_text = -1;
      int32_t from_packed = -1;
      ASSERT_EQ(parse_position(format_position(address, format, toc), format, toc, from_text), 0u);
      // The cast makes the argument a packed number, matching the uint32_t rows of the table.
      ASSERT_EQ(parse_position(static_cast<uint32_t>(pack_position(address, format, toc)), format,
                               toc, from_packed),
                0u);
      ASSERT_EQ(from_text, address) << format_position(address, format, toc);
      ASSERT_EQ(from_packed, address) << format_position(address, format, toc);
    }
  }
}

// Rounding down loses less than 1 ms, or 0.075 of a frame, so rounding to nearest on the way back
// recovers the frame. Frame 74 is 986.67 ms and prints as 986, which is 73.95 frames and reads as
// 74. The tie lies between 6 ms (0.45 of a frame) and 7 ms (0.525).
TEST(PositionConversion, MillisecondsFloorFramesRoundToNearest) {
  EXPECT_EQ(frames_to_ms(1), 13);
  EXPECT_EQ(frames_to_ms(74), 986);
  EXPECT_EQ(frames_to_ms(75), 1000);
  EXPECT_EQ(ms_to_frames(13), 1);
  EXPECT_EQ(ms_to_frames(6), 0);
  EXPECT_EQ(ms_to_frames(7), 1);
  EXPECT_EQ(ms_to_frames(986), 74);
}

// No track starts at the leadout, so it counts on from track 3: 8062 - 6937 = 1125 frames, exactly
// 15 s. Address 4686 is the last frame of track 1, 4536 frames after its start, or 1 min 0 s 36
// frames.
TEST(PositionFormat, TmsfAtTheLeadoutIsTheLastTrackPlusItsLength) {
  const disc::TableOfContents toc = three_tracks();
  EXPECT_EQ(format_position(toc.leadout, tmsf, toc), "03:00:15:00");
  EXPECT_EQ(format_position(toc.leadout - 1, tmsf, toc), "03:00:14:74");
  EXPECT_EQ(format_position(4687, tmsf, toc), "02:00:00:00");
  EXPECT_EQ(format_position(4686, tmsf, toc), "01:01:00:36");
}

TEST(DiscIdentity, IsTheDiscIdThenTheLeadout) {
  // Track starts 2 s, 62 s, 92 s: digit sums 2 + 8 + 11 = 21; playing time 107 - 2 = 105 s.
  const disc::TableOfContents toc = three_tracks();
  // The top byte is the digit sum 21 (0x15), the middle two the 105 s (0x0069), and the lowest the
  // track count 3.
  EXPECT_EQ(disc_id(toc), 0x15006903u);
  // The leadout 8062 is 0x1F7E, padded to eight upper-case digits after the eight of the disc id.
  EXPECT_EQ(disc_identity(toc), "1500690300001F7E");
}

}  // namespace
}  // namespace platform::mci::cdaudio
