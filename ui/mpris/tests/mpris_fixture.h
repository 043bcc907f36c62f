#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cdaudio/position_value.h"
#include "ui/display_text.h"
#include "ui/mpris/window_on_bus.h"
#include "ui/testing/window_fixture.h"

namespace ui::mpris::testing {

using ui::testing::ButtonName;
using ui::testing::TimerName;

// The window test fixture with the media player model on it. The model records the changes it
// reports.
class WindowOnBusTest : public ui::testing::WindowTest {
 protected:
  WindowOnBusTest() {
    model.on_changed([this](const std::vector<Property>& changed) { changes.push_back(changed); });
  }

  // WindowTest's load, with the model asking the type of the first track ("audio" or "other").
  void load_stopped(const std::string& position = "01:00:00:00",
                    const std::string& track_length = "01:00:00",
                    const std::string& track_type = "audio") {
    replies({"", ""});  // open, set time format
    replies({"stopped", "true"});
    facts("3", "01:00:00:00", "00:15:00");
    replies({position, track_length, track_type});
    form.run();
    take();
  }

  // Scripts what the next refresh asks for a disc of three tracks (see WindowTest) standing at
  // the tmsf `position` in `mode`: the disc facts when the window has none loaded, and the track
  // length when the shown track changes; then what the model asks, the type of a track it has
  // not shown before. The door open ("open") asks for nothing more.
  void script_refresh(const std::string& mode, const std::string& position = "",
                      const std::string& track_length = "",
                      const std::string& track_type = "audio") {
    replies({mode});
    if (mode == "open") return;
    replies({"true"});
    if (!window->state().DiscInfoLoaded) facts("3", "01:00:00:00", "00:15:00");
    replies({position});
    const frmCDPlayer::RefreshMemory& memory = window->refresh_memory();
    const bool moved = !(cdaudio::PositionValue(position) == memory.LastPosition);
    const std::int32_t track = moved ? track_of_tmsf(position) : memory.LastTrack;
    if (moved && track != memory.LastTrack) replies({track_length});
    const std::optional<TrackMetadata>& shown = model.properties().metadata;
    if (!shown || shown->track_number != track) replies({track_type});
  }

  // One tick of the refresh timer, scripted as above.
  void refresh(const std::string& mode, const std::string& position = "",
               const std::string& track_length = "", const std::string& track_type = "audio") {
    script_refresh(mode, position, track_length, track_type);
    form.tick(TimerName::tmrUpdate);
  }

  WindowOnBus model{form, *window};
  std::vector<std::vector<Property>> changes;
};

// Table rows print as their names in failure output, through the window tests' printer: in the
// unnamed namespace so that lookup finds it for the rows of the test files.
namespace {
using ui::testing::PrintTo;
}  // namespace

}  // namespace ui::mpris::testing
