// A new disc into the running window, on the real Qt form under a window manager on a virtual X
// display, over the real runtime and cdaudio driver on disc images: the eject takes the image
// out, an image dropped on the window goes in, and one the device refuses is told in the box of a
// failure while the disc in stays.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mci/mci_device.h"
#include "mci/mci_services.h"
#include "platform/mci/driver/diagnostics.h"
#include "testing/desktop/disc.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"
#include "ui/disc_changer.h"
#include "ui/failure_reasons.h"
#include "ui/qt/qt_form.h"
#include "ui/tests/desktop_environment.h"
#include "ui/tests/memory_runtime.h"
#include "ui/tests/qt_form_run.h"

namespace ui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using toolkit::ButtonName;
using toolkit::LabelName;

// Milliseconds one run of the window may take, 15 seconds; a step that never returns true makes
// run() give up, and the ASSERT_TRUE around it fails the test.
constexpr int give_up_ms = 15000;

// A copy of what a message box showed, taken while it is open: the checks run after the box has
// been closed.
struct SeenBox {
  std::string text;
  std::string detail;
  QMessageBox::Icon icon;
};

// What is dropped: the file's URL, or its URL as text.
enum class Carrier { url, text };
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Carrier.
void PrintTo(Carrier carrier, std::ostream* out) {
  *out << (carrier == Carrier::url ? "url" : "text");
}

// Each test passes run() a step that acts on the window and then waits for a caption or a box. A
// step is asked many times, so it keeps its own flag or stage to act only once.
class DiscChangeOnDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and the test body is then not run.
    if (!desktop_skip_reason().empty()) GTEST_SKIP() << desktop_skip_reason();
    ASSERT_TRUE(folder_.ok());
    first_ = folder_.file("first.cue");
    second_ = folder_.file("second.cue");
    // The two images differ in track count and first track, so " Tracks: 3 " or " Tracks: 2 " in
    // the play info tells which one is in.
    ASSERT_TRUE(desktop::make_disc(QString::fromStdString(first_), {"0:20", "0:10", "0:05"}));
    ASSERT_TRUE(desktop::make_disc(QString::fromStdString(second_), {"0:30", "0:30"}));
    ASSERT_EQ(::setenv("MCI_CDAUDIO_DEVICE", first_.c_str(), 1), 0);
    ASSERT_EQ(::setenv("MCI_CDAUDIO_OUTPUT", "none", 1), 0);
    // The driver's reasons reach the window, as the program has them do.
    replaced_sink_ = platform::mci::set_diagnostics_sink(
        [reasons = reasons_](std::string_view, std::string_view reason) {
          // The sink holds its own shared pointer and nothing of the fixture, so the reasons live
          // as long as the sink does.
          reasons->reported(reason);
        });
    // Made once the environment names the first image and the sink is in place, so the window's
    // run starts on that image and its failures are noted.
    window_ = std::make_unique<frmCDPlayer>(form_, player_factory(), errors_);
    form_.on_drop(
        [this](const std::vector<std::string>& paths) { changer_.insert(paths.front()); });
  }
  void TearDown() override {
    // The window goes before the sink is put back, so what the driver reports while it closes does
    // not reach the sink of other tests.
    window_.reset();
    platform::mci::set_diagnostics_sink(std::move(replaced_sink_));
    ::unsetenv("MCI_CDAUDIO_DEVICE");
    ::unsetenv("MCI_CDAUDIO_OUTPUT");
  }

  std::string play_info() { return form_.label(LabelName::lblPlayInfo).caption(); }
  bool any_button_enabled() {
    for (const ButtonName button : toolkit::all_buttons)
      if (form_.button(button).enabled()) return true;
    return false;
  }

  // Drags `path` onto the window and drops it there, as a file manager does.
  void drop(const std::string& path, Carrier carrier) {
    // The events keep only a pointer to this data, so it must outlive both of them.
    QMimeData data;
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName(path.c_str()));
    if (carrier == Carrier::url) {
      data.setUrls({url});
    } else {
      // The text form is the percent-encoded URL with a line end, so a space in the name arrives
      // as %20 and the receiver has to strip the CR and LF.
      data.setText(url.toString(QUrl::FullyEncoded) + "\r\n");
    }
    QWidget& target = form_.label_widget(LabelName::lblPlayInfo);
    const QPointF at(target.width() / 2.0, target.height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&form_.window(), &enter);
    // Qt creates drag and drop events as ignored, so an accepted one was taken by a handler. A
    // failure here leaves only drop(); the run goes on without the drop.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&form_.window(), &dropped);
    EXPECT_TRUE(dropped.isAccepted());
  }

  // Runs the window; `step` acts once the disc is shown, and is asked every few milliseconds
  // whether the run is over. Boxes are noted and closed.
  bool run(const std::function<bool()>& step) {
    // A modal box runs its own event loop, in which this timer still fires; without it an open box
    // would hold up the run. Being local, it stops when run() returns.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      // Noted before the click, since the box may be gone after it.
      boxes_.push_back({box->text().toStdString(), box->detailedText().toStdString(), box->icon()});
      box->button(QMessageBox::Ok)->click();
    });
    closer.start(check_interval_ms);
    return run_form_until(form_, *window_, give_up_ms, step);
  }

  // Declared first and so destroyed last, after the members that use the images in it.
  support::TempFolder folder_{"disc_change_on_desktop"};
  std::string first_;
  std::string second_;
  qt::QtForm form_;
  std::ostringstream errors_;
  std::unique_ptr<frmCDPlayer> window_;
  // Made here, on the window's thread.
  std::shared_ptr<FailureReasons> reasons_ = std::make_shared<FailureReasons>();
  platform::mci::DiagnosticsSink replaced_sink_;
  // Built from form_ and reasons_, so it must stay declared below both.
  DiscChanger changer_{form_, mci::platform_services(), reasons_};
  std::vector<SeenBox> boxes_;
};

TEST_F(DiscChangeOnDesktopTest, EjectTakesTheImageOutAndTheWindowShowsNoDisc) {
  bool ejected = false;
  ASSERT_TRUE(run([&] {
    if (!ejected) {
      if (form_.caption() != "CD Player - stopped") return false;
      ejected = true;
      // Clicked once; later calls only wait for a refresh to show the empty drive.
      form_.push_button(ButtonName::cmdEject).click();
      return false;
    }
    return form_.caption() == "CD Player - not ready";
  }));
  EXPECT_EQ(play_info(), "Please insert an audio cd");
  EXPECT_EQ(form_.label(LabelName::lblTrackInfo).caption(), "");
  EXPECT_FALSE(any_button_enabled());
  EXPECT_TRUE(errors_.str().empty()) << errors_.str();
}

class DroppedImage : public DiscChangeOnDesktopTest,
                     public ::testing::WithParamInterface<std::tuple<Carrier, bool>> {};

TEST_P(DroppedImage, GoesIntoTheRunningWindow) {
  const auto [carrier, eject_first] = GetParam();
  enum { start, ejecting, dropped } stage = start;
  // The structured bindings are copied in by name, as not every compiler lets a lambda capture
  // them directly.
  ASSERT_TRUE(run([&, carrier = carrier, eject_first = eject_first] {
    switch (stage) {
      case start:
        if (form_.caption() != "CD Player - stopped") return false;
        if (eject_first) {
          form_.push_button(ButtonName::cmdEject).click();
          stage = ejecting;
          return false;
        }
        // With no eject to wait for, the drop follows in the same call.
        [[fallthrough]];
      case ejecting:
        // The caption is checked only after an eject: when a disc is dropped over another it still
        // reads "stopped" here, and waiting for "not ready" would never end.
        if (eject_first && form_.caption() != "CD Player - not ready") return false;
        drop(second_, carrier);
        stage = dropped;
        return false;
      case dropped:
        return play_info().starts_with(" Tracks: 2 ") && form_.caption() == "CD Player - stopped";
    }
    return false;
  }));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(form_.button(ButtonName::cmdPlay).enabled());
  EXPECT_TRUE(form_.button(ButtonName::cmdEject).enabled());
  // The first track of second.cue lasts 0:30, that of first.cue 0:20, so this text comes from the
  // new disc.
  EXPECT_EQ(form_.label(LabelName::lblTrackInfo).caption(), " Track Time: 00:30:00");
  EXPECT_TRUE(errors_.str().empty()) << errors_.str();
}

INSTANTIATE_TEST_SUITE_P(Drops, DroppedImage,
                         ::testing::Combine(::testing::Values(Carrier::url, Carrier::text),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           // Gives four distinct names, such as UrlIntoAnEmptyDrive and
                           // TextOverADisc.
                           return std::string(std::get<0>(info.param) == Carrier::url ? "Url"
                                                                                      : "Text") +
                                  (std::get<1>(info.param) ? "IntoAnEmptyDrive" : "OverADisc");
                         });

TEST_F(DiscChangeOnDesktopTest, AnImageWhoseNameHasQuotesSpacesAndAccentsGoesIn) {
  // The sheet of second.cue under another name, beside the data file it names.
  const std::string odd = folder_.file("the \"other\" disc \xC3\xA9.cue");
  {
    std::ifstream sheet(second_);
    // The temporary stream closes at the end of this statement, so the sheet is complete on disk
    // before it is dropped.
    std::ofstream(odd) << sheet.rdbuf();
  }
  bool dropped = false;
  ASSERT_TRUE(run([&] {
    if (!dropped) {
      if (form_.caption() != "CD Player - stopped") return false;
      // Set before the drop, so that a step asked while drop() is still running cannot drop a
      // second time.
      dropped = true;
      drop(odd, Carrier::url);
      return false;
    }
    // A box ends the run too, so a refusal fails at once with its text instead of after the time
    // limit.
    return play_info().starts_with(" Tracks: 2 ") || !boxes_.empty();
  }));
  // The message is evaluated only on failure, when there is a first box to read.
  EXPECT_TRUE(boxes_.empty()) << boxes_.front().text << ": " << boxes_.front().detail;
}

// A file dropped that the device refuses, and MCI's error for it.
struct RefusedDrop {
  std::string name;
  std::string file;
  std::string content;  // written unless empty
  mci::MCIERROR error;
};

std::ostream& operator<<(std::ostream& out, const RefusedDrop& row) { return out << row.file; }

class RefusedDropTest : public DiscChangeOnDesktopTest,
                        public ::testing::WithParamInterface<RefusedDrop> {};

TEST_P(RefusedDropTest, ShowsTheFailureBoxAndKeepsTheDisc) {
  const RefusedDrop& row = GetParam();
  const std::string path = folder_.file(row.file);
  // With empty content no file is made, and the path dropped leads nowhere.
  if (!row.content.empty()) std::ofstream(path) << row.content;
  bool dropped = false;
  QElapsedTimer after_box;
  ASSERT_TRUE(run([&] {
    if (!dropped) {
      if (form_.caption() != "CD Player - stopped") return false;
      dropped = true;
      drop(path, Carrier::url);
      return false;
    }
    // Past the next refresh ticks after the box, which would show another disc.
    if (boxes_.empty()) return false;
    // Started on the first call that finds a box; the run then goes on for more than two refresh
    // intervals.
    if (!after_box.isValid()) after_box.start();
    return after_box.elapsed() > 2 * toolkit::update_interval_ms + 100;
  }));
  ASSERT_EQ(boxes_.size(), 1u);
  // The expected text is looked up from the error number through the same services, so the table
  // holds no wording.
  const std::string description =
      mci::MCIDevice(mci::platform_services()).ErrorDescription(row.error);
  EXPECT_EQ(boxes_[0].text, "Unexpected error: " + description);
  EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
  EXPECT_THAT(boxes_[0].detail, HasSubstr(row.file));
  // The disc in stays.
  EXPECT_EQ(form_.caption(), "CD Player - stopped");
  EXPECT_THAT(play_info(), StartsWith(" Tracks: 3 "));
  EXPECT_TRUE(form_.button(ButtonName::cmdEject).enabled());
}

// The sheet of BrokenSheet names a data file that is never written; it gives the same error as a
// file that is no image, while a missing file has its own.
const std::vector<RefusedDrop> refused_drops = {
    {"NotAnImage", "notes.txt", "nothing to hear\n", 296},
    {"BrokenSheet", "broken.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n", 296},
    {"Missing", "gone.cue", "", 275},
};

INSTANTIATE_TEST_SUITE_P(Files, RefusedDropTest, ::testing::ValuesIn(refused_drops),
                         support::case_name);

}  // namespace
}  // namespace ui::testing
