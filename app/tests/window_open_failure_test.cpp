// The window as the program puts it together, on the real Qt form offscreen and the real MCI
// runtime, with the drivers' reasons going through the program's own diagnostics: an open that
// fails shows what failed in its box, and why, which the user would otherwise find only on
// standard error, as the box's detail.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/driver_diagnostics.h"
#include "cdaudio/mci_cd_player.h"
#include "mci/mci_device.h"
#include "mci/mci_services.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"
#include "ui/failure_reasons.h"
#include "ui/frm_cd_player.h"
#include "ui/qt/qt_form.h"

namespace app {
namespace {

using ::testing::HasSubstr;

constexpr int look_interval_ms = 10;
constexpr int give_up_ms = 10000;
// MCIERR_INVALID_FILE: the drive or file cannot be played.
constexpr mci::MCIERROR invalid_file_error = 296;

struct OpenFailure {
  std::string name;
  // Makes what the device is pointed at, in `folder`.
  std::function<std::string(support::TempFolder& folder)> make;
  std::string detail;  // part of the box's detail
};

void PrintTo(const OpenFailure& row, std::ostream* out) { *out << row.name; }

std::string write(support::TempFolder& folder, const std::string& name, const std::string& text) {
  const std::string path = folder.file(name);
  std::ofstream(path) << text;
  return path;
}

class WindowOpenFailure : public ::testing::TestWithParam<OpenFailure> {
 protected:
  void TearDown() override { ::unsetenv("MCI_CDAUDIO_DEVICE"); }

  support::TempFolder folder{"window_open_failure"};
  const std::shared_ptr<ui::FailureReasons> reasons = std::make_shared<ui::FailureReasons>();
  const DriverDiagnostics diagnostics{reasons};
};

TEST_P(WindowOpenFailure, ShowsTheReasonAsTheBoxsDetail) {
  ASSERT_TRUE(folder.ok());
  ASSERT_EQ(::setenv("MCI_CDAUDIO_DEVICE", GetParam().make(folder).c_str(), 1), 0);
  ui::qt::QtForm form;
  std::ostringstream errors;
  ui::frmCDPlayer window(
      form, [] { return cdaudio::MciCDPlayer::Create(mci::platform_services()); }, errors);
  window.hear_failure_reasons(reasons, mci::platform_services());

  std::string text;
  std::string detail;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    text = box->text().toStdString();
    detail = box->detailedText().toStdString();
    box->button(QMessageBox::Ok)->click();
  });
  closer.start(look_interval_ms);
  QTimer::singleShot(give_up_ms, &form.window(), [&] { form.unload(); });
  ::testing::internal::CaptureStderr();
  form.run();
  const std::string standard_error = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(form.unloaded());
  EXPECT_EQ(text,
            "Unexpected error: " +
                mci::MCIDevice(mci::platform_services()).ErrorDescription(invalid_file_error));
  EXPECT_THAT(detail, HasSubstr(GetParam().detail));
  // The same words as on standard error.
  EXPECT_THAT(standard_error, HasSubstr("cdaudio: " + detail + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Opens, WindowOpenFailure,
    ::testing::Values(
        OpenFailure{"ACharacterDevice", [](auto&) { return std::string("/dev/null"); },
                    "/dev/null is a character device, not a CD drive"},
        OpenFailure{"ACueSheetWithABadLine",
                    [](auto& folder) {
                      write(folder, "a.bin", std::string(2352 * 75, '\0'));
                      return write(folder, "a.cue",
                                   "FILE \"a.bin\" BINARY\n  TRACK 01\n    INDEX 01 00:00:00\n");
                    },
                    "line 2:"},
        OpenFailure{"ACueSheetWithoutItsDataFile",
                    [](auto& folder) {
                      return write(folder, "a.cue",
                                   "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n"
                                   "    INDEX 01 00:00:00\n");
                    },
                    "gone.bin"}),
    support::case_name);

}  // namespace
}  // namespace app
