#pragma once

// A gtest fixture for tests on the virtual drive in their own process: the binary links
// testing_virtual_drive_preloaded, so it runs under umockdev's preload; without it the tests skip
// and say why.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/disc/writer/cue_bin_writer.h"
#include "testing/support/eventually.h"
#include "testing/support/temp_folder.h"
#include "testing/virtual_drive/preload.h"
#include "testing/virtual_drive/virtual_drive.h"

namespace virtual_drive {

// How long a test waits for something the drive or the program does before it fails.
inline constexpr milliseconds patience_ms{10000};

inline constexpr platform::disc::TrackLayout audio_track(int32_t sectors) {
  return {sectors, platform::disc::TrackKind::audio};
}
inline constexpr platform::disc::TrackLayout data_track(int32_t sectors) {
  return {sectors, platform::disc::TrackKind::data};
}

// A disc whose layout tests compare between the drive and the image behind it.
struct DiscCase {
  std::string name;
  std::vector<platform::disc::TrackLayout> tracks;
  int pregap = 0;  // sectors of INDEX 00 before each track after the first
  friend void PrintTo(const DiscCase& disc, std::ostream* out) { *out << disc.name; }
};

// The layouts every suite compares: audio only, audio and data, data first, pregaps, 99 tracks.
inline std::vector<DiscCase> layout_discs() {
  return {{"audio_only", {audio_track(750), audio_track(300), audio_track(1)}},
          {"audio_and_data", {audio_track(750), audio_track(300), data_track(450)}},
          {"data_first", {data_track(450), audio_track(750), audio_track(300)}},
          {"pregaps", {audio_track(750), audio_track(300), audio_track(300)}, 75},
          {"ninety_nine_tracks", std::vector<platform::disc::TrackLayout>(99, audio_track(80))}};
}

class DriveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!preloaded()) GTEST_SKIP() << "no virtual drive here: " << not_preloaded_reason();
    folder_.emplace("virtual-drive");
    ASSERT_TRUE(folder_->ok());
  }

  void TearDown() override {
    drive_.reset();
    folder_.reset();
  }

  std::string file(const std::string& name) const { return folder_->file(name); }

  // Writes a disc image into the test's folder; tracks are lengths in sectors.
  std::string write_disc(const std::string& name,
                         const std::vector<platform::disc::TrackLayout>& tracks,
                         platform::disc::Pattern pattern = platform::disc::Pattern::counter,
                         const std::string& catalog = "", const std::string& title = "") {
    platform::disc::ImageDescription image;
    image.tracks = tracks;
    image.pattern = pattern;
    image.media_catalog_number = catalog;
    image.title = title;
    const std::string cue = file(name + ".cue");
    std::string error;
    EXPECT_TRUE(platform::disc::write_cue_bin(cue, image, error)) << error;
    return cue;
  }

  // A disc with a pregap before every track after the first: INDEX 00 `gap` sectors ahead of
  // each INDEX 01, as discs pressed with gaps between songs have.
  std::string write_disc_with_pregaps(const std::string& name,
                                      const std::vector<platform::disc::TrackLayout>& tracks,
                                      int gap) {
    const std::string cue = write_disc(name, tracks);
    std::ifstream in(cue);
    std::string text, line;
    int offset = 0;
    std::size_t track = 0;
    while (std::getline(in, line)) {
      if (line.find("INDEX 01") != std::string::npos && track > 0) {
        const int at = offset - gap;
        char index[64];
        std::snprintf(index, sizeof index, "    INDEX 00 %02d:%02d:%02d\n", at / 4500, at / 75 % 60,
                      at % 75);
        text += index;
      }
      if (line.find("INDEX 01") != std::string::npos) offset += tracks[track++].length;
      text += line + "\n";
    }
    in.close();
    std::ofstream(cue, std::ios::trunc) << text;
    return cue;
  }

  // Writes the image of a layout case, with a catalogue number.
  std::string write_disc_case(const DiscCase& disc) {
    return disc.pregap
               ? write_disc_with_pregaps("disc", disc.tracks, disc.pregap)
               : write_disc("disc", disc.tracks, platform::disc::Pattern::counter, "4006381333931");
  }

  // Starts the drive; a failure ends the test.
  void start_drive(DriveOptions options) {
    std::string error;
    drive_ = VirtualDrive::create(options, error);
    ASSERT_NE(drive_, nullptr) << error;
  }

  // Polls `condition` until it holds or the patience runs out.
  template <typename Condition>
  static bool eventually(Condition condition, milliseconds timeout = patience_ms) {
    return support::eventually(condition, timeout, milliseconds{5});
  }

  std::optional<support::TempFolder> folder_;
  std::unique_ptr<VirtualDrive> drive_;
};

}  // namespace virtual_drive
