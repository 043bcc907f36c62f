// The window on the real MCI runtime and cdaudio driver over the virtual CD drives (umockdev), on
// the recording toolkit: what a user sees of a disc spinning up, of two drives, and of a USB drive
// unplugged while it plays and plugged in again.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "platform/mci/testing/runtime_testing.h"
#include "testing/virtual_drive/drive_fixture.h"
#include "ui/frm_cd_player.h"
#include "ui/toolkit/testing/fake_form.h"

namespace ui::testing {
namespace {

using std::chrono::milliseconds;
using toolkit::ButtonName;
using toolkit::LabelName;
using toolkit::TimerName;
using virtual_drive::audio_track;

constexpr char no_disc[] = "Please insert an audio cd";
constexpr char loading[] = "Loading cd...";

class WindowOnVirtualDrive : public virtual_drive::DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    if (IsSkipped()) return;
    // The system's default drive, as a desktop user has it; time kept without sound.
    unsetenv("MCI_CDAUDIO_DEVICE");
    setenv("MCI_CDAUDIO_OUTPUT", "none", 1);
    // The built-in driver, on the system's drives.
    ::platform::mci::install_driver("cdaudio", nullptr);
  }
  void TearDown() override {
    window_.reset();
    ::platform::mci::close_all_devices();
    second_.reset();
    unsetenv("MCI_CDAUDIO_OUTPUT");
    DriveFixture::TearDown();
  }

  void load() {
    window_ = std::make_unique<frmCDPlayer>(
        form_, [] { return cdaudio::MciCDPlayer::Create(mci::platform_services()); }, errors_);
    form_.run();
  }
  void start_second(virtual_drive::DriveOptions options) {
    std::string error;
    options.number = 1;
    second_ = virtual_drive::VirtualDrive::create_beside(*drive_, options, error);
    ASSERT_NE(second_, nullptr) << error;
  }
  // Ticks the refresh until the play-info label reads `caption`.
  bool shows(const std::string& caption) {
    return eventually([&] {
      form_.tick(TimerName::tmrUpdate);
      return play_info() == caption;
    });
  }
  std::string play_info() { return form_.label(LabelName::lblPlayInfo).caption(); }

  toolkit::testing::FakeForm form_;
  std::ostringstream errors_;
  std::unique_ptr<frmCDPlayer> window_;
  std::unique_ptr<virtual_drive::VirtualDrive> second_;
};

TEST_F(WindowOnVirtualDrive, ADiscSpinningUpIsLoadingThenShown) {
  start_drive({.disc = write_disc("disc", {audio_track(750), audio_track(750)}),
               .spin_up = milliseconds{3000}});
  load();
  ASSERT_FALSE(form_.unloaded());
  EXPECT_EQ(form_.caption(), "CD Player - not ready");
  // Ticks all through the spin-up: the window never asks for the disc that is in.
  bool asked_for_a_disc = false;
  bool said_loading = false;
  EXPECT_TRUE(eventually([&] {
    form_.tick(TimerName::tmrUpdate);
    asked_for_a_disc = asked_for_a_disc || play_info() == no_disc;
    said_loading = said_loading || play_info() == loading;
    return form_.caption() == "CD Player - stopped";
  }));
  EXPECT_FALSE(asked_for_a_disc);
  EXPECT_TRUE(said_loading);
  EXPECT_TRUE(shows(" Tracks: 2      Total Time: 02:00:10:00"));
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(WindowOnVirtualDrive, TheDiscInTheSecondDriveIsTheOnePlayed) {
  start_drive({});
  ASSERT_NO_FATAL_FAILURE(start_second({.disc = write_disc("disc", {audio_track(750)})}));
  load();
  EXPECT_TRUE(shows(" Tracks: 1      Total Time: 01:00:10:00"));
  EXPECT_TRUE(form_.button(ButtonName::cmdPlay).enabled());
}

TEST_F(WindowOnVirtualDrive, AnUnpluggedDriveAsksForADiscUntilADriveIsBack) {
  const std::string disc = write_disc("disc", {audio_track(1500), audio_track(750)});
  start_drive({.disc = disc});
  load();
  ASSERT_TRUE(shows(" Tracks: 2      Total Time: 02:00:10:00"));
  ASSERT_TRUE(form_.click(ButtonName::cmdPlay));
  ASSERT_TRUE(eventually([&] {
    form_.tick(TimerName::tmrUpdate);
    return form_.caption() == "CD Player - playing";
  }));
  drive_->unplug();
  EXPECT_TRUE(shows(no_disc));
  EXPECT_EQ(form_.caption(), "CD Player - not ready");
  EXPECT_FALSE(form_.button(ButtonName::cmdPlay).enabled());

  // Plugged in again, and given another name by the system.
  ASSERT_NO_FATAL_FAILURE(start_second({.disc = disc}));
  EXPECT_TRUE(shows(" Tracks: 2      Total Time: 02:00:10:00"));
  EXPECT_EQ(form_.caption(), "CD Player - stopped");
  EXPECT_TRUE(form_.button(ButtonName::cmdPlay).enabled());
  EXPECT_EQ(errors_.str(), "");
}

}  // namespace
}  // namespace ui::testing
