// The device model on the real runtime and cdaudio driver, over an in-memory disc: what one
// call costs the window's thread.
#include <benchmark/benchmark.h>

#include <memory>

#include "cdaudio/mci_cd_player.h"
#include "platform/audio/audio_sink.h"
#include "platform/audio/clock.h"
#include "platform/disc/forwarding_source.h"
#include "platform/disc/memory_disc.h"
#include "platform/mci/cdaudio/cdaudio_driver.h"
#include "platform/mci/runtime_testing.h"

namespace {

class MemoryDrive {
 public:
  MemoryDrive() {
    auto disc = platform::disc::MemoryDisc::create(
        platform::disc::MemoryDiscDescription{}.audio(20 * 75).audio(30 * 75).audio(25 * 75));
    platform::mci::cdaudio::Backends backends;
    backends.clock = clock_;
    backends.open_source = [disc](const std::string&, platform::mci::MCIERROR&) {
      return platform::disc::forward_to(disc);
    };
    backends.open_sink = [clock = clock_] { return platform::audio::make_clock_sink(clock); };
    platform::mci::install_driver("cdaudio", platform::mci::cdaudio::make_driver(backends));
    player_ = cdaudio::MciCDPlayer::Create();
    player_->TimeFormat(cdaudio::TimeFormatCode::tmsf);
  }
  ~MemoryDrive() {
    player_.reset();
    platform::mci::install_driver("cdaudio", nullptr);
  }

  cdaudio::MciCDPlayer& player() { return *player_; }

 private:
  std::shared_ptr<platform::audio::TestClock> clock_ =
      std::make_shared<platform::audio::TestClock>();
  std::shared_ptr<cdaudio::MciCDPlayer> player_;
};

void PositionRead(benchmark::State& state) {
  MemoryDrive drive;
  drive.player().PlayCD();
  for (auto _ : state) benchmark::DoNotOptimize(drive.player().Position());
}
BENCHMARK(PositionRead);

// StopCD is five commands: stop, current track, position track N, mode, seek.
void StopCD(benchmark::State& state) {
  MemoryDrive drive;
  drive.player().Track(2);
  for (auto _ : state) drive.player().StopCD();
}
BENCHMARK(StopCD);

void PlayThenStopCD(benchmark::State& state) {
  MemoryDrive drive;
  drive.player().Track(2);
  for (auto _ : state) {
    drive.player().PlayCD();
    drive.player().StopCD();
  }
}
BENCHMARK(PlayThenStopCD);

}  // namespace
