// One run of the window's status refresh on the real runtime and cdaudio driver over an
// in-memory disc, with the recording toolkit: the cost the refresh timer adds twice a second.
#include <benchmark/benchmark.h>

#include "bench/bench_disc.h"
#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "platform/mci/testing/memory_drive.h"
#include "ui/frm_cd_player.h"
#include "ui/toolkit/testing/fake_form.h"

namespace {

// A stopped disc: mode, presence and position, nothing drawn.
void RefreshStatusUnchanged(benchmark::State& state) {
  platform::mci::testing::MemoryDrive drive{bench::three_audio_tracks()};
  ui::toolkit::testing::FakeForm form;
  ui::frmCDPlayer window(form,
                         [] { return cdaudio::MciCDPlayer::Create(mci::platform_services()); });
  form.run();
  form.tick(ui::toolkit::TimerName::tmrUpdate);
  for (auto _ : state) form.tick(ui::toolkit::TimerName::tmrUpdate);
}
BENCHMARK(RefreshStatusUnchanged);

}  // namespace
