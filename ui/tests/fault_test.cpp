// The window on the real runtime and driver while commands fail: for each scenario, every device
// command of the event in turn is refused, and the event must stop right there, leaving exactly
// what it had written before, with one error box; once the fault is gone the window carries on.
// A refused play is told in the box of a failed start, any other refusal as an untrapped error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cdaudio/codes.h"
#include "platform/mci/faults/fault_plan.h"
#include "testing/support/case_name.h"
#include "ui/tests/window_on_drive.h"

namespace ui::testing {
namespace {

using platform::mci::faults::Fault;
using ::testing::HasSubstr;
using toolkit::ButtonName;
using toolkit::TimerName;
using toolkit::testing::FakeForm;

constexpr char device_entry[] = "device: ";

// The window loaded on the memory drive. Once watched, every command that reaches the driver is
// logged among the form's own writes.
struct Rig : WindowOnDrive {
  Rig() { form.run(); }
  ~Rig() {
    window.reset();
    drive.faults()->on_command(nullptr);
  }

  void watch() {
    form.clear_log();
    drive.faults()->on_command(
        [this](const std::string& command) { form.record(device_entry + command); });
  }
};

struct Scenario {
  std::string name;
  std::function<void(Rig&)> prepare;               // brings the window to where the event happens
  std::function<void(Rig&)> event;                 // what the user or the clock does
  std::function<void(Rig&)> finish = [](Rig&) {};  // what the user does next, fault or not
  // The command that begins the event's play request, which ends with the play; empty when the
  // request is the play alone.
  std::string play_request_begins = {};
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

void press(Rig& rig, ButtonName button) { ASSERT_TRUE(rig.form.mouse_down(button)); }
// A button disabled at a limit while held gets no release.
void release(Rig& rig, ButtonName button) { rig.form.mouse_up(button); }

// The first tick after load reads the disc facts; later ticks only mode, presence and position.
void loaded(Rig& rig) { ASSERT_TRUE(rig.tick()); }
void playing(Rig& rig) {
  loaded(rig);
  ASSERT_TRUE(rig.form.click(ButtonName::cmdPlay));
  ASSERT_TRUE(rig.tick());
}
void on_track_two(Rig& rig) {
  loaded(rig);
  ASSERT_TRUE(rig.form.click(ButtonName::cmdNext));
  rig.drive.clock()->advance(std::chrono::seconds{10});
}
void click(Rig& rig, ButtonName button) { ASSERT_TRUE(rig.form.click(button)); }

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all{
      {"RefreshThatLoadsTheDiscFacts", [](Rig&) {}, [](Rig& rig) { ASSERT_TRUE(rig.tick()); }},
      {"RefreshThatSeesPlayBegin",
       [](Rig& rig) {
         loaded(rig);
         ASSERT_TRUE(rig.form.click(ButtonName::cmdPlay));
       },
       [](Rig& rig) { ASSERT_TRUE(rig.tick()); }},
      {"RefreshWhilePlaying",
       [](Rig& rig) {
         playing(rig);
         ASSERT_TRUE(rig.tick());
         rig.drive.clock()->advance(std::chrono::seconds{2});
         ASSERT_TRUE(eventually([&] { return rig.player().Position() >= "01:00:02:00"; }));
       },
       [](Rig& rig) { ASSERT_TRUE(rig.tick()); }},
      {"RefreshOfAPositionThatIsNoTrackTime",
       [](Rig& rig) {
         loaded(rig);
         rig.drive.faults()->add(Fault::answer("status item=position", "75"));
       },
       [](Rig& rig) { ASSERT_TRUE(rig.tick()); }},
      {"FastForwardStep",
       [](Rig& rig) {
         on_track_two(rig);
         ASSERT_TRUE(rig.tick());
       },
       [](Rig& rig) { press(rig, ButtonName::cmdFF); },
       [](Rig& rig) { release(rig, ButtonName::cmdFF); }},
      {"RewindStepThatReachesTheStart",
       [](Rig& rig) {
         loaded(rig);
         rig.player().Position(cdaudio::PositionValue("01:00:02:00"));
         ASSERT_TRUE(rig.tick());
       },
       [](Rig& rig) { press(rig, ButtonName::cmdRW); },
       [](Rig& rig) { release(rig, ButtonName::cmdRW); }},
      {"FastForwardStepThatReachesTheEnd",
       [](Rig& rig) {
         loaded(rig);
         rig.player().TimeFormat(cdaudio::TimeFormatCode::milliseconds);
         rig.player().Position(cdaudio::PositionValue(rig.player().Length().number() - 1000));
         rig.player().TimeFormat(cdaudio::TimeFormatCode::tmsf);
         ASSERT_TRUE(rig.tick());
       },
       [](Rig& rig) { press(rig, ButtonName::cmdFF); },
       [](Rig& rig) { release(rig, ButtonName::cmdFF); }},
      {"Play", loaded, [](Rig& rig) { click(rig, ButtonName::cmdPlay); }},
      {"Pause", playing, [](Rig& rig) { click(rig, ButtonName::cmdPause); }},
      {"PauseThatPlaysOn",
       [](Rig& rig) {
         playing(rig);
         ASSERT_TRUE(rig.form.click(ButtonName::cmdPause));
         ASSERT_TRUE(rig.tick());
       },
       [](Rig& rig) { click(rig, ButtonName::cmdPause); }},
      {"Stop", playing, [](Rig& rig) { click(rig, ButtonName::cmdStop); }},
      {"Eject", loaded, [](Rig& rig) { click(rig, ButtonName::cmdEject); }},
      {"Previous",
       [](Rig& rig) {
         on_track_two(rig);
         ASSERT_TRUE(rig.tick());
       },
       [](Rig& rig) { click(rig, ButtonName::cmdPrev); }},
      {"Next", loaded, [](Rig& rig) { click(rig, ButtonName::cmdNext); }},
      // The move to the track is the request that plays on.
      {"NextWhilePlaying", playing, [](Rig& rig) { click(rig, ButtonName::cmdNext); }, [](Rig&) {},
       "status item=position track="},
  };
  return all;
}

std::vector<std::string> device_commands(const std::vector<std::string>& log) {
  std::vector<std::string> commands;
  for (const std::string& entry : log) {
    if (entry.rfind(device_entry, 0) == 0)
      commands.push_back(entry.substr(sizeof device_entry - 1));
  }
  return commands;
}

bool starts_with(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

// Whether the n-th command belongs to the event's play request, which a refusal turns into a
// failed play.
bool in_play_request(const Scenario& scenario, const std::vector<std::string>& commands,
                     std::size_t n) {
  const auto play = std::find_if(commands.begin(), commands.end(), [](const std::string& command) {
    return starts_with(command, "play");
  });
  if (play == commands.end()) return false;
  auto begins = play;
  if (!scenario.play_request_begins.empty()) {
    begins = std::find_if(commands.begin(), play, [&](const std::string& command) {
      return starts_with(command, scenario.play_request_begins);
    });
  }
  return n >= std::size_t(begins - commands.begin()) && n <= std::size_t(play - commands.begin());
}

// Where in the log the n-th device command stands.
std::size_t index_of_command(const std::vector<std::string>& log, std::size_t n) {
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].rfind(device_entry, 0) == 0 && n-- == 0) return i;
  }
  return log.size();
}

// How many of the first `upto` + 1 commands the fault on command `upto` matches: the fault hits
// from that call on, as a fault plan counts.
int matching_call(const std::vector<std::string>& commands, std::size_t upto) {
  int calls = 0;
  for (std::size_t i = 0; i <= upto; ++i) calls += commands[i].rfind(commands[upto], 0) == 0;
  return calls;
}

class EveryCommandFails : public ::testing::TestWithParam<Scenario> {};

TEST_P(EveryCommandFails, TheEventStopsThereWithOneBoxAndTheWindowRecovers) {
  const Scenario& scenario = GetParam();
  std::vector<std::string> clean_log;
  {
    Rig rig;
    scenario.prepare(rig);
    rig.watch();
    scenario.event(rig);
    clean_log = rig.form.log();
    ASSERT_EQ(rig.errors.str(), "");
  }
  const std::vector<std::string> commands = device_commands(clean_log);
  ASSERT_FALSE(commands.empty());
  const auto to_milliseconds =
      std::find(commands.begin(), commands.end(), "set format=milliseconds");
  const auto back_to_tmsf = std::find(commands.begin(), commands.end(), "set format=tmsf");

  for (std::size_t n = 0; n < commands.size(); ++n) {
    SCOPED_TRACE("refused: " + commands[n] + " (command " + std::to_string(n + 1) + ")");
    Rig rig;
    scenario.prepare(rig);
    rig.drive.faults()->add(Fault::refuse(commands[n], 263).from(matching_call(commands, n)));
    rig.watch();
    scenario.event(rig);

    // Everything up to the refused command happened as without the fault, then nothing but the
    // report of the error.
    std::vector<std::string> expected(clean_log.begin(),
                                      clean_log.begin() + index_of_command(clean_log, n) + 1);
    const std::string report = in_play_request(scenario, commands, n)
                                   ? "message_box 65552 CD Player: Unexpected error: "
                                   : "Error 10263";
    std::vector<std::string> log = rig.form.log();
    ASSERT_EQ(log.size(), expected.size() + 1) << ::testing::PrintToString(log);
    EXPECT_THAT(log.back(), HasSubstr(report));
    log.pop_back();
    EXPECT_EQ(log, expected);

    // The fault goes on: later ticks add no box.
    for (int i = 0; i < 3; ++i) rig.tick();
    EXPECT_EQ(rig.form.message_boxes().size(), 1u);

    // A step refused after the switch to milliseconds leaves the device there.
    rig.drive.faults()->clear();
    const bool left_in_milliseconds = to_milliseconds != commands.end() &&
                                      n > std::size_t(to_milliseconds - commands.begin()) &&
                                      n <= std::size_t(back_to_tmsf - commands.begin());
    EXPECT_EQ(rig.player().TimeFormat(), left_in_milliseconds
                                             ? cdaudio::TimeFormatCode::milliseconds
                                             : cdaudio::TimeFormatCode::tmsf);

    // Without the fault the window works again: the refresh runs through and shows the mode.
    const std::string reported = rig.errors.str();
    scenario.finish(rig);
    ASSERT_TRUE(rig.tick());
    ASSERT_TRUE(rig.tick());
    EXPECT_EQ(rig.errors.str(), reported);
    EXPECT_EQ(rig.form.caption(), "CD Player - " + rig.player().State());
  }
}

INSTANTIATE_TEST_SUITE_P(Events, EveryCommandFails, ::testing::ValuesIn(scenarios()),
                         support::case_name);

}  // namespace
}  // namespace ui::testing
