/*
 * Checks play, pause, stop, seek and channel switching by sending commands through one session,
 * moving the test clock and then reading mode, position and completion. Because the clock moves
 * only when a test moves it, expected positions are exact sector counts at 75 sectors, or 44100
 * samples, a second. A play's end can be seen by a status query or by the worker, and the tests
 * cover both ways. The PCM tests swap in a sink that keeps what the driver hands it, so samples
 * and channel settings can be checked directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/disc/writer/patterns.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/tests/driver_fixture.h"

namespace platform::mci::cdaudio::testing {
namespace {

using Reason = CompletionReason;

// A fresh completion has no reason yet; reason() stays empty until the command it was given to
// succeeds or is aborted.
std::shared_ptr<Completion> completion() { return std::make_shared<Completion>(); }

class PlayTest : public DriverTest {
 protected:
  void SetUp() override {
    // The base has to run first, because open() uses the driver it makes.
    DriverTest::SetUp();
    session_ = open();
  }
  std::string position() { return text(*session_, status(StatusItem::position)); }

  // As a member of the derived class it is destroyed before the base's driver_, so the session
  // closes while its driver still exists.
  std::unique_ptr<Session> session_;
};

TEST_F(PlayTest, PositionFollowsTheClockAndTheRangeEndsStopped) {
  auto done = completion();
  text(*session_, play("00:04:00", "00:06:00"), done);
  EXPECT_EQ(mode(*session_), "playing");
  EXPECT_EQ(position(), "00:04:00");
  // A sector is 44100 / 75 = 588 samples, so 882 samples are 1.5 sectors, and the position counts
  // only whole ones.
  advance_ms(20);  // 882 samples: one whole sector heard
  EXPECT_EQ(position(), "00:04:01");
  // The half sector is not lost: 20 + 980 ms make 44100 samples, exactly 75 sectors, which gives
  // 00:05:00.
  advance_ms(980);
  EXPECT_EQ(position(), "00:05:00");
  EXPECT_FALSE(done->reason());
  advance_ms(1000);
  // The status query itself sees the end: no waiting for the worker.
  EXPECT_EQ(mode(*session_), "stopped");
  EXPECT_EQ(position(), "00:06:00");
  EXPECT_EQ(done->reason(), Reason::successful);
}

TEST_F(PlayTest, CompletionArrivesWithoutAnyQuery) {
  auto done = completion();
  text(*session_, play("00:04:00", "00:04:10"), done);
  // The range is 10 sectors, about 133 ms, so this goes well past its end. The session is not
  // asked anything afterwards, which leaves the worker as the one to notice the end and signal
  // done.
  advance_ms(1000);
  ASSERT_TRUE(done->wait_for(worker_timeout_ms));
  EXPECT_EQ(done->reason(), Reason::successful);
}

TEST_F(PlayTest, PlayWithoutFromStartsAtThePosition) {
  text(*session_, seek_to("00:10:00"));
  text(*session_, play());
  EXPECT_EQ(position(), "00:10:00");
  advance_ms(3000);
  EXPECT_EQ(position(), "00:13:00");
}

TEST_F(PlayTest, PauseStopsInPlaceAndPlayGoesOnFromThere) {
  auto first = completion();
  text(*session_, play("00:04:00"), first);
  advance_ms(2000);
  text(*session_, command(Verb::pause));
  // A paused drive reports "stopped", and the play that was running counts as aborted, not as
  // suspended.
  EXPECT_EQ(mode(*session_), "stopped");
  EXPECT_EQ(first->reason(), Reason::aborted);
  // Time that passes while the drive is stopped must not move the position: it stays at 4 + 2
  // seconds, and the next play counts on from there.
  advance_ms(5000);
  EXPECT_EQ(position(), "00:06:00");
  text(*session_, play());
  advance_ms(1000);
  EXPECT_EQ(position(), "00:07:00");
  EXPECT_EQ(mode(*session_), "playing");
}

TEST_F(PlayTest, StopKeepsThePositionAndAbortsThePlay) {
  auto done = completion();
  text(*session_, play(), done);
  // 1500 ms are 66150 samples, or 112.5 sectors. The play began at sector 150, where a new session
  // stands, so the position is 150 + 112 = 262 = 3 * 75 + 37, read as 00:03:37.
  advance_ms(1500);
  auto stopped = completion();
  text(*session_, command(Verb::stop), stopped);
  EXPECT_EQ(done->reason(), Reason::aborted);
  EXPECT_EQ(stopped->reason(), Reason::successful);
  advance_ms(1500);
  EXPECT_EQ(position(), "00:03:37");
}

TEST_F(PlayTest, NewPlayAbortsTheOldOneUnlessItEndsAtTheSamePlace) {
  auto to_end = completion();
  // No end is given, so this play ends at sector 6937, where the data track starts. The next one
  // has another start but the same end, so the first completion stays pending beside the second.
  text(*session_, play("00:04:00"), to_end);
  auto same_end = completion();
  text(*session_, play("01:00:00"), same_end);  // ends at the data track, like the first
  EXPECT_FALSE(to_end->reason());
  auto other_end = completion();
  // The end is now 00:11:00, which neither waiting completion was promised, so both are aborted
  // together.
  text(*session_, play("00:10:00", "00:11:00"), other_end);
  EXPECT_EQ(to_end->reason(), Reason::aborted);
  EXPECT_EQ(same_end->reason(), Reason::aborted);
  advance_ms(1000);
  EXPECT_EQ(mode(*session_), "stopped");
  EXPECT_EQ(other_end->reason(), Reason::successful);
}

TEST_F(PlayTest, RestartToTheSameEndKeepsTheFirstCompletion) {
  auto first = completion();
  text(*session_, play("00:04:00", "00:08:00"), first);
  advance_ms(1000);
  auto second = completion();
  text(*session_, play("00:02:00", "00:08:00"), second);
  EXPECT_EQ(position(), "00:02:00");
  // The second play needs 8 - 2 = 6 seconds from its own start, and the second already spent on
  // the first play does not count. At 5999 ms both completions are still open; the last
  // millisecond resolves both.
  advance_ms(5999);
  EXPECT_FALSE(first->reason());
  advance_ms(1);
  EXPECT_EQ(mode(*session_), "stopped");
  EXPECT_EQ(first->reason(), Reason::successful);
  EXPECT_EQ(second->reason(), Reason::successful);
}

TEST_F(PlayTest, SeekStopsPlayAndMoves) {
  auto done = completion();
  text(*session_, play(), done);
  auto arrived = completion();
  text(*session_, seek_to("00:30:00"), arrived);
  EXPECT_EQ(done->reason(), Reason::aborted);
  // A seek is complete by the time execute returns, so no clock step or wait is needed before this
  // check.
  EXPECT_EQ(arrived->reason(), Reason::successful);
  EXPECT_EQ(mode(*session_), "stopped");
  EXPECT_EQ(position(), "00:30:00");
  text(*session_, seek_to_end());
  // The end is the leadout, sector 8062 = 107 * 75 + 37. It lies past the last track, yet the
  // current track is still given as 3.
  EXPECT_EQ(position(), "01:47:37");
  EXPECT_EQ(text(*session_, status(StatusItem::current_track)), "3");
  text(*session_, set_time_format(TimeFormat::tmsf));
  EXPECT_EQ(position(), "03:00:15:00");  // the last track plus its length
  text(*session_, seek_to_start());
  EXPECT_EQ(position(), "01:00:00:00");
  // Fields need no leading zeros, and the frame field left out counts as 0: track 2, 0 minutes, 1
  // second.
  text(*session_, seek_to("2:0:1"));
  EXPECT_EQ(position(), "02:00:01:00");
  EXPECT_EQ(text(*session_, status(StatusItem::current_track)), "2");
}

TEST_F(PlayTest, MillisecondPositionsWrittenBackLandOnTheSameFrame) {
  text(*session_, set_time_format(TimeFormat::milliseconds));
  // Track 2 starts at sector 4687, which is 62493.33 ms and is reported as 62493. Converted back
  // that is 4686.975 sectors, so the driver has to round to the nearest sector; cutting the
  // fraction off would land on 4686, in track 1.
  text(*session_, seek_to("62493"));  // the start of track 2, as status gives it
  EXPECT_EQ(text(*session_, status(StatusItem::current_track)), "2");
  EXPECT_EQ(position(), "62493");
  text(*session_, seek_to("62480"));  // 4686.0: one frame before
  EXPECT_EQ(text(*session_, status(StatusItem::current_track)), "1");
}

TEST_F(PlayTest, RangeRunningIntoTheDataTrackEndsAtItsStart) {
  auto done = completion();
  text(*session_, set_time_format(TimeFormat::tmsf));
  // In this format a bare "2" means the start of track 2. From there to the data track are 2250
  // sectors, exactly 30000 ms, so the play is still on at 29999 ms.
  text(*session_, play("2"), done);
  advance_ms(29999);
  EXPECT_EQ(mode(*session_), "playing");
  advance_ms(1);
  EXPECT_EQ(mode(*session_), "stopped");
  EXPECT_EQ(done->reason(), Reason::successful);
  // The play stops on sector 6937 itself, which already belongs to track 3.
  EXPECT_EQ(position(), "03:00:00:00");
}

TEST_F(PlayTest, PlayAtTheLeadoutIsOverAtOnce) {
  text(*session_, seek_to_end());
  auto done = completion();
  // The range from the leadout is empty, so the play succeeds with nothing to hear and completes
  // before execute returns. It is not refused the way a start inside the data track is.
  text(*session_, play(), done);
  EXPECT_EQ(done->reason(), Reason::successful);
  EXPECT_EQ(mode(*session_), "stopped");
}

struct RangeCase {
  // Becomes part of the test's name, so it has to be unique in the list and made of letters and
  // digits.
  std::string name;
  std::optional<std::string> from;
  std::optional<std::string> to;
  MCIERROR error;
};

class PlayRange : public PlayTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(PlayRange, IsRefusedAndNothingPlays) {
  const RangeCase& c = GetParam();
  // Moves off 00:02:00, where a new session stands, so the last check can tell an untouched
  // position from a reset one. It also gives the row that has only an end of 00:09:00 a start that
  // lies after it.
  text(*session_, seek_to("00:10:00"));
  EXPECT_EQ(error(*session_, play(c.from, c.to)), c.error);
  EXPECT_EQ(mode(*session_), "stopped");
  EXPECT_EQ(position(), "00:10:00");
}

// Several rows sit right at a limit. The leadout is 01:47:37, so 01:47:38 is the first time past
// it; 00:01:74 is sector 149, one before track 1; 01:32:37 is the first sector of data. A start in
// the data track is within the disc but cannot be played, hence the hardware error in place of the
// range error. A seconds field of 60 is refused even though the total would lie on the disc.
INSTANTIATE_TEST_SUITE_P(Msf, PlayRange,
                         ::testing::ValuesIn(std::vector<RangeCase>{
                             {"FromPastLeadout", "01:47:38", std::nullopt, MCIERR_OUTOFRANGE},
                             {"ToPastLeadout", std::nullopt, "01:47:38", MCIERR_OUTOFRANGE},
                             {"FromAfterTo", "00:20:00", "00:19:00", MCIERR_OUTOFRANGE},
                             {"ToBeforeThePosition", std::nullopt, "00:09:00", MCIERR_OUTOFRANGE},
                             {"BeforeTheFirstTrack", "00:01:74", std::nullopt, MCIERR_OUTOFRANGE},
                             {"InsideTheDataTrack", "01:33:00", std::nullopt, MCIERR_HARDWARE},
                             {"AtTheDataTrack", "01:32:37", std::nullopt, MCIERR_HARDWARE},
                             {"Malformed", "00:x", std::nullopt, MCIERR_BAD_INTEGER},
                             {"FieldPastItsLimit", "00:60:00", std::nullopt, MCIERR_OUTOFRANGE},
                         }),
                         [](const auto& row) { return row.param.name; });

TEST_F(PlayTest, SeekOutOfRangeIsRefused) {
  EXPECT_EQ(error(*session_, seek_to("01:47:38")), MCIERR_OUTOFRANGE);
  EXPECT_EQ(error(*session_, seek_to("00:01:00")), MCIERR_OUTOFRANGE);
  EXPECT_EQ(error(*session_, seek_to("zz")), MCIERR_BAD_INTEGER);
  // None of the refused seeks moved the drive: it still stands at sector 150, the start of track
  // 1.
  EXPECT_EQ(position(), "00:02:00");
}

TEST_F(PlayTest, ClosingTheLastSessionStopsPlay) {
  auto done = completion();
  text(*session_, play(), done);
  // Destroying the session closes it, and the completion is already resolved when reset() returns.
  session_.reset();
  EXPECT_EQ(done->reason(), Reason::aborted);
  auto again = open();
  EXPECT_EQ(mode(*again), "stopped");
  // One open came from SetUp and one from this test, so closing the last session released the
  // source and did not keep it for later.
  EXPECT_EQ(source_opens_, 2);
}

TEST_F(PlayTest, PlayAsksTheDriveForLowSpeed) {
  auto done = completion();
  // One sector lasts about 13 ms, so the 100 ms below end the play.
  text(*session_, play("00:04:00", "00:04:01"), done);
  advance_ms(100);
  ASSERT_TRUE(done->wait_for(worker_timeout_ms));
  // The worker asks on its next pass, which may come after the end was seen.
  support::eventually([&] { return disc_->prefer_low_speed_calls() != 0; }, worker_timeout_ms);
  EXPECT_GE(disc_->prefer_low_speed_calls(), 1);
}

// A sink that keeps what the driver gives it, so a test can pull the PCM the driver would play.
class KeepingSink final : public audio::AudioSink {
 public:
  // Takes over inner, but source and channels are plain pointers to the test's own variables,
  // which must still exist whenever start() or set_channel_enabled() is called.
  KeepingSink(std::unique_ptr<audio::AudioSink> inner, std::shared_ptr<audio::PcmSource>* source,
              std::vector<std::pair<audio::Channel, bool>>* channels)
      : inner_(std::move(inner)), source_(source), channels_(channels) {}
  // The source is copied out before it is moved on to inner_; the other way round, the test would
  // be left with an empty pointer.
  bool start(int64_t from, int64_t to, std::shared_ptr<audio::PcmSource> source,
             std::string& error) override {
    *source_ = source;
    return inner_->start(from, to, std::move(source), error);
  }
  void stop() override { inner_->stop(); }
  int64_t position() const override { return inner_->position(); }
  bool finished() const override { return inner_->finished(); }
  // Only records the call and does not pass it on to inner_. The order of calls is kept, and the
  // tests compare it.
  void set_channel_enabled(audio::Channel channel, bool enabled) override {
    channels_->emplace_back(channel, enabled);
  }

 private:
  std::unique_ptr<audio::AudioSink> inner_;
  std::shared_ptr<audio::PcmSource>* source_;
  std::vector<std::pair<audio::Channel, bool>>* channels_;
};

class PcmTest : public PlayTest {
 protected:
  std::unique_ptr<audio::AudioSink> make_sink() override {
    // The sink writes straight into this fixture's members, so source_ is the one from the latest
    // start and channels_ grows until a test clears it.
    return std::make_unique<KeepingSink>(audio::make_clock_sink(clock_), &source_, &channels_);
  }
  std::shared_ptr<audio::PcmSource> source_;
  std::vector<std::pair<audio::Channel, bool>> channels_;
};

TEST_F(PcmTest, SourceGivesTheSamplesOfTheDisc) {
  text(*session_, play("00:04:00"));
  ASSERT_NE(source_, nullptr);
  // An odd start inside a sector and a run over many sectors.
  const int64_t first = 300 * 588 + 101;
  // Positions count samples from sector 0, so the read starts 101 samples into sector 300 and ends
  // 108 into sector 340. It crosses 40 sector boundaries and begins and ends on none.
  const int64_t frames = 40 * 588 + 7;
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
  ASSERT_EQ(source_->read(first, pcm.data(), frames), frames);
  // 97 and 588 share no factor, so the checks fall on ever different places within a sector while
  // testing only about one frame in a hundred.
  for (int64_t i = 0; i < frames; i += 97) {
    const disc::StereoFrame frame{pcm[static_cast<size_t>(2 * i)],
                                  pcm[static_cast<size_t>(2 * i + 1)]};
    ASSERT_EQ(disc::decode_counter(frame), static_cast<disc::FramePosition>(first + i)) << i;
  }
  // The last frames of the disc, then nothing.
  const int64_t last = int64_t{8062} * 588 - 5;
  // The source reaches to the leadout, though the play itself ends at the data track. Asked for
  // 100 frames with 5 left, it gives a short count and no error.
  EXPECT_EQ(source_->read(last, pcm.data(), 100), 5);
}

TEST_F(PcmTest, AudioChannelsReachTheSink) {
  text(*session_, set_audio(AudioChannels::left, false));
  // Switching one channel sends the state of both, left first, so the right one comes last and is
  // still on. The search below does not assume what else the list already holds.
  EXPECT_EQ(channels_.back(), std::make_pair(audio::Channel::right, true));
  EXPECT_NE(
      std::find(channels_.begin(), channels_.end(), std::make_pair(audio::Channel::left, false)),
      channels_.end());
  channels_.clear();
  text(*session_, set_audio(AudioChannels::all, false));
  EXPECT_EQ(channels_, (std::vector<std::pair<audio::Channel, bool>>{
                           {audio::Channel::left, false}, {audio::Channel::right, false}}));
  channels_.clear();
  // A new play keeps the channels as they were set.
  text(*session_, set_audio(AudioChannels::right, true));
  // Drops what the set command recorded, so the list below holds only what the play sends: each
  // channel once, with left still off from before.
  channels_.clear();
  text(*session_, play());
  EXPECT_EQ(channels_, (std::vector<std::pair<audio::Channel, bool>>{
                           {audio::Channel::left, false}, {audio::Channel::right, true}}));
}

}  // namespace
}  // namespace platform::mci::cdaudio::testing
