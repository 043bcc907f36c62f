// De-emphasis in the driver's sound path, heard through SDL's disk driver: exactly the frames of
// tracks flagged with pre-emphasis are filtered, the rest come out bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/deemphasis.h"
#include "platform/audio/testing/disk_output.h"
#include "platform/audio/testing/sox_deemphasis.h"
#include "platform/disc/writer/patterns.h"
#include "platform/mci/driver/diagnostics.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/tests/driver_fixture.h"
#include "platform/mci/drivers/cdaudio/tests/sound_fixture.h"
#include "testing/support/case_name.h"

namespace platform::mci::cdaudio::testing {
namespace {

// Track 1 at 150 (00:02:00), track 2 at 900 (00:12:00) flagged, track 3 at 1650 (00:22:00) to
// 2400, each 10 s of the counter pattern.
disc::MemoryDiscDescription flagged_middle_track() {
  return disc::MemoryDiscDescription{}.audio(750).audio(750).pre_emphasis().audio(750);
}

struct Stretch {
  int32_t first = 0;  // disc addresses
  int32_t end = 0;
};

// The counter pattern of [first, end) as a play from `first` hears it: the frames of each of
// `filtered` de-emphasised, each by a filter of its own started at its first frame.
std::vector<disc::StereoFrame> heard(int32_t first, int32_t end,
                                     const std::vector<Stretch>& filtered) {
  const int64_t from = sample(first);
  std::vector<int16_t> samples;
  for (int64_t frame = from; frame < sample(end); ++frame) {
    const disc::StereoFrame counter = disc::encode_counter(static_cast<uint32_t>(frame));
    samples.push_back(counter.left);
    samples.push_back(counter.right);
  }
  for (const Stretch& stretch : filtered) {
    audio::Deemphasis filter;
    filter.apply(samples.data() + (sample(stretch.first) - from) * 2,
                 sample(stretch.end) - sample(stretch.first));
  }
  std::vector<disc::StereoFrame> frames(samples.size() / 2);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = {samples[2 * i], samples[2 * i + 1]};
  return frames;
}

// The first frame at which two runs of frames part, or their common length.
std::size_t first_difference(const std::vector<disc::StereoFrame>& a,
                             const std::vector<disc::StereoFrame>& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

class DeemphasisTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    description_ = flagged_middle_track();
  }

  // Plays [from, to) to its end; what was heard.
  std::vector<disc::StereoFrame> play_and_hear(const std::string& from, const std::string& to) {
    auto done = play_range(from, to);
    EXPECT_TRUE(done->wait_for(play_timeout_ms));
    EXPECT_EQ(done->reason(), CompletionReason::successful);
    return sounding_frames(outputs_.size() - 1);
  }
};

struct RangeCase {
  std::string name;
  std::string from, to;
  int32_t first, end;
  std::vector<Stretch> filtered;
  friend void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.from << "-" << c.to; }
};

class DeemphasisRange : public DeemphasisTest, public ::testing::WithParamInterface<RangeCase> {};

// Over 150 sectors and more the sink reads the disc in many pieces: the filter goes on across
// them, and switches at the track's boundaries to the very frame.
TEST_P(DeemphasisRange, FiltersExactlyTheFramesOfTheFlaggedTrack) {
  const RangeCase& c = GetParam();
  open();
  const std::vector<disc::StereoFrame> frames = play_and_hear(c.from, c.to);
  const std::vector<disc::StereoFrame> expected = heard(c.first, c.end, c.filtered);
  ASSERT_EQ(frames.size(), expected.size());
  EXPECT_EQ(first_difference(frames, expected), frames.size());
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, DeemphasisRange,
    ::testing::ValuesIn(std::vector<RangeCase>{
        {"UnflaggedOnly", "00:02:00", "00:05:00", 150, 375, {}},
        {"UnflaggedIntoFlagged", "00:11:00", "00:14:00", 825, 1050, {{900, 1050}}},
        // A play that starts inside the flagged track starts its filter there.
        {"FlaggedIntoUnflagged", "00:21:00", "00:23:00", 1575, 1725, {{1575, 1650}}},
        {"AcrossTheWholeFlaggedTrack", "00:11:00", "00:23:00", 825, 1725, {{900, 1650}}},
    }),
    support::case_name);

TEST_F(DeemphasisTest, ASeekStartsTheFilterAfresh) {
  paced_ms(1);
  open();
  run(play("00:13:00", "00:21:00"));
  ASSERT_TRUE(plays_past(address_of("00:14:00")));
  run(seek_to("00:13:30"));
  next_output();
  const std::vector<disc::StereoFrame> frames = play_and_hear("00:13:30", "00:15:00");
  EXPECT_EQ(frames, heard(1005, 1125, {{1005, 1125}}));
}

struct SwitchCase {
  std::string name;
  std::optional<std::string> value;  // MCI_CDAUDIO_DEEMPHASIS; nullopt: unset
  bool filtered;
  bool reported;
  friend void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.value.value_or("-"); }
};

class DeemphasisSwitch : public DeemphasisTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DeemphasisSwitch, OffPlaysFlaggedTracksAsTheyAre) {
  const SwitchCase& c = GetParam();
  if (c.value) {
    environment_.set("MCI_CDAUDIO_DEEMPHASIS", *c.value);
  } else {
    environment_.unset("MCI_CDAUDIO_DEEMPHASIS");
  }
  std::string reported;
  const DiagnosticsSink saved = set_diagnostics_sink(
      [&](std::string_view, std::string_view reason) { reported += std::string(reason) + "\n"; });
  open();
  set_diagnostics_sink(saved);
  EXPECT_EQ(reported.find("MCI_CDAUDIO_DEEMPHASIS") != std::string::npos, c.reported) << reported;
  // The flag is the disc's whatever the switch says.
  EXPECT_EQ(run(info_emphasis(2)), "true");
  const std::vector<disc::StereoFrame> frames = play_and_hear("00:11:00", "00:14:00");
  EXPECT_EQ(frames, heard(825, 1050,
                          c.filtered ? std::vector<Stretch>{{900, 1050}} : std::vector<Stretch>{}));
}

INSTANTIATE_TEST_SUITE_P(Values, DeemphasisSwitch,
                         ::testing::ValuesIn(std::vector<SwitchCase>{
                             {"Unset", std::nullopt, true, false},
                             {"Empty", "", true, false},
                             {"On", "on", true, false},
                             {"Off", "off", false, false},
                             // A value it does not know is said, and changes nothing.
                             {"Misspelt", "of", true, true},
                         }),
                         support::case_name);

struct InfoCase {
  std::string name;
  int32_t track;
  MCIERROR error;
  std::string reply;
};

class EmphasisInfo : public DeemphasisTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(EmphasisInfo, TellsWhetherATrackIsFlagged) {
  const InfoCase& c = GetParam();
  open();
  const DriverReply reply = session_->execute(info_emphasis(c.track), nullptr);
  EXPECT_EQ(reply.error, c.error);
  EXPECT_EQ(reply.text, c.reply);
}

INSTANTIATE_TEST_SUITE_P(Tracks, EmphasisInfo,
                         ::testing::ValuesIn(std::vector<InfoCase>{
                             {"Unflagged", 1, 0, "false"},
                             {"Flagged", 2, 0, "true"},
                             {"UnflaggedAfterIt", 3, 0, "false"},
                             {"NoSuchTrack", 4, MCIERR_OUTOFRANGE, ""},
                             {"TrackZero", 0, MCIERR_OUTOFRANGE, ""},
                         }),
                         support::case_name);

TEST_F(DeemphasisTest, InfoEmphasisNeedsADisc) {
  open();
  disc_->remove_disc();
  ASSERT_TRUE(support::eventually([&] { return mode() == "not ready"; }, play_timeout_ms));
  EXPECT_EQ(session_->execute(info_emphasis(2), nullptr).error, MCIERR_DEVICE_NOT_READY);
}

// A cue sheet with FLAGS PRE on its second track, over a data file of tones and noise, through
// the image reader and the default backends: the first track bit for bit, the second as sox
// de-emphasises it, within the tolerance the filter's own test states and explains.
TEST_F(SoundTest, FlagsPreInACueSheetPlaysAsSoxDeemphasisesIt) {
  constexpr int32_t track_sectors = 300;
  const int64_t track_frames = int64_t{track_sectors} * disc::samples_per_sector;
  std::vector<int16_t> signal = audio::testing::emphasis_test_signal(2 * track_frames);
  // The noise on the right moved to 1000..13000: then no frame is silent, before the filter or
  // after it (its impulse response is positive), and the output's own silence (before the range,
  // in an underrun, after it) can be taken out wherever it falls.
  for (std::size_t i = 1; i < signal.size(); i += 2)
    signal[i] = static_cast<int16_t>(signal[i] / 2 + 7000);
  std::ofstream(folder_.file("pre.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(signal.data()),
             static_cast<std::streamsize>(signal.size() * 2));
  std::ofstream(folder_.file("pre.cue")) << "FILE \"pre.bin\" BINARY\n"
                                            "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                            "  TRACK 02 AUDIO\n    FLAGS DCP PRE\n"
                                            "    INDEX 01 00:04:00\n";
  const std::vector<int16_t> second(signal.begin() + track_frames * 2, signal.end());
  std::string error;
  const std::vector<int16_t> reference =
      audio::testing::sox_deemphasis(second, folder_.file(""), error);
  ASSERT_EQ(reference.size(), second.size()) << error;

  environment_.set("MCI_CDAUDIO_DEVICE", folder_.file("pre.cue"));
  Backends with = default_backends();
  with.probe_interval = milliseconds{2};
  open(std::move(with));
  EXPECT_EQ(run(info_emphasis(1)), "false");
  EXPECT_EQ(run(info_emphasis(2)), "true");
  auto done = play_range("00:02:00", "00:10:00");
  ASSERT_TRUE(done->wait_for(play_timeout_ms));
  EXPECT_EQ(done->reason(), CompletionReason::successful);

  std::vector<disc::StereoFrame> frames = audio::testing::read_frames(outputs_[0]);
  std::erase(frames, disc::StereoFrame{});
  ASSERT_EQ(static_cast<int64_t>(frames.size()), 2 * track_frames);
  std::vector<int16_t> out;
  for (const disc::StereoFrame& frame : frames) {
    out.push_back(frame.left);
    out.push_back(frame.right);
  }
  const std::vector<int16_t> first_heard(out.begin(), out.begin() + track_frames * 2);
  EXPECT_TRUE(std::equal(first_heard.begin(), first_heard.end(), signal.begin()));
  const std::vector<int16_t> second_heard(out.begin() + track_frames * 2, out.end());
  for (int channel : {0, 1}) {
    const audio::testing::Difference d =
        audio::testing::difference(second_heard, reference, channel);
    EXPECT_LT(d.relative_db, -40) << "channel " << channel;
    EXPECT_LE(d.largest, 100) << "channel " << channel;
  }
}

}  // namespace
}  // namespace platform::mci::cdaudio::testing
