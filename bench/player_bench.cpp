// The device model on the real runtime and cdaudio driver, over an in-memory disc: what one
// call costs the window's thread.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_disc.h"
#include "cdaudio/mci_cd_player.h"
#include "platform/mci/testing/memory_drive.h"

namespace {

// The player on the memory drive, in tmsf as the window uses it.
struct LoadedPlayer {
  platform::mci::testing::MemoryDrive drive{bench::three_audio_tracks()};
  std::shared_ptr<cdaudio::MciCDPlayer> player = [] {
    auto player = cdaudio::MciCDPlayer::Create();
    player->TimeFormat(cdaudio::TimeFormatCode::tmsf);
    return player;
  }();
};

void PositionRead(benchmark::State& state) {
  LoadedPlayer loaded;
  loaded.player->PlayCD();
  for (auto _ : state) benchmark::DoNotOptimize(loaded.player->Position());
}
BENCHMARK(PositionRead);

// StopCD is five commands: stop, current track, position track N, mode, seek.
void StopCD(benchmark::State& state) {
  LoadedPlayer loaded;
  loaded.player->Track(2);
  for (auto _ : state) loaded.player->StopCD();
}
BENCHMARK(StopCD);

void PlayThenStopCD(benchmark::State& state) {
  LoadedPlayer loaded;
  loaded.player->Track(2);
  for (auto _ : state) {
    loaded.player->PlayCD();
    loaded.player->StopCD();
  }
}
BENCHMARK(PlayThenStopCD);

}  // namespace
