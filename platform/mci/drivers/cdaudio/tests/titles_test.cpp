// "info title" and "info artist": the disc's CD-Text through the driver, on images read by our
// own readers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/disc/writer/cue_bin_writer.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/tests/driver_fixture.h"
#include "testing/support/temp_folder.h"

namespace platform::mci::cdaudio::testing {
namespace {

// Leaves the track unset by default, which asks for the text of the whole disc. A number is passed
// on unchecked, so 0 and -1 reach the driver.
DriverCommand info_of(InfoItem item, std::optional<int32_t> track = std::nullopt) {
  DriverCommand c = info(item);
  c.track = track;
  return c;
}

// Three tracks of made.bin: the first with a title, the second with a title and a performer, the
// third with neither.
const std::string titled_sheet =
    "TITLE \"Tones\"\nPERFORMER \"The Generators\"\n"
    "FILE \"made.bin\" BINARY\n"
    "  TRACK 01 AUDIO\n    TITLE \"First\"\n    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n    TITLE \"Caf\xe9\"\n    PERFORMER \"Guest\"\n    INDEX 01 00:10:00\n"
    "  TRACK 03 AUDIO\n    INDEX 01 00:15:00\n";
// Same data file and track starts as titled_sheet but no TITLE or PERFORMER line, so answers can
// differ only through the text.
const std::string plain_sheet =
    "FILE \"made.bin\" BINARY\n"
    "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n"
    "  TRACK 03 AUDIO\n    INDEX 01 00:15:00\n";

// Writes one image and opens it through whichever cue sheet a test supplies, so cases differ in
// their text without new audio data.
class TitlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    disc::ImageDescription description;
    // Lengths in frames, 75 to the second: 750 puts track 2 at 00:10:00 and another 375 puts track
    // 3 at 00:15:00, the INDEX times in both sheets. Change them together.
    description.tracks = {{750, disc::TrackKind::audio},
                          {375, disc::TrackKind::audio},
                          {300, disc::TrackKind::audio}};
    std::string message;
    ASSERT_TRUE(disc::write_cue_bin(folder_.file("made.cue"), description, message)) << message;
  }

  // A session of the driver on the image whose cue sheet is `sheet`.
  std::unique_ptr<Session> open_image(const std::string& sheet) {
    const std::string cue = folder_.file("disc.cue");
    // The temporary stream is closed at the end of this statement, so the sheet is complete before
    // the driver opens it. Binary mode keeps the bytes and line ends as they are.
    std::ofstream(cue, std::ios::binary | std::ios::trunc) << sheet;
    Backends backends = default_backends();
    backends.clock = clock_;
    // The lambda holds its own share of the clock, so the clock lives as long as a sink can still
    // be made from it.
    backends.open_sink = [clock = clock_] { return audio::make_clock_sink(clock); };
    backends.probe_interval = milliseconds{2};
    driver_ = make_driver(std::move(backends));
    MCIERROR error = 0;
    auto session = driver_->open(cue, true, error);
    // ASSERT_EQ cannot be used in a function that returns a value, so each caller checks the
    // session for null itself.
    EXPECT_EQ(error, 0u);
    return session;
  }

  std::shared_ptr<audio::TestClock> clock_ = std::make_shared<audio::TestClock>();
  support::TempFolder folder_{"cdaudio-titles"};
  // Declared after the folder and therefore destroyed before it, so the driver is gone while the
  // image's folder still exists.
  std::unique_ptr<Driver> driver_;
};

struct TitleCase {
  std::string name;
  std::string sheet;
  DriverCommand command;
  // With these defaults a row that names neither field expects success with an empty text.
  MCIERROR error = 0;
  std::string reply = {};
};

// Built at start-up from the two sheets, which must stay defined above it, since such objects are
// initialized in order within a source file. Track 1 has no performer, and its empty reply shows
// that the disc's "The Generators" does not stand in. The 200-character title comes back as 127,
// which with a terminator fills 128 bytes.
const std::vector<TitleCase> title_cases = {
    {.name = "DiscTitle",
     .sheet = titled_sheet,
     .command = info_of(InfoItem::title),
     .reply = "Tones"},
    {.name = "DiscArtist",
     .sheet = titled_sheet,
     .command = info_of(InfoItem::artist),
     .reply = "The Generators"},
    {.name = "TrackTitle",
     .sheet = titled_sheet,
     .command = info_of(InfoItem::title, 1),
     .reply = "First"},
    {.name = "TrackTitleInLatin1",
     .sheet = titled_sheet,
     .command = info_of(InfoItem::title, 2),
     .reply = "Caf\xe9"},
    {.name = "TrackArtist",
     .sheet = titled_sheet,
     .command = info_of(InfoItem::artist, 2),
     .reply = "Guest"},
    // What the disc does not name is empty, not an error.
    {.name = "TrackWithoutArtist", .sheet = titled_sheet, .command = info_of(InfoItem::artist, 1)},
    {.name = "TrackWithoutCdText", .sheet = titled_sheet, .command = info_of(InfoItem::title, 3)},
    {.name = "DiscWithoutCdText", .sheet = plain_sheet, .command = info_of(InfoItem::title)},
    {.name = "TrackOfADiscWithoutCdText",
     .sheet = plain_sheet,
     .command = info_of(InfoItem::artist, 2)},
    {.name = "LongTitleFitsTheReplyBuffer",
     .sheet = "TITLE \"" + std::string(200, 'x') + "\"\n" + plain_sheet,
     .command = info_of(InfoItem::title),
     .reply = std::string(127, 'x')},
    {.name = "TrackZero",
     .sheet = titled_sheet,
     .command = info_of(InfoItem::title, 0),
     .error = MCIERR_OUTOFRANGE},
    {.name = "TrackPastTheLast",
     .sheet = titled_sheet,
     .command = info_of(InfoItem::artist, 4),
     .error = MCIERR_OUTOFRANGE},
    {.name = "NegativeTrack",
     .sheet = plain_sheet,
     .command = info_of(InfoItem::title, -1),
     .error = MCIERR_OUTOFRANGE},
};

class Titles : public TitlesTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(Titles, Answer) {
  const TitleCase& row = GetParam();
  auto session = open_image(row.sheet);
  ASSERT_NE(session, nullptr);
  const DriverReply reply = session->execute(row.command, nullptr);
  EXPECT_EQ(reply.error, row.error);
  // Refused rows leave the reply empty, so this also checks that an error carries no text.
  EXPECT_EQ(reply.text, row.reply);
}

INSTANTIATE_TEST_SUITE_P(Images, Titles, ::testing::ValuesIn(title_cases),
                         [](const auto& row) { return row.param.name; });

TEST_F(TitlesTest, GoWithTheDiscWhenTheTrayOpens) {
  auto session = open_image(titled_sheet);
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(session->execute(set_door(true), nullptr).error, 0u);
  // Both have an answer in titled_sheet, "Tones" and "Guest", so a text kept after the tray opened
  // would show up here instead of the error.
  for (const DriverCommand& asked : {info_of(InfoItem::title), info_of(InfoItem::artist, 2)}) {
    EXPECT_EQ(session->execute(asked, nullptr).error, MCIERR_DEVICE_NOT_READY);
  }
}

}  // namespace
}  // namespace platform::mci::cdaudio::testing
