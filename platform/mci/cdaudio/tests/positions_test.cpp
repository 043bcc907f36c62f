/*
 * Checks how positions are read, printed and packed in the milliseconds, MSF and TMSF formats, and
 * how a disc's identity is formed. All tests share one small disc of three tracks, so the expected
 * addresses can be worked out by hand from its track starts. A table covers single inputs and
 * their errors, and a sweep over the whole disc then checks that printing and parsing agree.
 */
#include "platform/mci/cdaudio/positions.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/disc/disc_layout.h"
#include "platform/mci/cdaudio/disc_identity.h"
#include "platform/mci/driver/mci_errors.h"

namespace platform::mci::cdaudio {
namespace {

// Starts 150, 4687, 6937; leadout 8062 (as in the driver tests).
disc::TableOfContents three_tracks() {
  return disc::layout_toc({{4537, disc::TrackKind::audio},
                           {2250, disc::TrackKind::audio},
                           {1125, disc::TrackKind::data}});
}

struct ParseCase {
  // Becomes part of the test's name, so GoogleTest needs it to be unique and made of letters,
  // digits and underscores.
  std::string name;
  TimeFormat format;
  // Either text or a packed number; the type of the value in a row decides which form is parsed.
  PositionArg input;
  MCIERROR error;
  int32_t address;  // when error is 0
};

class ParsePosition : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsePosition, ReadsOrRefuses) {
  const ParseCase& c = GetParam();
  int32_t address = -1;
  EXPECT_EQ(parse_position(c.input, c.format, three_tracks(), address), c.error);
  // After an error the address is not checked, so the 0 in those rows is only a filler.
  if (c.error == 0) {
    EXPECT_EQ(address, c.address);
  }
}

const TimeFormat ms = TimeFormat::milliseconds;
const TimeFormat msf = TimeFormat::msf;
const TimeFormat tmsf = TimeFormat::tmsf;

// Milliseconds round to the nearest frame: 2006 * 75 / 1000 = 150.45 gives 150, while 2007 gives
// 150.525 and so 151. Packed values hold their first field in the lowest byte: 1 | 2 << 8 | 37 <<
// 16 is 01:02:37, or 4500 + 150 + 37 = 4687. A field that is too large is out of range, but a
// malformed text is a bad integer. A TMSF time may run past its track: 1:1:1 is 150 + 4575 = 4725,
// which already lies in track 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePosition,
    ::testing::ValuesIn(std::vector<ParseCase>{
        {"MsfFull", msf, std::string("00:02:00"), 0, 150},
        {"MsfMinutesOnly", msf, std::string("1"), 0, 4500},
        {"MsfDroppedFrames", msf, std::string("0:2"), 0, 150},
        {"MsfSingleDigits", msf, std::string("1:0:3"), 0, 4503},
        {"MsfLimits", msf, std::string("99:59:74"), 0, 99 * 4500 + 59 * 75 + 74},
        {"MsfMinutesPastLimit", msf, std::string("100"), MCIERR_OUTOFRANGE, 0},
        {"MsfSecondsPastLimit", msf, std::string("0:60"), MCIERR_OUTOFRANGE, 0},
        {"MsfFramesPastLimit", msf, std::string("0:0:75"), MCIERR_OUTOFRANGE, 0},
        {"MsfNegative", msf, std::string("-1"), MCIERR_OUTOFRANGE, 0},
        {"MsfLetters", msf, std::string("1a"), MCIERR_BAD_INTEGER, 0},
        {"MsfEmpty", msf, std::string(""), MCIERR_BAD_INTEGER, 0},
        {"MsfEmptyField", msf, std::string("1::2"), MCIERR_BAD_INTEGER, 0},
        {"MsfTrailingColon", msf, std::string("1:"), MCIERR_BAD_INTEGER, 0},
        {"MsfFourFields", msf, std::string("1:2:3:4"), MCIERR_BAD_INTEGER, 0},
        {"MsfPacked", msf, uint32_t{0 | 2 << 8 | 0 << 16}, 0, 150},
        {"MsfPackedFrames", msf, uint32_t{1 | 2 << 8 | 37 << 16}, 0, 4687},
        {"MsfPackedFramesPastLimit", msf, uint32_t{75 << 16}, MCIERR_OUTOFRANGE, 0},
        {"MsPlain", ms, std::string("2000"), 0, 150},
        {"MsRoundsDown", ms, std::string("2006"), 0, 150},
        {"MsRoundsUp", ms, std::string("2007"), 0, 151},
        {"MsFloorOfAFrameReadsBack", ms, std::string("62493"), 0, 4687},
        {"MsNegative", ms, std::string("-5"), MCIERR_OUTOFRANGE, 0},
        {"MsHuge", ms, std::string("99999999999999999999999"), MCIERR_OUTOFRANGE, 0},
        {"MsWithColon", ms, std::string("1:2"), MCIERR_BAD_INTEGER, 0},
        {"MsLetters", ms, std::string("x"), MCIERR_BAD_INTEGER, 0},
        {"MsPacked", ms, uint32_t{2000}, 0, 150},
        {"TmsfTrackOnly", tmsf, std::string("2"), 0, 4687},
        {"TmsfSeconds", tmsf, std::string("2:0:1"), 0, 4687 + 75},
        {"TmsfFrames", tmsf, std::string("02:00:00:01"), 0, 4688},
        {"TmsfRunsPastItsTrack", tmsf, std::string("1:1:1"), 0, 150 + 4575},
        {"TmsfMissingTrack", tmsf, std::string("4"), MCIERR_OUTOFRANGE, 0},
        {"TmsfTrackZero", tmsf, std::string("0"), MCIERR_OUTOFRANGE, 0},
        {"TmsfTrackPastLimit", tmsf, std::string("100"), MCIERR_OUTOFRANGE, 0},
        {"TmsfMinutesPastLimit", tmsf, std::string("1:100"), MCIERR_OUTOFRANGE, 0},
        {"TmsfSecondsPastLimit", tmsf, std::string("1:0:60"), MCIERR_OUTOFRANGE, 0},
        {"TmsfFramesPastLimit", tmsf, std::string("1:0:0:75"), MCIERR_OUTOFRANGE, 0},
        {"TmsfFiveFields", tmsf, std::string("1:0:0:0:0"), MCIERR_BAD_INTEGER, 0},
        {"TmsfPacked", tmsf, uint32_t{2 | 0 << 8 | 1 << 16 | 2 << 24}, 0, 4687 + 75 + 2},
        {"TmsfPackedMissingTrack", tmsf, uint32_t{9}, MCIERR_OUTOFRANGE, 0},
    }),
    [](const auto& row) { return row.param.name; });

// Whatever a position prints as reads back as the same address, in every format, text or packed.
TEST(PositionRoundTrip, EveryAddressOfTheDiscReadsBackAsItself) {
  const disc::TableOfContents toc = three_tracks();
  for (TimeFormat format : {ms, msf, tmsf}) {
    // The leadout is included, since it must convert as a position although no track holds it.
    for (int32_t address = toc.tracks.front().start; address <= toc.leadout; ++address) {
      int32_t from_text = -1;
      int32_t from_packed = -1;
      // ASSERT stops at the first mismatch; EXPECT could repeat the same failure for thousands of
      // addresses.
      ASSERT_EQ(parse_position(format_position(address, format, toc), format, toc, from_text), 0u);
      // The cast to uint32_t selects the packed form of the argument.
      ASSERT_EQ(parse_position(static_cast<uint32_t>(pack_position(address, format, toc)), format,
                               toc, from_packed),
                0u);
      ASSERT_EQ(from_text, address) << format_position(address, format, toc);
      ASSERT_EQ(from_packed, address) << format_position(address, format, toc);
    }
  }
}

TEST(PositionConversion, MillisecondsFloorFramesRoundToNearest) {
  // One frame lasts 13.33 ms and is cut to 13. Rounding on the way back makes up for the cut: 74
  // frames become 986 ms, and 986 * 75 / 1000 = 73.95 gives 74 again.
  EXPECT_EQ(frames_to_ms(1), 13);
  EXPECT_EQ(frames_to_ms(74), 986);
  EXPECT_EQ(frames_to_ms(75), 1000);
  EXPECT_EQ(ms_to_frames(13), 1);
  EXPECT_EQ(ms_to_frames(6), 0);
  EXPECT_EQ(ms_to_frames(7), 1);
  EXPECT_EQ(ms_to_frames(986), 74);
}

TEST(PositionFormat, TmsfAtTheLeadoutIsTheLastTrackPlusItsLength) {
  const disc::TableOfContents toc = three_tracks();
  // The leadout, 8062, lies 1125 frames after the start of track 3 at 6937, which is exactly 15
  // seconds.
  EXPECT_EQ(format_position(toc.leadout, tmsf, toc), "03:00:15:00");
  EXPECT_EQ(format_position(toc.leadout - 1, tmsf, toc), "03:00:14:74");
  EXPECT_EQ(format_position(4687, tmsf, toc), "02:00:00:00");
  // One frame before track 2 still belongs to track 1: 4686 - 150 = 4536 frames, or one minute and
  // 36 frames.
  EXPECT_EQ(format_position(4686, tmsf, toc), "01:01:00:36");
}

TEST(DiscIdentity, IsTheDiscIdThenTheLeadout) {
  // Track starts 2 s, 62 s, 92 s: digit sums 2 + 8 + 11 = 21; playing time 107 - 2 = 105 s.
  const disc::TableOfContents toc = three_tracks();
  // The digit sum 21 is 0x15, the 105 seconds are 0x0069 and the three tracks are 0x03.
  EXPECT_EQ(disc_id(toc), 0x15006903u);
  // The second half is the leadout 8062 as eight hexadecimal digits, 00001F7E.
  EXPECT_EQ(disc_identity(toc), "1500690300001F7E");
}

}  // namespace
}  // namespace platform::mci::cdaudio
