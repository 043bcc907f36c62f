// The drive of disc images: its eject takes the disc out, and "load" lays another image on its
// tray, which goes in when the door closes. A CD drive keeps its own tray.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/disc/writer/cue_bin_writer.h"
#include "platform/mci/driver/diagnostics.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/tests/driver_fixture.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace platform::mci::cdaudio::testing {
namespace {

// Tracks of `sectors` each, counter pattern.
disc::ImageDescription image_of(std::vector<int32_t> sectors) {
  disc::ImageDescription description;
  for (const int32_t length : sectors)
    description.tracks.push_back({length, disc::TrackKind::audio});
  description.pattern = disc::Pattern::counter;
  return description;
}

DriverCommand load(const std::string& path) {
  DriverCommand c = command(Verb::load);
  c.element = path;
  return c;
}

class ImageDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    first_ = write("first.cue", {750, 375, 300});
    second_ = write("second.cue", {450, 450});
    ASSERT_EQ(setenv("MCI_CDAUDIO_DEVICE", first_.c_str(), 1), 0);
    Backends backends = default_backends();
    backends.clock = clock_;
    backends.open_sink = [clock = clock_] { return audio::make_clock_sink(clock); };
    backends.probe_interval = milliseconds{2};
    driver_ = make_driver(std::move(backends));
    MCIERROR error = 0;
    session_ = driver_->open("", true, error);
    ASSERT_EQ(error, 0u);
    ASSERT_NE(session_, nullptr);
    ASSERT_EQ(mode(), "stopped");
  }
  void TearDown() override {
    session_.reset();
    unsetenv("MCI_CDAUDIO_DEVICE");
  }

  std::string write(const std::string& name, std::vector<int32_t> sectors) {
    const std::string path = folder_.file(name);
    std::string message;
    EXPECT_TRUE(disc::write_cue_bin(path, image_of(std::move(sectors)), message)) << message;
    return path;
  }

  DriverReply run(const DriverCommand& c) { return session_->execute(c, nullptr); }
  std::string text(const DriverCommand& c) {
    const DriverReply reply = run(c);
    EXPECT_EQ(reply.error, 0u) << "reply " << reply.text;
    return reply.text;
  }
  std::string mode() { return text(status(StatusItem::mode)); }
  std::string tracks() { return text(status(StatusItem::number_of_tracks)); }
  bool becomes(const std::string& expected) {
    return support::eventually([&] { return mode() == expected; }, worker_timeout_ms);
  }

  std::shared_ptr<audio::TestClock> clock_ = std::make_shared<audio::TestClock>();
  support::TempFolder folder_{"cdaudio-image-drive"};
  std::string first_;
  std::string second_;
  std::unique_ptr<Driver> driver_;
  std::unique_ptr<Session> session_;
};

TEST_F(ImageDriveTest, EjectTakesTheDiscOutAndLeavesTheDriveEmpty) {
  ASSERT_EQ(run(play()).error, 0u);
  auto moved = std::make_shared<Completion>();
  ASSERT_EQ(session_->execute(set_door(true), moved).error, 0u);
  // At once, as any drive's eject: the disc is gone (the worker may have shut the tray already).
  EXPECT_THAT(mode(), ::testing::AnyOf("open", "not ready"));
  ASSERT_TRUE(moved->wait_for(worker_timeout_ms));
  EXPECT_EQ(moved->reason(), CompletionReason::successful);
  // The tray is shut again, with nothing in it.
  EXPECT_TRUE(becomes("not ready"));
  EXPECT_EQ(text(status(StatusItem::media_present)), "false");
  EXPECT_EQ(run(status(StatusItem::number_of_tracks)).error, MCIERR_DEVICE_NOT_READY);
  EXPECT_EQ(run(play()).error, MCIERR_DEVICE_NOT_READY);
  // Closing the door finds no disc: the ejected one is gone.
  ASSERT_EQ(run(set_door(false)).error, 0u);
  clock_->advance(milliseconds{50});
  EXPECT_EQ(mode(), "not ready");
  EXPECT_EQ(text(status(StatusItem::media_present)), "false");
}

TEST_F(ImageDriveTest, ALoadedImageWaitsOnTheTrayThroughAnEjectAndGoesInAtDoorClosed) {
  ASSERT_EQ(text(set_time_format(TimeFormat::tmsf)), "");
  ASSERT_EQ(text(seek_to("02:00:01:00")), "");
  ASSERT_EQ(text(load(second_)), "");
  // The disc in stays, where it was, until the tray moves.
  EXPECT_EQ(mode(), "stopped");
  EXPECT_EQ(tracks(), "3");
  EXPECT_EQ(text(status(StatusItem::position)), "02:00:01:00");

  // The eject takes the disc in out; the one on the tray stays there.
  ASSERT_EQ(text(set_door(true)), "");
  ASSERT_TRUE(becomes("not ready"));
  clock_->advance(milliseconds{50});
  EXPECT_EQ(mode(), "not ready");
  EXPECT_EQ(text(status(StatusItem::media_present)), "false");
  ASSERT_EQ(text(set_door(false)), "");
  EXPECT_THAT(mode(), ::testing::AnyOf("not ready", "stopped"));
  ASSERT_TRUE(becomes("stopped"));
  EXPECT_EQ(tracks(), "2");
  EXPECT_EQ(text(status(StatusItem::position)), "01:00:00:00");
  EXPECT_EQ(text(status(StatusItem::length)), "00:12:00");
  // And it plays.
  ASSERT_EQ(run(play()).error, 0u);
  EXPECT_EQ(mode(), "playing");
}

TEST_F(ImageDriveTest, ALoadedImageGoesInAtDoorClosedInPlaceOfTheDiscIn) {
  ASSERT_EQ(run(play()).error, 0u);
  ASSERT_EQ(text(load(second_)), "");
  EXPECT_EQ(mode(), "playing");
  ASSERT_EQ(text(set_door(false)), "");
  // At once the disc in is gone; the new one is read.
  EXPECT_THAT(mode(), ::testing::AnyOf("not ready", "stopped"));
  ASSERT_TRUE(becomes("stopped"));
  EXPECT_EQ(tracks(), "2");
}

TEST_F(ImageDriveTest, ALoadedImageGoesIntoTheEmptyDriveAtDoorClosed) {
  ASSERT_EQ(text(set_door(true)), "");
  ASSERT_TRUE(becomes("not ready"));
  ASSERT_EQ(text(load(second_)), "");
  EXPECT_EQ(mode(), "not ready");
  ASSERT_EQ(text(set_door(false)), "");
  ASSERT_TRUE(becomes("stopped"));
  EXPECT_EQ(tracks(), "2");
  // Only the last image laid on the tray goes in.
  ASSERT_EQ(text(load(first_)), "");
  ASSERT_EQ(text(load(second_)), "");
  ASSERT_EQ(text(set_door(false)), "");
  ASSERT_TRUE(becomes("stopped"));
  EXPECT_EQ(tracks(), "2");
  ASSERT_EQ(text(set_door(true)), "");
  EXPECT_TRUE(becomes("not ready"));
}

// A file that will not do as a disc, and what the load answers.
struct RefusedImage {
  std::string name;
  std::string file;  // in the test's folder; written with `content` unless empty
  std::string content;
  MCIERROR error;
};

std::ostream& operator<<(std::ostream& out, const RefusedImage& row) { return out << row.file; }

class RefusedLoad : public ImageDriveTest, public ::testing::WithParamInterface<RefusedImage> {};

TEST_P(RefusedLoad, AnswersTheErrorAndTheReasonAndKeepsTheDisc) {
  const RefusedImage& row = GetParam();
  const std::string path = folder_.file(row.file);
  if (!row.content.empty()) std::ofstream(path) << row.content;
  ASSERT_EQ(run(play()).error, 0u);
  ReportedReasons reasons;
  EXPECT_EQ(run(load(path)).error, row.error);
  EXPECT_NE(reasons.take(), "");
  // Nothing changed: the disc plays on, and an eject leaves the drive empty.
  EXPECT_EQ(mode(), "playing");
  EXPECT_EQ(tracks(), "3");
  ASSERT_EQ(text(set_door(true)), "");
  EXPECT_TRUE(becomes("not ready"));
}

const std::vector<RefusedImage> refused_images = {
    {"Missing", "none.cue", "", MCIERR_FILE_NOT_FOUND},
    {"NotASheet", "notes.txt", "just some words\n", MCIERR_INVALID_FILE},
    {"BrokenSheet", "broken.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n",
     MCIERR_INVALID_FILE},
    {"Folder", ".", "", MCIERR_INVALID_FILE},
};

INSTANTIATE_TEST_SUITE_P(Images, RefusedLoad, ::testing::ValuesIn(refused_images),
                         support::case_name);

// A CD drive (here the memory disc, which takes its discs by hand) keeps its own tray.
class DriveTrayTest : public DriverTest {
 protected:
  support::TempFolder folder_{"cdaudio-drive-tray"};
};

TEST_F(DriveTrayTest, ACdDriveRefusesALoadAndItsEjectOpensTheTray) {
  const std::string cue = folder_.file("disc.cue");
  std::string message;
  ASSERT_TRUE(folder_.ok());
  ASSERT_TRUE(disc::write_cue_bin(cue, image_of({300}), message)) << message;
  auto cd = open();
  ASSERT_TRUE(becomes(*cd, "stopped"));
  ReportedReasons reasons;
  EXPECT_EQ(error(*cd, load(cue)), MCIERR_UNSUPPORTED_FUNCTION);
  EXPECT_NE(reasons.take(), "");
  EXPECT_EQ(text(*cd, status(StatusItem::number_of_tracks)), "3");
  ASSERT_EQ(text(*cd, set_door(true)), "");
  EXPECT_TRUE(becomes(*cd, "open"));
  ASSERT_EQ(text(*cd, set_door(false)), "");
  EXPECT_TRUE(becomes(*cd, "stopped"));
}

}  // namespace
}  // namespace platform::mci::cdaudio::testing
