// The window as the program puts it together, on the real Qt form offscreen, the real MCI runtime
// and a disc image, with the drivers' reasons going through the program's own diagnostics: a
// play that finds no sound output, and a play that fails later in the background.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/driver_diagnostics.h"
#include "cdaudio/mci_cd_player.h"
#include "mci/mci_device.h"
#include "mci/mci_services.h"
#include "platform/mci/driver/diagnostics.h"
#include "testing/desktop/disc.h"
#include "testing/support/temp_folder.h"
#include "ui/failure_reasons.h"
#include "ui/frm_cd_player.h"
#include "ui/qt/qt_form.h"

namespace app {
namespace {

using ::testing::HasSubstr;
using ui::toolkit::ButtonName;

constexpr int give_up_ms = 10000;
constexpr int look_interval_ms = 10;
constexpr mci::MCIERROR hardware_error = 262;

struct SeenBox {
  std::string text;
  std::string detail;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  bool made_on_gui_thread;
};

class WindowPlayFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    const std::string cue = folder.file("disc.cue");
    ASSERT_TRUE(desktop::make_disc(QString::fromStdString(cue), {"0:20", "0:10"}));
    // SDL then finds no sound output: the play fails at once with MCIERR_HARDWARE.
    ASSERT_EQ(::setenv("MCI_CDAUDIO_DEVICE", cue.c_str(), 1), 0);
    ASSERT_EQ(::setenv("MCI_CDAUDIO_OUTPUT", "sdl", 1), 0);
    ASSERT_EQ(::setenv("SDL_AUDIODRIVER", "no-such-driver", 1), 0);

    window = std::make_unique<ui::frmCDPlayer>(
        form, [] { return cdaudio::MciCDPlayer::Create(mci::platform_services()); }, errors);
    window->hear_failure_reasons(reasons, mci::platform_services());
    window->on_refreshed([this](const ui::frmCDPlayer::Refreshed&) {
      if (!boxes.empty()) ++refreshes_after_box;
    });
  }

  void TearDown() override { window.reset(); }

  // Runs the window with the box closer on; `step` plays the user once the disc is shown stopped
  // (every few milliseconds until the window goes). False when the time ran out.
  bool run(const std::function<void()>& step) {
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      if (!box_seen_) {
        box_seen_ = true;
        boxes.push_back(SeenBox{box->text().toStdString(), box->detailedText().toStdString(),
                                box->icon(), box->standardButtons(),
                                box->thread() == qApp->thread()});
        if (while_box_open) while_box_open();
      }
      if (close_box_now) {
        box_seen_ = false;
        box->button(QMessageBox::Ok)->click();
      }
    });
    closer.start(look_interval_ms);

    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
      if (form.unloaded() || !window->state().Player) return;
      if (form.caption() != "CD Player - stopped") return;
      step();
    });
    user.start(look_interval_ms);

    bool timed_out = false;
    QTimer::singleShot(give_up_ms, &form.window(), [&] {
      timed_out = true;
      form.unload();
    });
    form.run();
    return !timed_out;
  }

  // The end of a run: the refresh has gone on twice since the box.
  void unload_once_refreshed() {
    if (refreshes_after_box >= 2) form.unload();
  }

  static std::string hardware_error_text() {
    return mci::MCIDevice(mci::platform_services()).ErrorDescription(hardware_error);
  }

  support::TempFolder folder{"window_play_failure"};
  const std::shared_ptr<ui::FailureReasons> reasons = std::make_shared<ui::FailureReasons>();
  const DriverDiagnostics diagnostics{reasons};
  ui::qt::QtForm form;
  std::ostringstream errors;
  std::unique_ptr<ui::frmCDPlayer> window;

  std::vector<SeenBox> boxes;
  int refreshes_after_box = 0;
  // Runs once when a box is first seen open.
  std::function<void()> while_box_open;
  bool close_box_now = true;

 private:
  bool box_seen_ = false;
};

TEST_F(WindowPlayFailureTest, PlayWithoutSoundOutputShowsTheReasonAndTheWindowGoesOn) {
  bool pressed = false;
  ::testing::internal::CaptureStderr();
  const bool finished = run([&] {
    if (!pressed) {
      pressed = true;
      QTest::mouseClick(&form.push_button(ButtonName::cmdPlay), Qt::LeftButton);
    }
    unload_once_refreshed();
  });
  const std::string standard_error = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(finished);

  ASSERT_EQ(boxes.size(), 1u);
  const SeenBox& box = boxes[0];
  EXPECT_EQ(box.text, "Unexpected error: " + hardware_error_text());
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QMessageBox::Ok);
  EXPECT_TRUE(box.made_on_gui_thread);
  // The detail is the driver's reason, as it went to standard error.
  ASSERT_FALSE(box.detail.empty());
  EXPECT_THAT(standard_error, HasSubstr("cdaudio: " + box.detail + "\n"));
  EXPECT_THAT(box.detail, HasSubstr("cannot play"));
  EXPECT_THAT(errors.str(), HasSubstr("cdplayer: Error 10262 in MCIDevice.SendCommand: " +
                                      hardware_error_text()));

  EXPECT_GE(refreshes_after_box, 2);
  EXPECT_EQ(form.caption(), "CD Player - stopped");
  EXPECT_TRUE(form.button(ButtonName::cmdPlay).enabled());
}

TEST_F(WindowPlayFailureTest, ABackgroundFailureIsToldOnceOnTheWindowsThread) {
  const std::string reason = "cannot play on: the sound output went away and did not come back";
  bool reported = false;
  bool marker_ran = false;
  // While the box is open, the driver reports another failure; a marker queued behind it on the
  // window closes the box once the window has dealt with it.
  close_box_now = false;
  while_box_open = [&] {
    std::thread([] {
      platform::mci::report_failure("cdaudio", "the sound output went away again");
    }).join();
    QMetaObject::invokeMethod(
        &form.window(),
        [&] {
          marker_ran = true;
          close_box_now = true;
        },
        Qt::QueuedConnection);
  };
  ::testing::internal::CaptureStderr();
  const bool finished = run([&] {
    if (!reported) {
      reported = true;
      std::thread([&] { platform::mci::report_failure("cdaudio", reason); }).join();
    }
    unload_once_refreshed();
  });
  const std::string standard_error = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(finished);

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(marker_ran);
  const SeenBox& box = boxes[0];
  EXPECT_EQ(box.text, "Unexpected error: " + hardware_error_text());
  EXPECT_EQ(box.detail, reason);
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QMessageBox::Ok);
  EXPECT_TRUE(box.made_on_gui_thread);
  EXPECT_THAT(standard_error, HasSubstr("cdaudio: " + reason + "\n"));
  EXPECT_THAT(standard_error, HasSubstr("cdaudio: the sound output went away again\n"));
  // The second failure went to the stream only, as the box was open.
  const std::string line = "cdplayer: Error 10262: " + hardware_error_text() + "\n";
  const std::string told = errors.str();
  std::size_t lines = 0;
  for (std::size_t at = told.find(line); at != std::string::npos; at = told.find(line, at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 2u) << told;
  EXPECT_GE(refreshes_after_box, 2);
}

}  // namespace
}  // namespace app
