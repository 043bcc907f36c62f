/*
 * Asks a cdaudio session for its status, capability and info items and checks the answers, mostly
 * as rows of tables run by parameterized tests. A row carries the command and what must come back:
 * the text with its numeric value, or an error code. The tests open a session on the fixture's
 * three-track disc, or first put that disc into another state or start the driver on a disc of
 * their own, because both have to happen before the open. Positions and lengths depend on the
 * session's time format, so it is set before the question is asked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/tests/driver_fixture.h"

namespace platform::mci::cdaudio::testing {
namespace {

// One question and its answer in both forms a reply has: the text and the number beside it. Info
// items answer in text alone, so their value is 0.
struct StatusCase {
  std::string name;
  TimeFormat format;
  DriverCommand command;
  std::string text;
  uint64_t value;
};

class StatusItems : public DriverTest, public ::testing::WithParamInterface<StatusCase> {};

// The format has to be set first, since the same command gives "2000" in milliseconds and
// "00:02:00" in msf. A refused command ends the test before its text and value are compared.
TEST_P(StatusItems, AnswerTextAndValue) {
  const StatusCase& c = GetParam();
  auto session = open();
  text(*session, set_time_format(c.format));
  const DriverReply reply = session->execute(c.command, std::make_shared<Completion>());
  ASSERT_EQ(reply.error, 0u);
  EXPECT_EQ(reply.text, c.text);
  EXPECT_EQ(reply.value, c.value);
}

constexpr TimeFormat ms = TimeFormat::milliseconds;
constexpr TimeFormat msf = TimeFormat::msf;
constexpr TimeFormat tmsf = TimeFormat::tmsf;

// Minutes go in the lowest byte, then seconds, then frames: 01:02:37 is 1 + 2 * 256 + 37 * 65536 =
// 2425345.
constexpr uint64_t packed_msf(uint64_t m, uint64_t s, uint64_t f) { return m | s << 8 | f << 16; }
// The track takes the lowest byte and moves the rest up by one, so the start of any track packs to
// the bare track number, as 02:00:00:00 does to 2.
constexpr uint64_t packed_tmsf(uint64_t t, uint64_t m, uint64_t s, uint64_t f) {
  return t | m << 8 | s << 16 | f << 24;
}

// Built outside the instantiation macro, whose own parameter is called `info`.
std::vector<StatusCase> status_cases() {
  // The expected times follow from the disc's layout at 75 frames a second: tracks start at frames
  // 150, 4687 and 6937 and the last ends at 8062. Track 2 is thus at 4687 / 75 = 62.49333 s, or
  // 62493 ms, and the whole length is 8062 - 150 = 7912 frames, 01:45:37. A length belongs to no
  // track position, so under tmsf it is still given as msf.
  return {
      {"Mode", msf, status(StatusItem::mode), "stopped", 525},
      {"MediaPresent", msf, status(StatusItem::media_present), "true", 1},
      {"Ready", msf, status(StatusItem::ready), "true", 1},
      {"NumberOfTracks", tmsf, status(StatusItem::number_of_tracks), "3", 3},
      {"CurrentTrack", msf, status(StatusItem::current_track), "1", 1},
      {"TimeFormatMs", ms, status(StatusItem::time_format), "milliseconds", 0},
      {"TimeFormatMsf", msf, status(StatusItem::time_format), "msf", 2},
      {"TimeFormatTmsf", tmsf, status(StatusItem::time_format), "tmsf", 10},
      {"PositionMs", ms, status(StatusItem::position), "2000", 2000},
      {"PositionMsf", msf, status(StatusItem::position), "00:02:00", packed_msf(0, 2, 0)},
      {"PositionTmsf", tmsf, status(StatusItem::position), "01:00:00:00", packed_tmsf(1, 0, 0, 0)},
      {"StartMs", ms, status(StatusItem::start_position), "2000", 2000},
      {"StartMsf", msf, status(StatusItem::start_position), "00:02:00", packed_msf(0, 2, 0)},
      {"StartTmsf", tmsf, status(StatusItem::start_position), "01:00:00:00", 1},
      {"PositionTrack2Ms", ms, status(StatusItem::position, 2), "62493", 62493},
      {"PositionTrack2Msf", msf, status(StatusItem::position, 2), "01:02:37", packed_msf(1, 2, 37)},
      {"PositionTrack2Tmsf", tmsf, status(StatusItem::position, 2), "02:00:00:00", 2},
      {"PositionTrack3Msf", msf, status(StatusItem::position, 3), "01:32:37",
       packed_msf(1, 32, 37)},
      {"LengthMs", ms, status(StatusItem::length), "105493", 105493},
      {"LengthMsf", msf, status(StatusItem::length), "01:45:37", packed_msf(1, 45, 37)},
      {"LengthTmsfIsMsf", tmsf, status(StatusItem::length), "01:45:37", packed_msf(1, 45, 37)},
      {"LengthTrack1Ms", ms, status(StatusItem::length, 1), "60493", 60493},
      {"LengthTrack1Msf", msf, status(StatusItem::length, 1), "01:00:37", packed_msf(1, 0, 37)},
      {"LengthTrack1TmsfIsMsf", tmsf, status(StatusItem::length, 1), "01:00:37",
       packed_msf(1, 0, 37)},
      {"LengthTrack3Tmsf", tmsf, status(StatusItem::length, 3), "00:15:00", packed_msf(0, 15, 0)},
      {"Volume", msf, status(StatusItem::volume), "1000", 1000},
      {"TypeTrack1", msf, status(StatusItem::type_track, 1), "audio", 1088},
      {"TypeTrack3", msf, status(StatusItem::type_track, 3), "other", 1089},
      {"CanEject", msf, capability(CapabilityItem::can_eject), "true", 1},
      {"CanPlay", msf, capability(CapabilityItem::can_play), "true", 1},
      {"CanRecord", msf, capability(CapabilityItem::can_record), "false", 0},
      {"CanSave", msf, capability(CapabilityItem::can_save), "false", 0},
      {"CompoundDevice", msf, capability(CapabilityItem::compound_device), "false", 0},
      {"DeviceType", msf, capability(CapabilityItem::device_type), "cdaudio", 516},
      {"HasAudio", msf, capability(CapabilityItem::has_audio), "true", 1},
      {"HasVideo", msf, capability(CapabilityItem::has_video), "false", 0},
      {"UsesFiles", msf, capability(CapabilityItem::uses_files), "false", 0},
      {"Product", msf, info(InfoItem::product), "Test drive 1.0", 0},
      {"Identity", msf, info(InfoItem::identity), "1500690300001F7E", 0},
      {"Upc", msf, info(InfoItem::upc), "0123456789012", 0},
  };
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// characters googletest accepts.
INSTANTIATE_TEST_SUITE_P(ThreeTrackDisc, StatusItems, ::testing::ValuesIn(status_cases()),
                         [](const auto& row) { return row.param.name; });

struct ErrorCase {
  std::string name;
  DriverCommand command;
  MCIERROR error;
};

class StatusErrors : public DriverTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(StatusErrors, AreRefused) {
  auto session = open();
  EXPECT_EQ(error(*session, GetParam().command), GetParam().error);
}

// Tracks run from 1 to 3, so 0, -1 and 4 probe both sides of the range. Resume is refused as a
// function; after a pause, a play without a from goes on instead.
INSTANTIATE_TEST_SUITE_P(
    ThreeTrackDisc, StatusErrors,
    ::testing::ValuesIn(std::vector<ErrorCase>{
        {"PositionOfMissingTrack", status(StatusItem::position, 4), MCIERR_OUTOFRANGE},
        {"PositionOfTrackZero", status(StatusItem::position, 0), MCIERR_OUTOFRANGE},
        {"LengthOfMissingTrack", status(StatusItem::length, 9), MCIERR_OUTOFRANGE},
        {"TypeOfMissingTrack", status(StatusItem::type_track, -1), MCIERR_OUTOFRANGE},
        {"Resume", command(Verb::resume), MCIERR_UNSUPPORTED_FUNCTION},
    }),
    [](const auto& row) { return row.param.name; });

// What a drive without a readable disc answers, for each way of having none.
struct NoDiscCase {
  std::string name;
  // Run on the fixture's disc before the session is opened.
  std::function<void(disc::MemoryDisc&)> prepare;
  std::string mode;
};

class WithoutDisc : public DriverTest, public ::testing::WithParamInterface<NoDiscCase> {};

// The open succeeds without a disc, and what needs none is still answered: the mode, the time
// format, the product, and a stop with nothing playing. Whatever depends on the disc's contents,
// play and seek included, gets the same not-ready error.
TEST_P(WithoutDisc, AnswersModeAndRefusesDiscItems) {
  GetParam().prepare(*disc_);
  auto session = open();
  EXPECT_EQ(mode(*session), GetParam().mode);
  EXPECT_EQ(text(*session, status(StatusItem::media_present)), "false");
  EXPECT_EQ(text(*session, status(StatusItem::ready)), "false");
  EXPECT_EQ(text(*session, status(StatusItem::time_format)), "msf");
  for (const DriverCommand& needs_disc :
       {status(StatusItem::number_of_tracks), status(StatusItem::position),
        status(StatusItem::position, 1), status(StatusItem::length),
        status(StatusItem::current_track), status(StatusItem::start_position),
        status(StatusItem::type_track, 1), info(InfoItem::identity), info(InfoItem::upc), play(),
        seek_to_start()})
    EXPECT_EQ(error(*session, needs_disc), MCIERR_DEVICE_NOT_READY);
  EXPECT_EQ(text(*session, info(InfoItem::product)), "Test drive 1.0");
  EXPECT_EQ(text(*session, command(Verb::stop)), "");
}

// Both ways of having no disc give the same refusals; only the mode tells them apart.
INSTANTIATE_TEST_SUITE_P(Drive, WithoutDisc,
                         ::testing::ValuesIn(std::vector<NoDiscCase>{
                             {"TrayOpen", [](disc::MemoryDisc& d) { d.open_tray(); }, "open"},
                             {"NoDisc", [](disc::MemoryDisc& d) { d.remove_disc(); }, "not ready"},
                         }),
                         [](const auto& row) { return row.param.name; });

// A readable disc that lacks the number gives its own error, not the not-ready one of an empty
// drive. The description gives no name, so the product is the memory disc's default.
TEST_F(DriverTest, DiscWithoutCatalogNumberHasNoUpc) {
  start_driver(disc::MemoryDiscDescription{}.audio(750));
  auto session = open();
  EXPECT_EQ(error(*session, info(InfoItem::upc)), MCIERR_NO_IDENTITY);
  EXPECT_EQ(text(*session, info(InfoItem::product)), "Memory disc");
}

TEST_F(DriverTest, ProductIsCutToThirtyOneCharacters) {
  start_driver(disc::MemoryDiscDescription{}.audio(750).named(std::string(40, 'x')));
  auto session = open();
  EXPECT_EQ(text(*session, info(InfoItem::product)), std::string(31, 'x'));
}

TEST_F(DriverTest, HundredTracksPrintThreeDigits) {
  disc::MemoryDiscDescription description;
  // One second each: track n starts at frame 150 + (n - 1) * 75, so track 100 covers 7575 up to
  // 7650.
  for (int i = 0; i < 100; ++i) description.audio(75);
  start_driver(description);
  auto session = open();
  text(*session, set_time_format(TimeFormat::tmsf));
  EXPECT_EQ(text(*session, status(StatusItem::number_of_tracks)), "100");
  EXPECT_EQ(text(*session, status(StatusItem::position, 100)), "100:00:00:00");
  EXPECT_EQ(session->execute(status(StatusItem::position, 100), nullptr).value,
            100u);                                                // the packed track byte
  EXPECT_EQ(error(*session, seek_to("100")), MCIERR_OUTOFRANGE);  // past the tmsf track limit
  // The end can be reached even though track 100 cannot be named in a tmsf seek.
  text(*session, seek_to_end());
  EXPECT_EQ(text(*session, status(StatusItem::current_track)), "100");
  // The end is frame 7650, just past the last one. It still counts as track 100, at an offset
  // equal to that track's whole length, 75 frames or 00:01:00.
  EXPECT_EQ(text(*session, status(StatusItem::position)), "100:00:01:00");
  EXPECT_EQ(text(*session, status(StatusItem::length, 100)), "00:01:00");
}

}  // namespace
}  // namespace platform::mci::cdaudio::testing
