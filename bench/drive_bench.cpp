// The runtime on a slow CD drive (the virtual one at /dev/sr0, under umockdev's preload): what a
// command costs the caller while the drive spins up or answers late. Targets: "status cdaudio
// mode", "media present" and "ready" each under 1 ms while spinning up, open and close under
// 20 ms on a drive that answers slowly.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/disc/writer/cue_bin_writer.h"
#include "platform/mci/mci.h"
#include "testing/virtual_drive/preload.h"
#include "testing/virtual_drive/virtual_drive.h"

namespace {

using std::chrono::milliseconds;

// A drive holding a two-track disc, with the runtime pointed at it.
class SlowDrive {
 public:
  explicit SlowDrive(virtual_drive::DriveOptions options) {
    folder_ = std::filesystem::temp_directory_path() / ("drive-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    platform::disc::ImageDescription image;
    image.tracks = {{750, platform::disc::TrackKind::audio},
                    {750, platform::disc::TrackKind::audio}};
    const std::string cue = (folder_ / "disc.cue").string();
    std::string error;
    if (!platform::disc::write_cue_bin(cue, image, error)) return;
    options.disc = cue;
    drive_ = virtual_drive::VirtualDrive::create(options, error);
    setenv("MCI_CDAUDIO_DEVICE", virtual_drive::device_path, 1);
    setenv("MCI_CDAUDIO_OUTPUT", "none", 1);
  }
  ~SlowDrive() {
    platform::mci::mciSendStringA("close all", nullptr, 0, 0);
    drive_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // Why the benchmark cannot run, empty when it can.
  std::string problem() const {
    if (!virtual_drive::preloaded()) return virtual_drive::not_preloaded_reason();
    return drive_ ? "" : "the virtual drive did not start";
  }
  virtual_drive::VirtualDrive& drive() { return *drive_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<virtual_drive::VirtualDrive> drive_;
};

std::string send(const char* command) {
  char reply[128] = "";
  const auto error = platform::mci::mciSendStringA(command, reply, sizeof reply, 0);
  return error == 0 ? reply : "error " + std::to_string(error);
}

// What the window polls, asked over and over of a drive that spins up for an hour: none of it
// waits for the disc. `expected` is what it must answer.
void StatusWhileSpinningUp(benchmark::State& state, const char* command, const char* expected) {
  virtual_drive::DriveOptions spinning;
  spinning.spin_up = milliseconds{3600 * 1000};
  SlowDrive slow(spinning);
  if (const std::string problem = slow.problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  if (const std::string opened = send("open cdaudio alias cd shareable");
      opened.rfind("error", 0) == 0) {
    state.SkipWithError(("open: " + opened).c_str());
    return;
  }
  std::string reply;
  for (auto _ : state) {
    reply = send(command);
    benchmark::DoNotOptimize(reply);
  }
  if (reply != expected) state.SkipWithError((std::string(command) + ": " + reply).c_str());
}

void StatusModeWhileSpinningUp(benchmark::State& state) {
  StatusWhileSpinningUp(state, "status cd mode", "not ready");
}
BENCHMARK(StatusModeWhileSpinningUp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(StatusWhileSpinningUp, MediaPresent, "status cd media present", "true")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(StatusWhileSpinningUp, Ready, "status cd ready", "false")
    ->Unit(benchmark::kMicrosecond);

enum class Timed { open, close };

// Every answer of the drive comes two seconds late; the open and the close that a window makes,
// each timed on its own.
void OpenOrCloseOnASlowDrive(benchmark::State& state, Timed timed) {
  SlowDrive slow({});
  if (const std::string problem = slow.problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  slow.drive().set_answer_delay(milliseconds{2000});
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    const std::string opened = send("open cdaudio alias cd shareable");
    const auto opened_at = std::chrono::steady_clock::now();
    if (opened.rfind("error", 0) == 0) {
      state.SkipWithError(("open: " + opened).c_str());
      break;
    }
    send("close cd");
    const auto closed_at = std::chrono::steady_clock::now();
    const auto took = timed == Timed::open ? opened_at - began : closed_at - opened_at;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  slow.drive().set_answer_delay(milliseconds{0});
}
BENCHMARK_CAPTURE(OpenOrCloseOnASlowDrive, Open, Timed::open)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(OpenOrCloseOnASlowDrive, Close, Timed::close)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace
