/*
 * Checks the mkdisc command line and the CD images made from it. Tables of cases drive the track
 * length parser and the usage errors, and a further test reads a full set of options into a
 * request. The image tests go the whole way: arguments become a request, its image description is
 * written as a cue sheet and data file in a temporary folder, and libcdio opens the result so that
 * its contents can be compared with what was asked for. The last test looks at the bytes of a
 * single data sector without any file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/disc/libcdio/libcdio_source.h"
#include "platform/disc/writer/cue_bin_writer.h"
#include "platform/disc/writer/mode1_sector.h"
#include "platform/disc/writer/patterns.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"
#include "tools/mkdisc/mkdisc_args.h"

namespace tools::mkdisc {
namespace {

using platform::disc::Pattern;
using platform::disc::TrackKind;

struct LengthCase {
  std::string name;
  std::string text;
  // Empty when the text must be rejected, so a refusal is compared in the same way as a length.
  std::optional<int32_t> sectors;
};

class TrackLengths : public testing::TestWithParam<LengthCase> {};

TEST_P(TrackLengths, ParseToSectors) {
  EXPECT_EQ(parse_length(GetParam().text), GetParam().sectors);
}

// Times become sectors at 75 a second: "3:05" is 185 seconds, hence 13875. A part of a sector is
// not cut off: 2.5 seconds make 187.5 sectors and give 188. After a colon the seconds must stay
// below 60, and a length of zero is refused in either unit.
INSTANTIATE_TEST_SUITE_P(All, TrackLengths,
                         testing::ValuesIn(std::vector<LengthCase>{
                             {"Seconds", "20", 1500},
                             {"DecimalSeconds", "2.5", 188},
                             {"MinutesSeconds", "3:05", 13875},
                             {"MinutesDecimalSeconds", "0:01.2", 90},
                             {"Frames", "300f", 300},
                             {"OneFrame", "1f", 1},
                             {"Zero", "0", std::nullopt},
                             {"ZeroFrames", "0f", std::nullopt},
                             {"SecondsOverSixty", "1:60", std::nullopt},
                             {"Negative", "-3", std::nullopt},
                             {"Letters", "ten", std::nullopt},
                             {"TrailingJunk", "20x", std::nullopt},
                             {"Empty", "", std::nullopt},
                             {"BareSuffix", "f", std::nullopt},
                             {"EmptyDecimals", "2.", std::nullopt},
                         }),
                         support::case_name);

TEST(Arguments, ReadOptionsTracksAndKinds) {
  // An option's value may be the next argument or follow an equals sign; both forms are mixed
  // here. Options come before the output name, and the lengths follow it.
  const Parsed parsed = parse_arguments({"--pattern", "counter", "--mcn=0123456789012", "--title",
                                         "Demo disc", "out.cue", "20", "data:10", "300f"});
  // Stops the test here on a parse error, since the next line dereferences the optional.
  ASSERT_TRUE(parsed.request) << parsed.error;
  const Request& request = *parsed.request;
  EXPECT_EQ(request.cue_path, "out.cue");
  EXPECT_EQ(request.image.pattern, Pattern::counter);
  // The number is kept as text, so its leading zero survives.
  EXPECT_EQ(request.image.media_catalog_number, "0123456789012");
  EXPECT_EQ(request.image.title, "Demo disc");
  ASSERT_EQ(request.image.tracks.size(), 3u);
  EXPECT_EQ(request.image.tracks[0].length, 1500);
  EXPECT_EQ(request.image.tracks[1].kind, TrackKind::data);
  // The prefix changes only the track's kind; the rest is read as a plain length, so 10 seconds
  // give 750 sectors.
  EXPECT_EQ(request.image.tracks[1].length, 750);
  EXPECT_EQ(request.image.tracks[2].length, 300);
  // Help wins even though an output name without track lengths would otherwise be a usage error.
  EXPECT_TRUE(parse_arguments({"out.cue", "--help"}).help);
}

struct UsageError {
  std::string name;
  std::vector<std::string> arguments;
  // A part of the expected message, usually the offending argument or the rule it broke, so the
  // rest of the wording can change freely.
  std::string mentions;
};

class UsageErrors : public testing::TestWithParam<UsageError> {};

TEST_P(UsageErrors, AreReportedWithoutARequest) {
  const Parsed parsed = parse_arguments(GetParam().arguments);
  EXPECT_FALSE(parsed.request);
  EXPECT_FALSE(parsed.help);
  EXPECT_NE(parsed.error.find(GetParam().mentions), std::string::npos) << parsed.error;
}

// The track number in a text option has two limits: 1 to 99 in general, and the number of tracks
// on this disc. The second can be judged only once all lengths are known, as the option may come
// before them. The last case asks for 100 minutes in total.
INSTANTIATE_TEST_SUITE_P(
    All, UsageErrors,
    testing::ValuesIn(std::vector<UsageError>{
        {"Nothing", {}, "no output file"},
        {"NoTracks", {"out.cue"}, "no track lengths"},
        {"NotACue", {"out.bin", "20"}, ".cue"},
        {"BadLength", {"out.cue", "20", "data:x"}, "data:x"},
        {"UnknownPattern", {"--pattern", "noise", "out.cue", "20"}, "noise"},
        {"MissingValue", {"out.cue", "20", "--mcn"}, "--mcn needs a value"},
        {"ShortMcn", {"--mcn", "12345", "out.cue", "20"}, "13 digits"},
        {"UnknownOption", {"--speed", "4", "out.cue", "20"}, "--speed"},
        {"QuoteInTitle", {"--title", "a\"b", "out.cue", "20"}, "double quotes"},
        {"LineBreakInPerformer", {"--performer", "a\nb", "out.cue", "20"}, "line breaks"},
        {"QuoteInTrackTitle", {"--track-title", "1=a\"b", "out.cue", "20"}, "double quotes"},
        {"TrackTextWithoutNumber", {"--track-title", "Intro", "out.cue", "20"}, "N=TEXT"},
        {"TrackTextOfTrackZero", {"--track-performer=0=x", "out.cue", "20"}, "1 to 99"},
        {"TrackTextOfTrack100", {"--track-title", "100=x", "out.cue", "20"}, "1 to 99"},
        {"TrackTextPastTheLastTrack",
         {"--track-title", "3=x", "out.cue", "20", "20"},
         "track 3, which the disc lacks"},
        {"TooLong", {"out.cue", "60:00", "40:00"}, "do not fit"},
    }),
    support::case_name);

// What mkdisc writes comes back through libcdio as the disc asked for.
TEST(WrittenImage, ReadsBackThroughLibcdioWithItsDataTrack) {
  const support::TempFolder folder("mkdisc-test");
  ASSERT_TRUE(folder.ok());
  const std::string cue = folder.file("d.cue");
  const Parsed parsed = parse_arguments({"--mcn", "9780201379624", cue, "20", "data:10", "30"});
  ASSERT_TRUE(parsed.request) << parsed.error;
  std::string error;
  ASSERT_TRUE(platform::disc::write_cue_bin(cue, parsed.request->image, error)) << error;
  // The data file holds only the tracks' own sectors, 4500 in all, with the data track stored raw
  // at the same sector size as audio.
  EXPECT_EQ(std::filesystem::file_size(folder.file("d.bin")),
            (1500u + 750u + 2250u) * platform::disc::bytes_per_sector);

  platform::disc::Failure failure;
  auto source = platform::disc::open_drive_or_image(cue, failure);
  ASSERT_TRUE(source) << failure.reason;
  const auto toc = source->read_toc();
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->tracks.size(), 3u);
  EXPECT_TRUE(toc->tracks[0].audio);
  EXPECT_FALSE(toc->tracks[1].audio);
  EXPECT_TRUE(toc->tracks[2].audio);
  // Positions count from 150 sectors before the first track's data, a stretch absent from the
  // file: 150 + 1500 = 1650, then 750 more give 2400, and 2250 more give the lead-out at 4650.
  EXPECT_EQ(toc->tracks[1].start, 1650);
  EXPECT_EQ(toc->tracks[2].start, 2400);
  EXPECT_EQ(toc->leadout, 4650);
  EXPECT_EQ(source->media_catalog_number(), "9780201379624");

  // The default pattern is the tone: track 3 is not silent.
  std::vector<std::byte> pcm(platform::disc::bytes_per_sector);
  ASSERT_EQ(source->read_audio(2400, 1, pcm.data()), 1);
  EXPECT_NE(platform::disc::frame_at(pcm.data(), 100), platform::disc::StereoFrame{});
}

// Titles and performers go into the cue sheet as CD-Text, which our reader gives back.
TEST(WrittenImage, CarriesItsTitlesAndPerformers) {
  const support::TempFolder folder("mkdisc-test");
  ASSERT_TRUE(folder.ok());
  const std::string cue = folder.file("titled.cue");
  // Track 1 gets its title three times, once as an empty text, to show that a later value replaces
  // an earlier one.
  const Parsed parsed =
      parse_arguments({"--title", "Tones", "--performer", "The Generators", "--track-title",
                       "1=First", "--track-title=3=Third=3", "--track-performer", "3=Guest",
                       "--track-title", "1=", "--track-title", "1=Opening", cue, "20", "10", "5"});
  ASSERT_TRUE(parsed.request) << parsed.error;
  std::string error;
  ASSERT_TRUE(platform::disc::write_cue_bin(cue, parsed.request->image, error)) << error;

  platform::disc::Failure failure;
  auto source = platform::disc::open_drive_or_image(cue, failure);
  ASSERT_TRUE(source) << failure.reason;
  const platform::disc::CdText titles = source->cd_text();
  EXPECT_EQ(titles.disc.title, "Tones");
  EXPECT_EQ(titles.disc.performer, "The Generators");
  EXPECT_EQ(titles.track(1).title, "Opening");  // the last one given
  // A track given no text of its own stays empty and does not take over the disc's title or
  // performer.
  EXPECT_EQ(titles.track(2), platform::disc::CdTextEntry());
  // Only the first equals sign after the track number separates; later ones belong to the text.
  EXPECT_EQ(titles.track(3).title, "Third=3");
  EXPECT_EQ(titles.track(3).performer, "Guest");
}

TEST(Mode1Sector, CarriesSyncHeaderAndAValidErrorDetectionCode) {
  std::vector<std::byte> sector(platform::disc::bytes_per_sector);
  platform::disc::make_mode1_sector(1650, sector.data());  // 00:22:00
  EXPECT_EQ(sector[0], std::byte{0x00});
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(sector[i], std::byte{0xFF});
  EXPECT_EQ(sector[11], std::byte{0x00});
  EXPECT_EQ(sector[12], std::byte{0x00});
  // The address is stored as binary-coded decimal: 1650 / 75 = 22 seconds, written as hexadecimal
  // 22 and not as 0x16.
  EXPECT_EQ(sector[13], std::byte{0x22});
  EXPECT_EQ(sector[14], std::byte{0x00});
  EXPECT_EQ(sector[15], std::byte{0x01});
  // With its code appended the data leaves no remainder.
  EXPECT_EQ(platform::disc::mode1_edc(sector.data(), 2068), 0u);
  // Leaving out the four code bytes at 2064 to 2067 must give something other than zero, which
  // shows that the zero above comes from the stored code.
  EXPECT_NE(platform::disc::mode1_edc(sector.data(), 2064), 0u);
}

}  // namespace
}  // namespace tools::mkdisc
