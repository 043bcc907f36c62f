/*
 * Checks how the cdaudio driver keeps up with a disc and its door while a worker thread makes the
 * calls to the disc. A test sends commands through a session with text() or error(), and changes
 * the disc behind the driver's back through disc_. The worker notices such a change in its own
 * time, so a test waits on a Completion or with becomes() before it looks; a check without that
 * wait states what must hold as soon as the command returns. Play follows the test clock, moved by
 * advance_ms(), while the spin-up delays are real sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/tests/driver_fixture.h"

namespace platform::mci::cdaudio::testing {
namespace {

using Reason = CompletionReason;

// Shared ownership, because the worker may finish a completion while the test still waits on it. A
// finished one is not used again: its wait_for() would return at once and prove nothing about the
// next command.
std::shared_ptr<Completion> completion() { return std::make_shared<Completion>(); }

TEST_F(DriverTest, DoorOpensAndClosesThroughTheWorker) {
  auto session = open();
  auto playing = completion();
  text(*session, play(), playing);
  auto opened = completion();
  text(*session, set_door(true), opened);
  // Read with no wait: the door command has to end the play before it returns. The test does not
  // advance the clock, so the play cannot have reached its own end instead.
  EXPECT_EQ(playing->reason(), Reason::aborted);
  ASSERT_TRUE(opened->wait_for(worker_timeout_ms));
  EXPECT_EQ(opened->reason(), Reason::successful);
  EXPECT_TRUE(disc_->tray_is_open());
  EXPECT_EQ(mode(*session), "open");
  EXPECT_EQ(text(*session, status(StatusItem::media_present)), "false");

  auto closed = completion();
  text(*session, set_door(false), closed);
  ASSERT_TRUE(closed->wait_for(worker_timeout_ms));
  EXPECT_EQ(closed->reason(), Reason::successful);
  EXPECT_FALSE(disc_->tray_is_open());
  // The memory disc is ready at once, and the worker looks right after the tray moved.
  EXPECT_EQ(mode(*session), "stopped");
  EXPECT_EQ(text(*session, status(StatusItem::position)), "00:02:00");
}

// A caller that polls right after the command (the window refreshes at once after eject) sees the
// state the door is heading for, never a disc that is half gone.
TEST_F(DriverTest, DoorCommandsAnswerWithTheNewStateAtOnce) {
  auto session = open();
  for (int round = 0; round < 20; ++round) {
    // Sent without a completion on purpose, so the three checks below may run while the worker is
    // still moving the tray. Twenty rounds give the two threads many chances to interleave
    // differently.
    text(*session, set_door(true));
    EXPECT_EQ(mode(*session), "open");
    EXPECT_EQ(text(*session, status(StatusItem::media_present)), "false");
    EXPECT_EQ(error(*session, status(StatusItem::position)), MCIERR_DEVICE_NOT_READY);

    auto closed = completion();
    text(*session, set_door(false), closed);
    // Only "open" is ruled out, since the worker may or may not have found the disc ready by now:
    // "not ready" and "stopped" are both right answers here.
    EXPECT_NE(mode(*session), "open");
    ASSERT_TRUE(closed->wait_for(worker_timeout_ms));
    // The next round has to start from a ready disc, and the end of the close command alone does
    // not promise one.
    ASSERT_TRUE(becomes(*session, "stopped"));
  }
}

TEST_F(DriverTest, ClosedDoorIsNotReadyUntilTheDiscSpinsUp) {
  auto session = open();
  auto opened = completion();
  text(*session, set_door(true), opened);
  ASSERT_TRUE(opened->wait_for(worker_timeout_ms));
  // Held while the tray is out, so that the first look after the door closes already finds a disc
  // that is spinning up.
  disc_->hold_not_ready();
  auto closed = completion();
  text(*session, set_door(false), closed);
  // The close command completes while the disc is still held, so its completion stands for the
  // tray having moved and not for a disc ready to play.
  ASSERT_TRUE(closed->wait_for(worker_timeout_ms));
  EXPECT_EQ(mode(*session), "not ready");
  // The disc is there, only not ready yet.
  EXPECT_EQ(text(*session, status(StatusItem::media_present)), "true");
  EXPECT_EQ(text(*session, status(StatusItem::ready)), "false");
  disc_->release_not_ready();
  ASSERT_TRUE(becomes(*session, "stopped"));
  EXPECT_EQ(text(*session, status(StatusItem::number_of_tracks)), "3");
}

// A command that needs the disc, sent while it spins up, waits for it and answers as the disc is:
// a script's "open" then "play" works on a drive that takes its time.
struct WaitingCase {
  std::string name;
  DriverCommand command;
  std::string reply;
  friend void PrintTo(const WaitingCase& row, std::ostream* out) { *out << row.name; }
};

// The command under test blocks the test's own thread until the disc is ready, so the disc has to
// be released from a second thread.
class WhileSpinningUp : public DriverTest, public ::testing::WithParamInterface<WaitingCase> {
 protected:
  // Lets the disc become ready a while after the command went out.
  void release_later() {
    // The thread takes its own copy of disc_, so it does not reach into the fixture while it
    // sleeps.
    releaser_ = std::thread([disc = disc_] {
      std::this_thread::sleep_for(milliseconds{200});
      disc->release_not_ready();
    });
  }
  void TearDown() override {
    // Destroying a std::thread that is still joinable ends the process. The check covers a test
    // that stopped at a failed assertion before release_later() started the thread.
    if (releaser_.joinable()) releaser_.join();
  }
  std::thread releaser_;
};

TEST_P(WhileSpinningUp, CommandsThatNeedTheDiscWaitForIt) {
  disc_->hold_not_ready();
  auto session = open();
  ASSERT_EQ(mode(*session), "not ready");
  // Sent while the disc is held and nothing is due to release it: setting the time format must not
  // need the disc. The replies in the table are in msf.
  text(*session, set_time_format(TimeFormat::msf));
  release_later();
  EXPECT_EQ(text(*session, GetParam().command), GetParam().reply);
}

// The replies describe the fixture's three-track disc. Track 1 starts at 00:02:00 and track 2 at
// 01:02:37, which is 01:00:37 later; with the 00:30:00 of track 2 that makes 01:30:37 of the
// 01:45:37 in all, leaving 00:15:00 after track 2. An empty reply means that the command was
// accepted and has nothing to tell.
std::vector<WaitingCase> waiting_cases() {
  return {
      {"Play", play("00:03:00", "00:05:00"), ""},
      {"Seek", seek_to("00:30:00"), ""},
      {"NumberOfTracks", status(StatusItem::number_of_tracks), "3"},
      {"Length", status(StatusItem::length), "01:45:37"},
      {"LengthTrack", status(StatusItem::length, 2), "00:30:00"},
      {"PositionTrack", status(StatusItem::position, 2), "01:02:37"},
      {"TypeTrack", status(StatusItem::type_track, 3), "other"},
      {"Upc", info(InfoItem::upc), "0123456789012"},
  };
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Disc, WhileSpinningUp, ::testing::ValuesIn(waiting_cases()),
                         [](const auto& row) { return row.param.name; });

// What the window polls answers from the drive as it is, spinning up or not.
TEST_F(DriverTest, PolledItemsNeverWaitForASpinUp) {
  disc_->hold_not_ready();
  auto session = open();
  std::thread releaser([disc = disc_] {
    std::this_thread::sleep_for(milliseconds{300});
    disc->release_not_ready();
  });
  EXPECT_EQ(mode(*session), "not ready");
  EXPECT_EQ(text(*session, status(StatusItem::media_present)), "true");
  EXPECT_EQ(text(*session, status(StatusItem::ready)), "false");
  // Position is polled too, so it answers with an error where status length or number of tracks
  // would wait for the disc.
  EXPECT_EQ(error(*session, status(StatusItem::position)), MCIERR_DEVICE_NOT_READY);
  // Still "not ready" after four other answers: had one of them waited for the disc, the release
  // after 300 ms would have shown here as "stopped".
  EXPECT_EQ(mode(*session), "not ready");
  releaser.join();
  EXPECT_TRUE(becomes(*session, "stopped"));
}

// The wait has a bound: a disc that never becomes ready is answered as not ready in the end.
TEST_F(DriverTest, TheWaitForADiscEndsAtItsBound) {
  // Builds its own driver in order to choose disc_wait. The source forwards to disc_, so the test
  // keeps a handle on the disc that the driver reads.
  disc_ = disc::MemoryDisc::create(three_track_disc());
  Backends backends;
  backends.clock = clock_;
  backends.open_source = [this](const std::string&) { return disc::forward_to(disc_); };
  backends.probe_interval = milliseconds{2};
  // Long enough for many probes at 2 ms each. The test does not advance its clock, so the bound
  // has to run out without that.
  backends.disc_wait = milliseconds{100};
  driver_ = make_driver(std::move(backends));
  disc_->hold_not_ready();
  auto session = open();
  EXPECT_EQ(error(*session, play()), MCIERR_DEVICE_NOT_READY);
  EXPECT_EQ(mode(*session), "not ready");
}

// A look that found no disc leaves nothing to wait for.
TEST_F(DriverTest, NoDiscAnswersNotReadyWithoutWaiting) {
  disc_ = disc::MemoryDisc::create(three_track_disc());
  Backends backends;
  backends.clock = clock_;
  backends.open_source = [this](const std::string&) { return disc::forward_to(disc_); };
  backends.probe_interval = milliseconds{2};
  // A wait would outlast the test's own time limit.
  backends.disc_wait = std::chrono::hours{1};
  driver_ = make_driver(std::move(backends));
  // Done before open(), so that the drive's first look already finds no disc. That is what sets
  // this case apart from a held disc, which is present and worth waiting for.
  disc_->remove_disc();
  auto session = open();
  EXPECT_EQ(text(*session, status(StatusItem::media_present)), "false");
  EXPECT_EQ(error(*session, play()), MCIERR_DEVICE_NOT_READY);
  EXPECT_EQ(error(*session, status(StatusItem::number_of_tracks)), MCIERR_DEVICE_NOT_READY);
}

TEST_F(DriverTest, DriveSpinningUpAtOpenBecomesReady) {
  disc_->not_ready_for_probes(5);
  auto session = open();
  EXPECT_EQ(mode(*session), "not ready");
  ASSERT_TRUE(becomes(*session, "stopped"));
  EXPECT_EQ(text(*session, status(StatusItem::media_present)), "true");
}

TEST_F(DriverTest, TrayOpenedByHandStopsPlay) {
  auto session = open();
  auto playing = completion();
  text(*session, play(), playing);
  disc_->open_tray();
  ASSERT_TRUE(playing->wait_for(worker_timeout_ms));
  // A disc lost under a play ends it as a failure, whereas a door command from a session ends it
  // as aborted.
  EXPECT_EQ(playing->reason(), Reason::failure);
  EXPECT_EQ(mode(*session), "open");
  EXPECT_EQ(error(*session, play()), MCIERR_DEVICE_NOT_READY);
}

TEST_F(DriverTest, AnotherDiscIsReadAfresh) {
  auto session = open();
  auto playing = completion();
  text(*session, seek_to("00:30:00"));
  text(*session, play(), playing);
  disc_->remove_disc();
  ASSERT_TRUE(playing->wait_for(worker_timeout_ms));
  EXPECT_EQ(playing->reason(), Reason::failure);
  // The drive must be seen without a disc before the next one goes in. Otherwise the wait for
  // "stopped" below could be met by the old disc's state.
  ASSERT_TRUE(becomes(*session, "not ready"));
  disc_->insert_disc(disc::MemoryDiscDescription{}.audio(750).audio(750).audio(750).audio(750));
  ASSERT_TRUE(becomes(*session, "stopped"));
  // Four tracks of 750 frames, at 75 frames a second, are 10 seconds each, hence the length
  // 00:40:00. The position is back at 00:02:00 despite the earlier seek, and this disc has no
  // catalogue number, so an answer to upc could only be left over from the old disc.
  EXPECT_EQ(text(*session, status(StatusItem::number_of_tracks)), "4");
  EXPECT_EQ(text(*session, status(StatusItem::position)), "00:02:00");
  EXPECT_EQ(text(*session, status(StatusItem::length)), "00:40:00");
  EXPECT_EQ(error(*session, info(InfoItem::upc)), MCIERR_NO_IDENTITY);
}

TEST_F(DriverTest, DiscStartsOverAfterTheDoorButNotAfterClosingAClosedDoor) {
  auto session = open();
  text(*session, seek_to("00:30:00"));
  auto moved = completion();
  text(*session, set_door(false), moved);
  ASSERT_TRUE(moved->wait_for(worker_timeout_ms));
  EXPECT_EQ(text(*session, status(StatusItem::position)), "00:30:00");
  for (bool open_door : {true, false}) {
    moved = completion();
    text(*session, set_door(open_door), moved);
    ASSERT_TRUE(moved->wait_for(worker_timeout_ms));
  }
  EXPECT_EQ(text(*session, status(StatusItem::position)), "00:02:00");
  // Closing the closed door reached the disc as well: one operation for that, then one to open and
  // one to close.
  EXPECT_EQ(disc_->tray_operations(), 3);
}

TEST_F(DriverTest, RemovedDiscLeavesTheDriveNotReady) {
  auto session = open();
  disc_->remove_disc();
  ASSERT_TRUE(becomes(*session, "not ready"));
  EXPECT_EQ(text(*session, status(StatusItem::media_present)), "false");
  disc_->insert_disc();
  ASSERT_TRUE(becomes(*session, "stopped"));
}

TEST_F(DriverTest, SessionsShareTheDriveButNotTheTimeFormat) {
  auto first = open();
  auto second = open();
  EXPECT_EQ(source_opens_, 1);
  text(*first, set_time_format(TimeFormat::tmsf));
  text(*second, set_time_format(TimeFormat::milliseconds));
  // In tmsf a bare "2" is track 2, which starts at 01:02:37. That is 62 * 75 + 37 = 4687 frames,
  // and 4687 * 1000 / 75 rounded down gives the 62493 ms that the second session reads, while the
  // first reads the start of its track.
  text(*first, play("2"));
  EXPECT_EQ(mode(*second), "playing");
  EXPECT_EQ(text(*first, status(StatusItem::position)), "02:00:00:00");
  EXPECT_EQ(text(*second, status(StatusItem::position)), "62493");
  EXPECT_EQ(text(*first, status(StatusItem::time_format)), "tmsf");
  EXPECT_EQ(text(*second, status(StatusItem::time_format)), "milliseconds");

  // The drive lives while any session is open.
  first.reset();
  EXPECT_EQ(mode(*second), "playing");
  advance_ms(1000);
  EXPECT_EQ(text(*second, status(StatusItem::position)), "63493");
  auto third = open();
  EXPECT_EQ(source_opens_, 1);
  EXPECT_EQ(text(*third, status(StatusItem::position)), "01:03:37");  // msf, its own default
}

TEST_F(DriverTest, SetAppliesEverySettingOfOneCommand) {
  auto session = open();
  DriverCommand c = set_time_format(TimeFormat::milliseconds);
  c.door_open = true;
  c.audio_channels = AudioChannels::all;
  c.audio_on = false;
  auto done = completion();
  text(*session, c, done);
  // The format holds as soon as the command returns; only the door has to be waited for.
  EXPECT_EQ(text(*session, status(StatusItem::time_format)), "milliseconds");
  ASSERT_TRUE(done->wait_for(worker_timeout_ms));
  EXPECT_EQ(mode(*session), "open");
  EXPECT_EQ(error(*session, command(Verb::set)), MCIERR_MISSING_PARAMETER);
}

// Closing the last session ends the drive, and here that happens on the drive's own worker.
// Waiting there for the worker to end would be waiting for itself, so retire_drive() cuts its wait
// to zero on that thread.
TEST_F(DriverTest, TheLastCloseFromACompletionListenerEndsTheDriveWithoutWaiting) {
  auto session = open();
  auto done = completion();
  std::atomic<bool> closed{false};
  std::atomic<int64_t> close_ms{-1};
  done->on_finish([&](CompletionReason) {
    const auto began = Clock::now();
    session.reset();  // on the drive's worker, which then ends
    // Stored before closed is set, so a test that sees closed also sees the measured time.
    close_ms = std::chrono::duration_cast<milliseconds>(Clock::now() - began).count();
    closed = true;
  });
  text(*session, play("00:02:00", "00:02:10"), done);
  // The play runs on the test clock, which moves on between the looks.
  support::eventually(
      [&] {
        // The play covers ten frames, about 133 ms, so at 50 ms a look the clock has to be moved
        // at least three times before the listener can run.
        if (closed) return true;
        advance_ms(50);
        return false;
      },
      worker_timeout_ms, milliseconds{2});
  ASSERT_TRUE(closed);
  EXPECT_LT(close_ms, 500);
}

// Notes the threads that call into the disc.
class ThreadNotingSource final : public disc::DiscSource {
 public:
  ThreadNotingSource(std::unique_ptr<disc::DiscSource> inner, std::mutex& mutex,
                     std::set<std::thread::id>& threads)
      : inner_(std::move(inner)), mutex_(mutex), threads_(threads) {}
  // The comma operator runs note() first and then returns what the inner source answers.
  disc::DriveStatus probe() override { return note(), inner_->probe(); }
  std::optional<disc::TableOfContents> read_toc() override { return note(), inner_->read_toc(); }
  int read_audio(int32_t start, int count, std::byte* out) override {
    return note(), inner_->read_audio(start, count, out);
  }
  std::string product() override { return note(), inner_->product(); }
  std::string media_catalog_number() override { return note(), inner_->media_catalog_number(); }
  bool set_tray(bool open) override { return note(), inner_->set_tray(open); }
  bool can_eject() const override { return note(), inner_->can_eject(); }
  void prefer_low_speed() override { note(), inner_->prefer_low_speed(); }
  // Not noted, so a call to lock_path() on the caller's thread does not count against the driver.
  std::string lock_path() const override { return inner_->lock_path(); }

 private:
  // Can be const and still insert, because the set and its mutex are references to objects that
  // the fixture owns.
  void note() const {
    std::lock_guard lock(mutex_);
    threads_.insert(std::this_thread::get_id());
  }
  std::unique_ptr<disc::DiscSource> inner_;
  std::mutex& mutex_;
  std::set<std::thread::id>& threads_;
};

class CallerThreadTest : public DriverTest {
 protected:
  std::unique_ptr<disc::DiscSource> wrap_source(std::unique_ptr<disc::DiscSource> source) override {
    return std::make_unique<ThreadNotingSource>(std::move(source), mutex_, threads_);
  }
  bool caller_called_the_disc() {
    std::lock_guard lock(mutex_);
    return threads_.count(std::this_thread::get_id()) > 0;
  }
  std::mutex mutex_;
  std::set<std::thread::id> threads_;
};

TEST_F(CallerThreadTest, CommandsNeverCallTheDiscOnTheCallersThread) {
  auto session = open();
  for (StatusItem item : {StatusItem::mode, StatusItem::media_present, StatusItem::ready,
                          StatusItem::number_of_tracks, StatusItem::current_track,
                          StatusItem::position, StatusItem::start_position, StatusItem::length})
    text(*session, status(item));
  text(*session, info(InfoItem::product));
  text(*session, info(InfoItem::upc));
  text(*session, capability(CapabilityItem::can_eject));
  auto done = completion();
  text(*session, play(), done);
  text(*session, seek_to("00:10:00"));
  for (bool open_door : {true, false}) {
    auto moved = completion();
    text(*session, set_door(open_door), moved);
    ASSERT_TRUE(moved->wait_for(worker_timeout_ms));
  }
  EXPECT_EQ(mode(*session), "stopped");
  EXPECT_FALSE(caller_called_the_disc());
  // Taken only after caller_called_the_disc() has returned, since that locks the same mutex, which
  // is not recursive. The check below keeps the one above from passing merely because no call was
  // noted at all.
  std::lock_guard lock(mutex_);
  EXPECT_FALSE(threads_.empty());  // the worker did
}

}  // namespace
}  // namespace platform::mci::cdaudio::testing
