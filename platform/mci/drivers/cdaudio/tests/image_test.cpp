// The driver on real CUE/BIN images through libcdio, and sharing a drive between processes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/disc/libcdio/libcdio_source.h"
#include "platform/disc/writer/cue_bin_writer.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/tests/driver_fixture.h"
#include "testing/support/child_process.h"
#include "testing/support/temp_folder.h"

namespace platform::mci::cdaudio::testing {
namespace {

// Starts 150, 900, 1275; leadout 1575.
disc::ImageDescription small_image() {
  // The starts follow from the lengths: 150 + 750 = 900, then + 375 = 1275, then + 300 = 1575. The
  // data track comes last so that a play of the audio has something to stop at.
  disc::ImageDescription description;
  description.tracks = {
      {750, disc::TrackKind::audio}, {375, disc::TrackKind::audio}, {300, disc::TrackKind::data}};
  description.pattern = disc::Pattern::counter;
  description.media_catalog_number = "4006381333931";
  return description;
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests need both the folder and the image, so a failure in either ends the test before
    // its body runs.
    ASSERT_TRUE(folder_.ok());
    cue_ = folder_.file("disc.cue");
    std::string message;
    ASSERT_TRUE(disc::write_cue_bin(cue_, small_image(), message)) << message;
  }
  // The environment belongs to the whole process, so a variable left set would reach the tests
  // that run after this one.
  void TearDown() override { unsetenv("MCI_CDAUDIO_DEVICE"); }

  // The default backends, with time kept on the test clock.
  std::unique_ptr<Driver> driver() {
    // Only the clock, the sink and the probe interval are replaced. The source stays the default
    // one, which is what makes these tests read the image on disk.
    Backends backends = default_backends();
    backends.clock = clock_;
    backends.open_sink = [clock = clock_] { return audio::make_clock_sink(clock); };
    backends.probe_interval = milliseconds{2};
    return make_driver(std::move(backends));
  }

  static std::string text(Session& session, const DriverCommand& c) {
    const DriverReply reply = session.execute(c, nullptr);
    EXPECT_EQ(reply.error, 0u);
    return reply.text;
  }

  std::shared_ptr<audio::TestClock> clock_ = std::make_shared<audio::TestClock>();
  support::TempFolder folder_{"cdaudio-image"};
  std::string cue_;
};

TEST_F(ImageTest, ConfiguredImageAnswersAtOnceAfterOpen) {
  setenv("MCI_CDAUDIO_DEVICE", cue_.c_str(), 1);
  auto cd = driver();
  MCIERROR error = 0;
  auto session = cd->open("", true, error);
  ASSERT_EQ(error, 0u);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(text(*session, status(StatusItem::mode)), "stopped");
  EXPECT_EQ(text(*session, status(StatusItem::number_of_tracks)), "3");
  // Track 2 starts at 900 = 12 * 75. The length leaves out the 150 sectors before track 1: 1575 -
  // 150 = 1425 = 19 * 75.
  EXPECT_EQ(text(*session, status(StatusItem::position, 2)), "00:12:00");
  EXPECT_EQ(text(*session, status(StatusItem::length)), "00:19:00");
  EXPECT_EQ(text(*session, status(StatusItem::type_track, 3)), "other");
  EXPECT_EQ(text(*session, info(InfoItem::upc)), "4006381333931");
  EXPECT_FALSE(text(*session, info(InfoItem::product)).empty());

  auto done = std::make_shared<Completion>();
  // With no end given, the play runs from 900 to the data track at 1275. That is 375 sectors,
  // exactly the 5 seconds the clock moves next, and 1275 = 17 * 75 is the final 00:17:00.
  ASSERT_EQ(session->execute(play("00:12:00"), done).error, 0u);
  clock_->advance(std::chrono::seconds{5});
  EXPECT_EQ(text(*session, status(StatusItem::mode)), "stopped");  // ends where the data begins
  EXPECT_EQ(done->reason(), CompletionReason::successful);
  EXPECT_EQ(text(*session, status(StatusItem::position)), "00:17:00");
}

TEST_F(ImageTest, ElementNamesTheImage) {
  auto cd = driver();
  MCIERROR error = 0;
  // This session stays alive to the end of the test, and its exclusive hold is what the second
  // open runs into.
  auto session = cd->open(cue_, false, error);
  ASSERT_EQ(error, 0u);
  EXPECT_EQ(text(*session, status(StatusItem::number_of_tracks)), "3");
  // Each open holds its own lock: a second exclusive open of the drive is refused.
  EXPECT_EQ(cd->open(cue_, false, error), nullptr);
  EXPECT_EQ(error, MCIERR_MUST_USE_SHAREABLE);
}

TEST_F(ImageTest, BadElementsAnswerWithTheirErrors) {
  auto cd = driver();
  MCIERROR error = 0;
  // A path that does not exist and a file that exists but is no image give different errors.
  // Neither gives a session.
  EXPECT_EQ(cd->open(folder_.file("missing.cue"), true, error), nullptr);
  EXPECT_EQ(error, MCIERR_FILE_NOT_FOUND);

  const std::string garbage = folder_.file("garbage.cue");
  std::ofstream(garbage) << "this is not a cue sheet\n";
  EXPECT_EQ(cd->open(garbage, true, error), nullptr);
  EXPECT_EQ(error, MCIERR_INVALID_FILE);

  // A pipe is no image either, and is refused without waiting for a writer.
  const std::string pipe = folder_.file("pipe.cue");
  // No process ever writes to this pipe, so a blocking open for reading would hang the test here.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(cd->open(pipe, true, error), nullptr);
  EXPECT_EQ(error, MCIERR_INVALID_FILE);
}

TEST_F(ImageTest, NoDriveAtAllIsNotInstalled) {
  // With a real drive present the open could find it, so the test has nothing to show on such a
  // machine.
  if (!disc::default_cd_drive().empty()) GTEST_SKIP() << "this machine has a CD drive";
  // TearDown clears the variable only after a test, so a value inherited from the shell has to be
  // removed here.
  unsetenv("MCI_CDAUDIO_DEVICE");
  auto cd = driver();
  MCIERROR error = 0;
  EXPECT_EQ(cd->open("", true, error), nullptr);
  EXPECT_EQ(error, MCIERR_DEVICE_NOT_INSTALLED);
}

// Another process that opens the image and keeps it open until it is killed.
class OtherProcess {
 public:
  // Waits until the child has written its first line, the error number of its open, or the timeout
  // has passed. Once a test has seen error() equal 0, the child holds the image and the test can
  // go on without a further wait.
  OtherProcess(const std::string& element, bool shareable) {
    std::string error;
    process_ = support::ChildProcess::spawn(
        {DRIVE_HOLDER_PATH, element, shareable ? "shareable" : "exclusive"},
        {.output = support::Output::pipe}, error);
    EXPECT_TRUE(process_) << error;
    const std::optional<std::string> line =
        process_ ? process_->read_line(worker_timeout_ms) : std::nullopt;
    if (line) std::from_chars(line->data(), line->data() + line->size(), error_);
  }

  MCIERROR error() const { return error_; }
  void kill_it() {
    // The test opens the image again straight after this, with no retry, so it relies on the hold
    // being gone once crash() returns.
    if (process_) process_->crash();
  }

 private:
  std::optional<support::ChildProcess> process_;
  // Stays at this value if the child did not start, wrote nothing in time or wrote something that
  // is no number, because from_chars leaves its target alone when nothing matches. A failed start
  // thus cannot pass for a successful open.
  MCIERROR error_ = ~0u;
};

TEST_F(ImageTest, ExclusiveHolderInAnotherProcessRefusesEveryOpenUntilItDies) {
  OtherProcess holder(cue_, false);
  ASSERT_EQ(holder.error(), 0u);
  auto cd = driver();
  MCIERROR error = 0;
  // An exclusive holder shuts out sharers as well as exclusive openers, and both get the same
  // error.
  EXPECT_EQ(cd->open(cue_, true, error), nullptr);
  EXPECT_EQ(error, MCIERR_MUST_USE_SHAREABLE);
  EXPECT_EQ(cd->open(cue_, false, error), nullptr);
  EXPECT_EQ(error, MCIERR_MUST_USE_SHAREABLE);
  holder.kill_it();
  // The same driver object was refused twice above, so success here also shows that a refused open
  // leaves no hold of its own behind.
  auto session = cd->open(cue_, false, error);
  EXPECT_EQ(error, 0u);
  EXPECT_NE(session, nullptr);
}

TEST_F(ImageTest, SharedHolderInAnotherProcessAdmitsOnlySharers) {
  OtherProcess holder(cue_, true);
  ASSERT_EQ(holder.error(), 0u);
  auto cd = driver();
  MCIERROR error = 0;
  // The exclusive request comes first, while this process has no session yet, so only the other
  // process's share can be the reason for the refusal.
  EXPECT_EQ(cd->open(cue_, false, error), nullptr);
  EXPECT_EQ(error, MCIERR_MUST_USE_SHAREABLE);
  auto session = cd->open(cue_, true, error);
  EXPECT_EQ(error, 0u);
  ASSERT_NE(session, nullptr);
  // And this process's share keeps an exclusive opener in another process out.
  OtherProcess exclusive(cue_, false);
  EXPECT_EQ(exclusive.error(), MCIERR_MUST_USE_SHAREABLE);
}

}  // namespace
}  // namespace platform::mci::cdaudio::testing
