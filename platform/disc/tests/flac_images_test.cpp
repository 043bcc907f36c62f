// Discs kept as FLAC: as a cue sheet's data files (one for the disc, or one per track) and alone
// with their cue sheet embedded. The flac tool makes every file from counter-pattern audio and
// decodes it again; what the disc serves must be exactly what it decodes, from wherever a read
// starts.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/disc/disc_image.h"
#include "platform/disc/testing/flac_files.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace platform::disc {
namespace {

namespace fs = std::filesystem;

// The disc every case lays out: three tracks starting at 150, 450 and 675, the second with a
// one-second pregap from 375; leadout 825.
constexpr int32_t disc_end = 825;
const std::vector<int32_t> three_starts = {150, 450, 675};

// The sheet of one file holding the whole disc, as a type of `type`.
std::string single_file_sheet(const std::string& file, const std::string& type) {
  // Times in a sheet count from the start of the file at 75 sectors a second, and the disc adds
  // its first 150. So 00:03:00 is 225 + 150 = 375, where the pregap begins, 00:04:00 is 450 and
  // 00:07:00 is 675. The last track has no end of its own and runs to the end of the file.
  return "FILE \"" + file + "\" " + type +
         "\n"
         "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 00 00:03:00\n    INDEX 01 00:04:00\n"
         "  TRACK 03 AUDIO\n    INDEX 01 00:07:00\n";
}

// Holds the folder a test builds its image in, and skips the test where the flac tool is missing.
// The helpers are public because the table rows are plain lambdas that get the fixture by
// reference and could not call protected members.
class FlacImages : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    // A skip in SetUp keeps the test body from running, so the helpers can count on the tool being
    // there.
    if (flac_tool().empty()) GTEST_SKIP() << "the flac tool is not installed";
  }

 public:
  // What the cases build their images with.
  std::string path(const std::string& name) const { return folder_.file(name); }

  void write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk when the
    // next step opens it. A file of that name is replaced.
    std::ofstream(path(name), std::ios::binary) << text;
  }

  // A FLAC file of the disc's sectors [first, end), encoded as `encoding` says.
  std::string flac(const std::string& name, int32_t first, int32_t end,
                   FlacEncoding encoding = {}) {
    // The end is exclusive: 450 to 675 makes 225 sectors. The pattern follows the disc address and
    // not the file, so tracks encoded into separate files hold the same audio as one file of the
    // whole disc.
    const std::string made = encode_flac(counter_pcm(first, end - first), path(name), encoding);
    EXPECT_EQ(made, "");
    return path(name);
  }

  // The whole disc as one file with its sheet embedded.
  std::string embedded(const std::string& name, FlacEncoding encoding = {}) {
    // The sheet exists only while the encoder needs it: it is written, handed over through the
    // encoding options and deleted after encoding. What remains is the copy inside the FLAC file,
    // so an image that opens with the right tracks got them from there.
    write("embedded-sheet.cue", single_file_sheet(name, "WAVE"));
    encoding.cue_sheet = path("embedded-sheet.cue");
    const std::string made = flac(name, pregap_frames, disc_end, encoding);
    fs::remove(path("embedded-sheet.cue"));
    return made;
  }

 private:
  support::TempFolder folder_{"flac-images"};
};

// One way of keeping the disc, with the track starts it must show. Rows that give no starts expect
// the three of the common layout.
struct PlayableCase {
  std::string name;
  // Makes the image; returns the name to open and fills in the FLAC files that hold the disc's
  // audio, in disc order.
  std::function<std::string(FlacImages&, std::vector<std::string>&)> make;
  std::vector<int32_t> starts = three_starts;
  friend void PrintTo(const PlayableCase& c, std::ostream* out) { *out << c.name; }
};

class FlacPlays : public FlacImages, public testing::WithParamInterface<PlayableCase> {};

// Reads `count` sectors from `start` and compares them with the disc's audio from `expected`
// (which starts at 00:02:00).
void expect_sectors(DiscSource& source, const std::vector<std::byte>& expected, int32_t start,
                    int count) {
  std::vector<std::byte> pcm(static_cast<std::size_t>(count) * bytes_per_sector);
  // The assert leaves only this helper and not the test, so the loops that call it go on and
  // report the other positions too.
  ASSERT_EQ(source.read_audio(start, count, pcm.data()), count) << "from " << start;
  // The decoded audio begins at absolute sector 150, so sector 375 lies (375 - 150) * 2352 =
  // 529200 bytes in. Callers keep start and count before the leadout, as the comparison reads as
  // many bytes from here as the buffer holds.
  const auto from = expected.begin() + (start - pregap_frames) * bytes_per_sector;
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), from))
      << count << " sectors from " << start << " differ from the decoded file";
}

TEST_P(FlacPlays, EveryTrackHoldsExactlyTheDecodedAudio) {
  std::vector<std::string> files;
  const std::string image = GetParam().make(*this, files);
  std::vector<std::byte> decoded;
  // The reference comes from the flac tool and not from the code under test. The files are joined
  // in disc order, so an offset into the joined audio is an offset on the disc.
  for (const std::string& file : files) {
    const auto pcm = decode_flac(file);
    ASSERT_TRUE(pcm) << file;
    decoded.insert(decoded.end(), pcm->begin(), pcm->end());
  }
  // 675 sectors of 2352 bytes make 1587600. The exact size is what keeps the offsets in
  // expect_sectors inside the decoded audio.
  ASSERT_EQ(decoded.size(), std::size_t{disc_end - pregap_frames} * bytes_per_sector);

  Failure error;
  const auto source = open_disc_image(image, error);
  ASSERT_TRUE(source) << error.reason;
  const auto toc = source->read_toc();
  ASSERT_TRUE(toc);
  // Has to stop the test on a mismatch, since the loop indexes the expected starts by track.
  ASSERT_EQ(toc->tracks.size(), GetParam().starts.size());
  for (std::size_t i = 0; i < toc->tracks.size(); ++i) {
    EXPECT_EQ(toc->tracks[i].number, static_cast<int>(i) + 1);
    EXPECT_EQ(toc->tracks[i].start, GetParam().starts[i]);
    EXPECT_TRUE(toc->tracks[i].audio);
  }
  EXPECT_EQ(toc->leadout, disc_end);

  // Track by track, in the reads the driver makes as it plays.
  for (const Track& track : toc->tracks) {
    // The last read of a track is shortened to what is left: a track of 150 sectors takes five
    // reads of 27 and one of 15.
    for (int32_t at = track.start; at < track.start + track.length; at += 27) {
      expect_sectors(*source, decoded, at, std::min(27, track.start + track.length - at));
    }
  }
  // And from anywhere: back and forth over the files' and the FLAC frames' edges.
  for (const int32_t at : {824, 150, 449, 375, 374, 451, 674, 676, 151, 600, 300, 823}) {
    // The limit shortens the reads next to the leadout: 824 gives one sector and 823 gives two.
    // The others are three long, so 374 crosses into the pregap at 375, 449 into track 2 and 674
    // into track 3. The jumps backwards make the decoder seek rather than run on.
    expect_sectors(*source, decoded, at, std::min(3, disc_end - at));
  }
  // Past the leadout there is nothing.
  std::vector<std::byte> past(bytes_per_sector);
  // The end of the disc is a count of zero, one sector after the last that reads.
  EXPECT_EQ(source->read_audio(disc_end, 1, past.data()), 0);
}

// Each row builds its files in a fresh fixture and returns the path to open; the list of files is
// only for the reference decoding.
INSTANTIATE_TEST_SUITE_P(Images, FlacPlays,
                         testing::ValuesIn(std::vector<PlayableCase>{
                             {"OneFileOfTypeWave",
                              [](FlacImages& f, std::vector<std::string>& files) {
                                files = {f.flac("disc.flac", pregap_frames, disc_end)};
                                f.write("disc.cue", single_file_sheet("disc.flac", "WAVE"));
                                return f.path("disc.cue");
                              }},
                             {"OneFileOfTypeFlac",
                              [](FlacImages& f, std::vector<std::string>& files) {
                                files = {f.flac("disc.flac", pregap_frames, disc_end)};
                                // The sheet's type may be FLAC as well as WAVE for the same data
                                // file; both rows must give the same disc.
                                f.write("disc.cue", single_file_sheet("disc.flac", "FLAC"));
                                return f.path("disc.cue");
                              }},
                             {"FlacNamedAsWave",
                              [](FlacImages& f, std::vector<std::string>& files) {
                                // Neither the name nor the sheet says FLAC here, so only the
                                // contents of the file can tell.
                                files = {f.flac("disc.wav", pregap_frames, disc_end)};
                                f.write("disc.cue", single_file_sheet("disc.wav", "WAVE"));
                                return f.path("disc.cue");
                              }},
                             {"OneFilePerTrackWithIndex00InThePreviousFile",
                              [](FlacImages& f, std::vector<std::string>& files) {
                                // The files are cut at the INDEX 01 positions. The first therefore
                                // holds 300 sectors: 225 of track 1 and the 75 of the pregap of
                                // track 2.
                                files = {f.flac("01.flac", 150, 450), f.flac("02.flac", 450, 675),
                                         f.flac("03.flac", 675, disc_end)};
                                // Times start again at zero with each FILE line. Track 2 is spread
                                // over two files, its INDEX 00 at 00:03:00 of the first and its
                                // INDEX 01 at the very start of the second, which puts it at 150 +
                                // 300 = 450.
                                f.write("disc.cue",
                                        "FILE \"01.flac\" WAVE\n"
                                        "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                        "  TRACK 02 AUDIO\n    INDEX 00 00:03:00\n"
                                        "FILE \"02.flac\" WAVE\n    INDEX 01 00:00:00\n"
                                        "FILE \"03.flac\" WAVE\n"
                                        "  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
                                return f.path("disc.cue");
                              }},
                             {"TheDataFileAlone",
                              [](FlacImages& f, std::vector<std::string>& files) {
                                files = {f.flac("disc.flac", pregap_frames, disc_end)};
                                f.write("disc.cue", single_file_sheet("disc.flac", "WAVE"));
                                // The path opened is the audio file, which has no sheet embedded,
                                // so the tracks have to come from disc.cue beside it.
                                return f.path("disc.flac");
                              }},
                             {"EmbeddedSheet",
                              [](FlacImages& f, std::vector<std::string>& files) {
                                // The one file is both the image to open and the audio to compare
                                // with.
                                files = {f.embedded("album.flac")};
                                return files[0];
                              }},
                             {"EmbeddedSheetWhateverTheFileIsCalled",
                              [](FlacImages& f, std::vector<std::string>& files) {
                                // Without an extension, the file has to be recognised by its
                                // contents.
                                files = {f.embedded("album")};
                                return files[0];
                              }},
                             {"ASheetBesideWinsOverTheEmbeddedOne",
                              [](FlacImages& f, std::vector<std::string>& files) {
                                files = {f.embedded("album.flac")};
                                // The sheet beside the file differs from the embedded one so that
                                // the result shows which was used: two tracks, the second at
                                // 00:06:00, which is 450 + 150 = 600. The embedded sheet would
                                // give three tracks, the second at 450.
                                f.write("album.cue",
                                        "FILE \"album.flac\" WAVE\n"
                                        "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                        "  TRACK 02 AUDIO\n    INDEX 01 00:06:00\n");
                                return files[0];
                              },
                              {150, 600}},
                         }),
                         support::case_name);

// An image that must not open. Only a part of the message is compared, so the path in it does not
// matter.
struct RefusedCase {
  std::string name;
  std::function<std::string(FlacImages&)> make;  // the image to open
  std::string reason;                            // what the refusal says, in part
  friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class FlacRefused : public FlacImages, public testing::WithParamInterface<RefusedCase> {};

// The CUESHEET block keeps a track's pre-emphasis flag as a cue sheet's FLAGS PRE gives it.
TEST_F(FlacImages, AnEmbeddedSheetFlagsItsPreEmphasisedTracks) {
  std::string sheet = single_file_sheet("disc.flac", "WAVE");
  // Put in before the INDEX 00 line, which occurs once and belongs to track 2, since a cue sheet's
  // FLAGS come ahead of the track's indexes.
  sheet.insert(sheet.find("    INDEX 00 00:03:00"), "    FLAGS PRE\n");
  write("embedded-sheet.cue", sheet);
  // The helper embedded() writes the plain sheet itself, so the edited one is handed to the
  // encoder directly here.
  const std::string made =
      flac("disc.flac", pregap_frames, disc_end, {.cue_sheet = path("embedded-sheet.cue")});
  // With the sheet gone, the flag can only come from the CUESHEET block.
  fs::remove(path("embedded-sheet.cue"));
  Failure error;
  const std::unique_ptr<DiscSource> source = open_disc_image(made, error);
  ASSERT_NE(source, nullptr) << error.reason;
  const std::optional<TableOfContents> toc = source->read_toc();
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->tracks.size(), 3u);
  EXPECT_FALSE(toc->tracks[0].pre_emphasis);
  EXPECT_TRUE(toc->tracks[1].pre_emphasis);
  EXPECT_FALSE(toc->tracks[2].pre_emphasis);
}

TEST_P(FlacRefused, WithTheReason) {
  const std::string image = GetParam().make(*this);
  Failure error;
  EXPECT_FALSE(open_disc_image(image, error));
  EXPECT_EQ(error.code, FailureCode::invalid_image);
  // The message is printed when the expected part is not in it, so a changed wording can be read
  // off the failure.
  EXPECT_NE(error.reason.find(GetParam().reason), std::string::npos) << error.reason;
}

// `name` cut to `fraction` of its length.
void cut(const std::string& path, double fraction) {
  // The new size is rounded down to whole bytes. Only the tail is lost; what comes first in the
  // file, such as FLAC's metadata, stays as it was.
  fs::resize_file(path,
                  static_cast<uintmax_t>(static_cast<double>(fs::file_size(path)) * fraction));
}

// Where a row breaks the audio file, its sheet is still a good one, so the refusal is about the
// audio and not about the sheet.
INSTANTIATE_TEST_SUITE_P(
    Images, FlacRefused,
    testing::ValuesIn(std::vector<RefusedCase>{
        {"DataFileOf24Bits",
         [](FlacImages& f) {
           // The same bytes read as 24-bit samples.
           f.flac("disc.flac", pregap_frames, disc_end, {.bits = 24});
           f.write("disc.cue", single_file_sheet("disc.flac", "WAVE"));
           return f.path("disc.cue");
         },
         "holds 24-bit audio in 2 channels at 44100 Hz; only 16-bit stereo at 44.1 kHz plays"},
        {"DataFileAt48Kilohertz",
         [](FlacImages& f) {
           // The sheet calls the file FLAC here and WAVE in the rows for 24 bits and mono; the
           // format is checked either way.
           f.flac("disc.flac", pregap_frames, disc_end, {.sample_rate = 48000});
           f.write("disc.cue", single_file_sheet("disc.flac", "FLAC"));
           return f.path("disc.cue");
         },
         "at 48000 Hz; only 16-bit stereo at 44.1 kHz plays"},
        {"DataFileInMono",
         [](FlacImages& f) {
           f.flac("disc.flac", pregap_frames, disc_end, {.channels = 1});
           f.write("disc.cue", single_file_sheet("disc.flac", "WAVE"));
           return f.path("disc.cue");
         },
         "in 1 channels"},
        {"EmbeddedSheetOf24Bits",
         [](FlacImages& f) { return f.embedded("album.flac", {.bits = 24}); }, "24-bit"},
        {"TruncatedDataFile",
         [](FlacImages& f) {
           // The header at the front survives and still states the full length, so the loss shows
           // only when the end of the audio is decoded. It has to be found on opening, not in the
           // middle of playback.
           cut(f.flac("disc.flac", pregap_frames, disc_end), 0.6);
           f.write("disc.cue", single_file_sheet("disc.flac", "WAVE"));
           return f.path("disc.cue");
         },
         "does not decode up to its last sample; it is cut short or broken"},
        {"TruncatedEmbeddedSheet",
         [](FlacImages& f) {
           const std::string image = f.embedded("album.flac");
           // FLAC keeps its metadata ahead of the audio, so the embedded sheet is still whole and
           // the last tenth of the file is missing audio.
           cut(image, 0.9);
           return image;
         },
         "does not decode up to its last sample"},
        {"OnlyItsHeader",
         [](FlacImages& f) {
           const std::string image = f.embedded("album.flac");
           // Where this cut falls depends on the encoded size, so the row expects no more than the
           // words that name the file.
           cut(image, 0.01);
           return image;
         },
         "the FLAC file"},
        {"MagicAndNothingElse",
         [](FlacImages& f) {
           // Four bytes are the marker every FLAC stream begins with. They are enough for the file
           // to be taken for FLAC, but the stream information that must follow is not there.
           f.write("album.flac", "fLaC");
           return f.path("album.flac");
         },
         "is no FLAC stream it can read"},
        {"NoSheetEmbeddedNorBeside",
         [](FlacImages& f) { return f.flac("album.flac", pregap_frames, disc_end); },
         "holds no CUESHEET block, and no cue sheet of its name lies beside it"},
        {"AFileTheSheetCallsFlacThatIsRaw",
         [](FlacImages& f) {
           // The bytes are the right audio for the whole disc, 825 - 150 = 675 sectors, but with
           // no header. The sheet's claim that it is FLAC does not make it so: the contents
           // decide.
           EXPECT_TRUE(
               write_file_bytes(f.path("disc.raw"), counter_pcm(pregap_frames, disc_end - 150)));
           f.write("disc.cue", single_file_sheet("disc.raw", "FLAC"));
           return f.path("disc.cue");
         },
         "has no RIFF WAVE header and is no FLAC file"},
    }),
    support::case_name);

}  // namespace
}  // namespace platform::disc
