// CD-Text read from a CD drive (the virtual one at /dev/sr0, which answers READ TOC format 5 from
// the TITLE and PERFORMER lines of its cue sheet) through libcdio.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "cd_text_print.h"
#include "platform/disc/libcdio/libcdio_source.h"
#include "testing/virtual_drive/drive_fixture.h"

namespace platform::disc {
namespace {

class DriveCdText : public virtual_drive::DriveFixture {
 protected:
  // A disc of two audio tracks, its sheet holding `disc` before its first TRACK and `track1`,
  // `track2` in its tracks.
  std::string write_titled(const std::string& name, const std::string& disc,
                           const std::string& track1, const std::string& track2) {
    write_disc(name, {virtual_drive::audio_track(750), virtual_drive::audio_track(375)});
    const std::string cue = file(name + ".cue");
    std::ofstream(cue, std::ios::binary | std::ios::trunc)
        << disc << "FILE \"" << name << ".bin\" BINARY\n  TRACK 01 AUDIO\n"
        << track1 << "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
        << track2 << "    INDEX 01 00:10:00\n";
    return cue;
  }

  std::unique_ptr<DiscSource> open_drive(const std::string& cue) {
    start_drive({.disc = cue});
    Failure error;
    auto source = open_drive_or_image(virtual_drive::device_path, error);
    EXPECT_NE(source, nullptr) << error.reason;
    return source;
  }
};

TEST_F(DriveCdText, TitlesAndPerformersOfTheDiscAndItsTracks) {
  const auto source = open_drive(
      write_titled("titled", "TITLE \"Tones\"\nPERFORMER \"The Generators\"\n",
                   "    TITLE \"First\"\n", "    TITLE \"Caf\xe9\"\n    PERFORMER \"Guest\"\n"));
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(source->read_toc());
  const CdText expected{.disc = {"Tones", "The Generators"},
                        .tracks = {{"First", ""}, {"Caf\xe9", "Guest"}}};
  EXPECT_EQ(source->cd_text(), expected);
  // Asked again on the same disc, the drive is not asked again.
  EXPECT_EQ(source->cd_text(), expected);
}

TEST_F(DriveCdText, ADiscWithoutCdTextHasNone) {
  const auto source = open_drive(write_titled("plain", "", "", ""));
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(source->read_toc());
  EXPECT_EQ(source->cd_text(), CdText());
}

TEST_F(DriveCdText, AnotherDiscBringsItsOwnTitles) {
  const std::string second = write_titled("second", "TITLE \"Second disc\"\n", "", "");
  const auto source = open_drive(write_titled("first", "TITLE \"First disc\"\n", "", ""));
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(source->read_toc());
  EXPECT_EQ(source->cd_text().disc.title, "First disc");
  drive_->open_tray();
  EXPECT_NE(source->probe(), DriveStatus::ready);
  std::string error;
  ASSERT_TRUE(drive_->insert(second, error)) << error;
  drive_->close_tray();
  ASSERT_TRUE(eventually([&] { return source->probe() == DriveStatus::ready; }));
  ASSERT_TRUE(source->read_toc());
  EXPECT_EQ(source->cd_text().disc.title, "Second disc");
}

}  // namespace
}  // namespace platform::disc
