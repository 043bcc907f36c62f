// A day in the life of the window: 24 hours of the test clock on the real runtime and driver over
// an in-memory disc, with the user playing, pausing, skipping, seeking, ejecting and minimising on
// a fixed schedule. Memory, file descriptors, threads and open devices must not grow.

#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ui/tests/window_on_drive.h"

extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace ui::testing {
namespace {

using toolkit::ButtonName;
using toolkit::TimerName;
using toolkit::testing::FakeForm;

constexpr int64_t day_ms = 24LL * 60 * 60 * 1000;
constexpr int64_t action_every_ms = 37 * 1000;

std::size_t heap_in_use() {
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::size_t entries(const char* folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

struct Resources {
  std::size_t heap = 0;
  std::size_t descriptors = 0;
  std::size_t threads = 0;
  std::string open_devices;
};

Resources resources() {
  return {heap_in_use(), entries("/proc/self/fd"), entries("/proc/self/task"),
          send_command("sysinfo cdaudio quantity open")};
}

class Soak : public ::testing::Test, protected WindowOnDrive {
 protected:
  // Moves both clocks on together, the form's timers and the drive's sound, in steps of one
  // timer's interval.
  void advance(int64_t ms, int64_t step_ms = 500) {
    for (int64_t done = 0; done < ms; done += step_ms) {
      drive.clock()->advance(std::chrono::milliseconds{step_ms});
      form.advance_ms(step_ms);
    }
  }
  void click(ButtonName button) {
    if (form.click(button)) ++actions;
  }
  void hold(ButtonName button, int64_t ms) {
    if (!form.mouse_down(button)) return;
    ++actions;
    advance(ms, 100);
    form.mouse_up(button);
  }

  // The user's day, one of these every 37 s in turn; the disc (1:45 long) also plays to its end
  // now and then, which stops it.
  std::vector<std::function<void()>> schedule() {
    return {
        [this] { click(ButtonName::cmdPlay); },
        [this] { click(ButtonName::cmdPause); },
        [this] { click(ButtonName::cmdPause); },
        [this] { click(ButtonName::cmdNext); },
        [this] { hold(ButtonName::cmdFF, 1200); },
        [this] { click(ButtonName::cmdPrev); },
        [this] { hold(ButtonName::cmdRW, 700); },
        [this] { form.set_minimized(true); },
        [this] { form.set_minimized(false); },
        [this] { click(ButtonName::cmdStop); },
        [this] { click(ButtonName::cmdPlay); },
        [this] { click(ButtonName::cmdEject); },
        [this] {
          // The tray is closed by hand; the driver finds the disc again.
          player().DoorOpen(false);
          ++actions;
        },
    };
  }

  int64_t actions = 0;
};

TEST_F(Soak, ADayOfUseLeavesNothingBehind) {
  // All audio: a step into a data track while playing is refused by the device, rightly, and
  // would fill the error stream.
  drive.disc()->insert_disc(
      platform::disc::MemoryDiscDescription{}.audio(4500).audio(2250).audio(1125));
  form.run();
  ASSERT_EQ(form.caption(), "CD Player - stopped");
  const std::vector<std::function<void()>> day = schedule();

  Resources after_first_hour;
  std::size_t next = 0;
  int64_t modes_seen = 0;
  std::string last_caption = form.caption();
  const auto started = std::chrono::steady_clock::now();
  for (int64_t now = 0; now < day_ms; now += action_every_ms) {
    day[next++ % day.size()]();
    advance(action_every_ms);
    if (form.caption() != last_caption) ++modes_seen;
    last_caption = form.caption();
    // The fake form keeps every write; the window does not.
    form.clear_log();
    if (now < 3600 * 1000 && now + action_every_ms >= 3600 * 1000) {
      after_first_hour = resources();
    }
  }
  const Resources at_end = resources();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  EXPECT_EQ(errors.str(), "");
  EXPECT_TRUE(form.message_boxes().empty());
  EXPECT_GT(actions, 1500);
  EXPECT_GT(modes_seen, 500);
  EXPECT_EQ(at_end.descriptors, after_first_hour.descriptors);
  EXPECT_EQ(at_end.threads, after_first_hour.threads);
  EXPECT_EQ(at_end.open_devices, after_first_hour.open_devices);
  // Heap use may wobble with the allocator's bookkeeping, but a leak of even a few bytes a
  // refresh would be hundreds of kilobytes over 23 hours.
  const auto growth =
      static_cast<int64_t>(at_end.heap) - static_cast<int64_t>(after_first_hour.heap);
  EXPECT_LT(growth, 64 * 1024);

  std::cout << "soak: 24 h simulated in " << seconds << " s; " << day_ms / 500 << " refreshes, "
            << actions << " user actions, " << modes_seen << " changes of mode; heap "
            << after_first_hour.heap << " -> " << at_end.heap << " bytes, descriptors "
            << after_first_hour.descriptors << " -> " << at_end.descriptors << ", threads "
            << after_first_hour.threads << " -> " << at_end.threads << ", open devices "
            << after_first_hour.open_devices << " -> " << at_end.open_devices << "\n";
}

}  // namespace
}  // namespace ui::testing
