// One run of the window's status refresh on the real runtime and cdaudio driver over an
// in-memory disc, with the recording toolkit: the cost the refresh timer adds twice a second.
#include <benchmark/benchmark.h>

#include <memory>

#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "platform/audio/audio_sink.h"
#include "platform/audio/clock.h"
#include "platform/disc/forwarding_source.h"
#include "platform/disc/memory_disc.h"
#include "platform/mci/cdaudio/cdaudio_driver.h"
#include "platform/mci/runtime_testing.h"
#include "ui/frm_cd_player.h"
#include "ui/toolkit/testing/fake_form.h"

namespace {

using ui::toolkit::TimerName;

class LoadedWindow {
 public:
  LoadedWindow() {
    auto disc = platform::disc::MemoryDisc::create(
        platform::disc::MemoryDiscDescription{}.audio(20 * 75).audio(30 * 75).audio(25 * 75));
    platform::mci::cdaudio::Backends backends;
    backends.clock = clock_;
    backends.open_source = [disc](const std::string&, platform::mci::MCIERROR&) {
      return platform::disc::forward_to(disc);
    };
    backends.open_sink = [clock = clock_] { return platform::audio::make_clock_sink(clock); };
    platform::mci::install_driver("cdaudio", platform::mci::cdaudio::make_driver(backends));
    window_ = std::make_unique<ui::frmCDPlayer>(
        form_, [] { return cdaudio::MciCDPlayer::Create(mci::platform_services()); });
    form_.run();
  }
  ~LoadedWindow() {
    window_.reset();
    platform::mci::install_driver("cdaudio", nullptr);
  }

  void refresh() { form_.tick(TimerName::tmrUpdate); }

 private:
  std::shared_ptr<platform::audio::TestClock> clock_ =
      std::make_shared<platform::audio::TestClock>();
  ui::toolkit::testing::FakeForm form_;
  std::unique_ptr<ui::frmCDPlayer> window_;
};

// A stopped disc: mode, presence and position, nothing drawn.
void RefreshStatusUnchanged(benchmark::State& state) {
  LoadedWindow window;
  window.refresh();
  for (auto _ : state) window.refresh();
}
BENCHMARK(RefreshStatusUnchanged);

}  // namespace
