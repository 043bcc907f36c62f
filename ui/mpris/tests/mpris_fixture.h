#pragma once

#include <chrono>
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
  // What a refresh asks that finds the disc as the run before it did.
  static inline const std::vector<std::string> steady_refresh = {
      "status <ID> mode", "status <ID> media present", "status <ID> position"};

  WindowOnBusTest() {
    model.on_changed([this](const std::vector<Property>& changed) { changes.push_back(changed); });
    model.on_seeked([this](std::int64_t position_us) { seeked.push_back(position_us); });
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
    seen_ = {"stopped", position, track_length};
  }

  // Scripts what the next refresh asks for a disc of three tracks (see WindowTest) standing at
  // the tmsf `position` in `mode`: the disc facts when the window has none loaded, and the track
  // length when the shown track changes; then what the model asks, the type of a track it has
  // not shown before. The door open ("open") asks for nothing more.
  void script_refresh(const std::string& mode, const std::string& position = "",
                      const std::string& track_length = "",
                      const std::string& track_type = "audio") {
    seen_ = {mode, position, track_length};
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

  // Scripts the refresh with which each method of the model begins, finding the disc as the last
  // scripted refresh left it.
  void script_fresh_read() { script_refresh(seen_.mode, seen_.position, seen_.track_length); }

  // Two ticks in `mode` at `position`: the window has the disc's facts and the line since the
  // change of mode, and a further refresh of the same disc sends only steady_refresh.
  void steady(const std::string& mode, const std::string& position, const std::string& track_length,
              const std::string& track_type = "audio") {
    refresh(mode, position, track_length, track_type);
    refresh(mode, position, track_length, track_type);
  }

  // The model's clock, moved by the test.
  std::chrono::steady_clock::time_point now{};

  // One tick of the refresh timer, scripted as above.
  void refresh(const std::string& mode, const std::string& position = "",
               const std::string& track_length = "", const std::string& track_type = "audio") {
    script_refresh(mode, position, track_length, track_type);
    form.tick(TimerName::tmrUpdate);
  }

  WindowOnBus model{form, *window, [this] { return now; }};
  std::vector<std::vector<Property>> changes;
  std::vector<std::int64_t> seeked;

 private:
  struct Seen {
    std::string mode;
    std::string position;
    std::string track_length;
  };
  Seen seen_;
};

// Table rows print as their names in failure output, through the window tests' printer: in the
// unnamed namespace so that lookup finds it for the rows of the test files.
namespace {
using ui::testing::PrintTo;
}  // namespace

}  // namespace ui::mpris::testing
