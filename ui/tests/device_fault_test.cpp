// What the user sees when the drive or the device misbehaves: a disc taken out or changed while
// it plays, a drive that goes away or spins up, unreadable sectors, replies the device would not
// normally give, and an open that fails. Each row also checks that the window comes back once the
// fault is over.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/mci/faults/fault_plan.h"
#include "testing/support/case_name.h"
#include "ui/tests/window_on_drive.h"

namespace ui::testing {
namespace {

using platform::disc::MemoryDiscDescription;
using platform::mci::faults::Fault;
using ::testing::HasSubstr;
using toolkit::ButtonName;
using toolkit::LabelName;
using toolkit::PictureName;
using toolkit::TimerName;
using toolkit::testing::FakeForm;

constexpr char no_disc[] = "Please insert an audio cd";
constexpr char loading[] = "Loading cd...";
constexpr char three_tracks[] = " Tracks: 3      Total Time: 03:00:15:00";

struct Rig : WindowOnDrive {
  // Waits for the driver to notice the drive on its own thread and reach `mode`, then lets the
  // window see it. Ticking while it changes could catch the disc going away between two requests
  // of one refresh, which rightly raises "not ready".
  bool shows(const std::string& mode) {
    if (!eventually([&] { return player().State() == mode; })) {
      return false;
    }
    tick();
    tick();
    // False can mean two things: the driver never reached the mode, or it did and the caption did
    // not follow.
    return form.caption() == "CD Player - " + mode;
  }
  std::string play_info() { return form.label(LabelName::lblPlayInfo).caption(); }
  // The text printed last on the display, or an empty text when nothing has been printed yet.
  std::string line() {
    const auto& printed = form.fake_picture(PictureName::picDisplay).printed();
    return printed.empty() ? "" : printed.back();
  }
  bool any_enabled() {
    for (ButtonName button :
         {ButtonName::cmdPlay, ButtonName::cmdPause, ButtonName::cmdStop, ButtonName::cmdPrev,
          ButtonName::cmdNext, ButtonName::cmdRW, ButtonName::cmdFF, ButtonName::cmdEject}) {
      if (form.button(button).enabled()) return true;
    }
    return false;
  }
  // A failed ASSERT leaves only this function, so the calling inject step still runs on; the
  // failure is recorded all the same.
  void play() {
    ASSERT_TRUE(tick());
    ASSERT_TRUE(form.click(ButtonName::cmdPlay));
    ASSERT_TRUE(shows("playing"));
  }
};

// A row takes one of two paths through the test. With an empty error the window must reach the
// caption's mode without reporting anything; otherwise inject must itself tick the window into
// exactly one message box.
struct DeviceFault {
  std::string name;
  std::function<void(Rig&)> inject;  // on a loaded, stopped window
  std::string caption;               // what the window then shows
  std::string play_info;
  std::string error;  // part of the one error reported; empty: none
  std::function<void(Rig&)> mend;
  std::string mode_after = "stopped";  // once mended
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const DeviceFault& row, std::ostream* out) { *out << row.name; }

const DeviceFault rows[] = {
    {"DiscTakenOutWhilePlaying",
     [](Rig& rig) {
       rig.play();
       // Returns without waiting: the test's own call of shows() waits for the driver to notice.
       rig.drive.disc()->remove_disc();
     },
     "CD Player - not ready", no_disc, "", [](Rig& rig) { rig.drive.disc()->insert_disc(); }},
    {"DiscChangedWhilePlaying",
     [](Rig& rig) {
       rig.play();
       rig.drive.disc()->remove_disc();
       // The empty drive has to be seen before the next disc goes in, otherwise the row would not
       // prove that the window passed through both states.
       ASSERT_TRUE(rig.shows("not ready"));
       // Lengths are in CD frames, 75 to the second: 1500 / 75 = 20 seconds for the last track,
       // which gives the 02:00:20:00 expected below (two tracks, then the last track's length).
       rig.drive.disc()->insert_disc(MemoryDiscDescription{}.audio(750).audio(1500));
     },
     "CD Player - stopped", " Tracks: 2      Total Time: 02:00:20:00", "",
     [](Rig& rig) { rig.drive.disc()->insert_disc(MemoryDiscDescription{}.audio(4500)); }},
    {"DriveGoneWhilePlaying",
     [](Rig& rig) {
       rig.play();
       rig.drive.disc()->vanish();
     },
     "CD Player - not ready", no_disc, "", [](Rig& rig) { rig.drive.disc()->come_back(); }},
    // The disc is in: the window waits with it and asks for none.
    {"DiscSpinningUp", [](Rig& rig) { rig.drive.disc()->hold_not_ready(); },
     "CD Player - not ready", loading, "", [](Rig& rig) { rig.drive.disc()->release_not_ready(); }},
    {"UnreadableSectorsWhilePlaying",
     [](Rig& rig) {
       rig.drive.disc()->make_unreadable(150, 750);
       rig.play();
       rig.drive.clock()->advance(std::chrono::seconds{12});
       ASSERT_TRUE(eventually([&] {
         rig.tick();
         return rig.line() == "[01] 00:12:00  ";
       }));
     },
     "CD Player - playing", three_tracks, "",
     [](Rig& rig) { rig.drive.disc()->clear_unreadable(); }, "playing"},
    {"AModeTheWindowDoesNotKnow",
     [](Rig& rig) {
       rig.drive.faults()->add(Fault::answer("status item=mode", "seeking"));
       ASSERT_TRUE(rig.tick());
       ASSERT_TRUE(rig.tick());
       EXPECT_FALSE(rig.form.button(ButtonName::cmdPause).enabled());
       EXPECT_TRUE(rig.form.button(ButtonName::cmdPlay).enabled());
     },
     "CD Player - seeking", three_tracks, "", [](Rig& rig) { rig.drive.faults()->clear(); }},
    {"APositionThatIsNoTrackTime",
     [](Rig& rig) {
       rig.drive.faults()->add(Fault::answer("status item=position", "75"));
       ASSERT_TRUE(rig.tick());
       ASSERT_TRUE(rig.tick());
       // Not tmsf-shaped: the track comes from the device, the time is printed as it came.
       EXPECT_EQ(rig.line(), "[01] 75  ");
     },
     "CD Player - stopped", three_tracks, "", [](Rig& rig) { rig.drive.faults()->clear(); }},
    {"ATrackTimeWithLettersForTheTrack",
     [](Rig& rig) {
       rig.drive.faults()->add(Fault::answer("status item=position", "ab:00:00:00"));
       ASSERT_TRUE(rig.tick());
     },
     "CD Player - stopped", three_tracks, "Error 13",
     [](Rig& rig) { rig.drive.faults()->clear(); }},
    {"ATrackCountThatIsNoNumber",
     [](Rig& rig) {
       rig.drive.faults()->add(Fault::answer("status item=number_of_tracks", "lots"));
       ASSERT_TRUE(rig.tick());
     },
     "CD Player - stopped", three_tracks, "Error 13",
     [](Rig& rig) { rig.drive.faults()->clear(); }},
    {"ATrackCountTooLarge",
     [](Rig& rig) {
       rig.drive.faults()->add(Fault::answer("status item=number_of_tracks", "99999999999"));
       ASSERT_TRUE(rig.tick());
     },
     "CD Player - stopped", three_tracks, "Error 6", [](Rig& rig) { rig.drive.faults()->clear(); }},
    {"APresenceThatIsNeitherTrueNorFalse",
     [](Rig& rig) {
       rig.drive.faults()->add(Fault::answer("status item=media_present", "maybe"));
       ASSERT_TRUE(rig.tick());
     },
     "CD Player - stopped", three_tracks, "Error 13",
     [](Rig& rig) { rig.drive.faults()->clear(); }},
    {"EveryStatusRequestFailing",
     [](Rig& rig) {
       rig.drive.faults()->add(Fault::refuse("status", 263));
       for (int i = 0; i < 10; ++i) ASSERT_TRUE(rig.tick());
     },
     "CD Player - stopped", three_tracks, "Error 10263",
     [](Rig& rig) { rig.drive.faults()->clear(); }},
};

class DeviceFaults : public ::testing::TestWithParam<DeviceFault> {};

TEST_P(DeviceFaults, TheWindowShowsItAndComesBack) {
  const DeviceFault& row = GetParam();
  Rig rig;
  rig.form.run();
  ASSERT_EQ(rig.form.caption(), "CD Player - stopped");

  row.inject(rig);
  if (!row.error.empty()) {
    ASSERT_EQ(rig.form.message_boxes().size(), 1u) << rig.errors.str();
    EXPECT_THAT(rig.form.message_boxes()[0].text, HasSubstr(row.error));
  } else {
    ASSERT_TRUE(rig.shows(row.caption.substr(std::string("CD Player - ").size())))
        << rig.form.caption();
    EXPECT_EQ(rig.errors.str(), "");
  }
  EXPECT_EQ(rig.form.caption(), row.caption);
  EXPECT_EQ(rig.play_info(), row.play_info);
  // Without a disc to read, no button has anything to do.
  EXPECT_EQ(rig.any_enabled(), row.play_info != no_disc && row.play_info != loading);

  row.mend(rig);
  const std::string reported = rig.errors.str();
  ASSERT_TRUE(eventually([&] {
    rig.tick();
    rig.tick();
    return rig.form.caption() == "CD Player - stopped" ||
           rig.form.caption() == "CD Player - playing";
  })) << rig.form.caption();
  EXPECT_EQ(rig.errors.str(), reported);
  EXPECT_TRUE(rig.any_enabled());
  EXPECT_NE(rig.play_info(), no_disc);
  EXPECT_LE(rig.form.message_boxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Drive, DeviceFaults, ::testing::ValuesIn(rows), support::case_name);

// An open that fails through the runtime: the box the load handler shows, then the window closes.
struct OpenFault {
  std::string name;
  platform::mci::MCIERROR error;
  // Compared as a whole, unlike the error part of a DeviceFault.
  std::string box;
};

void PrintTo(const OpenFault& row, std::ostream* out) { *out << row.name; }

class OpenFaults : public ::testing::TestWithParam<OpenFault> {};

TEST_P(OpenFaults, TheLoadHandlerSaysSoAndTheWindowCloses) {
  MemoryDrive drive = window_drive();
  // Must come before form.run(), because loading the window is what opens the device.
  drive.faults()->add(Fault::refuse("open", GetParam().error));
  FakeForm form;
  std::ostringstream errors;
  frmCDPlayer window(form, player_factory(), errors);
  form.run();
  ASSERT_EQ(form.message_boxes().size(), 1u);
  EXPECT_EQ(form.message_boxes()[0].text, GetParam().box);
  EXPECT_TRUE(form.unloaded());
  EXPECT_EQ(window.state().Player, nullptr);
  // The load handler deals with the failure in its own box, so nothing reaches the error stream.
  EXPECT_EQ(errors.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Open, OpenFaults,
    ::testing::Values(OpenFault{"HeldByAnotherProgram", 291,
                                "The CD-Audio drive is already being used by an other program!"},
                      OpenFault{"NoDrive", 306,
                                "Unexpected error: No CD drive was found. Connect a CD drive, "
                                "or open a disc image from the command line: cdplayer disc.cue"}),
    support::case_name);

}  // namespace
}  // namespace ui::testing
