// Which drive is the system's default, on a system with two drives (the virtual ones at /dev/sr0
// and /dev/sr1): the first that holds a disc with audio on it, else the first.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/disc/libcdio/libcdio_source.h"
#include "testing/support/case_name.h"
#include "testing/virtual_drive/drive_fixture.h"

namespace platform::disc {
namespace {

using virtual_drive::DriveOptions;

// What a drive holds.
enum class Holds { nothing, audio, data, audio_and_data, tray_open };

// One row of the table below: what each drive holds, and the device path expected as the default.
// PrintTo makes gtest show the row's name in place of its raw bytes.
struct TwoDrives {
  std::string name;
  Holds first;
  Holds second;
  std::string default_drive;
  friend void PrintTo(const TwoDrives& row, std::ostream* out) { *out << row.name; }
};

class DefaultDrive : public virtual_drive::DriveFixture,
                     public ::testing::WithParamInterface<TwoDrives> {
 protected:
  // The number goes into both the drive's options and the image's name, so the two drives of one
  // test get separate images, disc0 and disc1.
  DriveOptions holding(Holds holds, int number) {
    DriveOptions options;
    options.number = number;
    const std::string name = "disc" + std::to_string(number);
    switch (holds) {
      case Holds::nothing:
        break;
      case Holds::audio:
        options.disc = write_disc(name, {virtual_drive::audio_track(300)});
        break;
      case Holds::data:
        options.disc = write_disc(name, {virtual_drive::data_track(300)});
        break;
      case Holds::audio_and_data:
        options.disc =
            write_disc(name, {virtual_drive::audio_track(300), virtual_drive::data_track(300)});
        break;
      // The tray is open over an audio disc, so the drive is passed over for its tray and not for
      // want of audio.
      case Holds::tray_open:
        options.disc = write_disc(name, {virtual_drive::audio_track(300)});
        options.tray_open = true;
        break;
    }
    return options;
  }
  // The second drive was created beside the first, so it has to go before the base fixture's
  // teardown runs. Left to the destructor, it would still exist at that point.
  void TearDown() override {
    second_.reset();
    DriveFixture::TearDown();
  }
  std::unique_ptr<virtual_drive::VirtualDrive> second_;
};

TEST_P(DefaultDrive, IsTheFirstWithAnAudioDiscElseTheFirst) {
  start_drive(holding(GetParam().first, 0));
  std::string error;
  // create_beside takes the running first drive, so start_drive comes before it. The lookup below
  // takes no argument and needs both drives in place.
  second_ =
      virtual_drive::VirtualDrive::create_beside(*drive_, holding(GetParam().second, 1), error);
  ASSERT_NE(second_, nullptr) << error;
  EXPECT_EQ(default_cd_drive(), GetParam().default_drive);
}

// With audio in both the lower drive wins. With only a data disc in the second, the fallback is
// still /dev/sr0: a disc without audio earns no preference over an empty drive.
INSTANTIATE_TEST_SUITE_P(
    Drives, DefaultDrive,
    ::testing::ValuesIn(std::vector<TwoDrives>{
        {"AudioInTheSecond", Holds::nothing, Holds::audio, "/dev/sr1"},
        {"DataInTheFirstAudioInTheSecond", Holds::data, Holds::audio, "/dev/sr1"},
        {"OpenTrayFirstMixedDiscSecond", Holds::tray_open, Holds::audio_and_data, "/dev/sr1"},
        {"AudioInBoth", Holds::audio, Holds::audio, "/dev/sr0"},
        {"NoAudioInEither", Holds::nothing, Holds::data, "/dev/sr0"},
    }),
    support::case_name);

}  // namespace
}  // namespace platform::disc
