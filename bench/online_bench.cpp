// The window while the online lookup runs, on the real runtime over an in-memory disc without
// CD-Text, with the local fixture server standing in for the service:
// - RefreshDuringLookup/in_flight: one status refresh while the request waits on a server that
//   answers after 5 s (the window's thread never waits on the network); /offline the same window
//   with the lookup off, to hold it against.
// - TitlesOnTheBusAfterAnswer: from the fixture's answer written to the media player's Metadata
//   naming the tracks, through Qt Network, the cache write and the window's titles hook;
// - CoverOnTheBusAfterAnswer: from the cover archive's answer to mpris:artUrl naming the file.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "platform/disc/testing/memory_disc.h"
#include "platform/mci/testing/memory_drive.h"
#include "testing/support/temp_folder.h"
#include "ui/frm_cd_player.h"
#include "ui/mpris/window_on_bus.h"
#include "ui/online/online_titles.h"
#include "ui/online/testing/documented_disc.h"
#include "ui/online/testing/fixture_server.h"
#include "ui/toolkit/testing/fake_form.h"

namespace {

using Clock = std::chrono::steady_clock;
using ui::online::testing::FixtureServer;

using ui::online::testing::cover_path;
using ui::online::testing::disc_path;
using ui::online::testing::documented_disc;

std::string answer() {
  return ui::online::testing::disc_id_answer(ui::online::testing::documented_id,
                                             {ui::online::testing::documented_release()});
}

ui::online::OnlineSettings settings(const FixtureServer& server,
                                    const std::filesystem::path& folder) {
  ui::online::OnlineSettings made;
  made.musicbrainz_base = server.base_url();
  made.coverart_base = server.base_url();
  made.store_dir = folder / "store";
  made.cache_dir = folder / "cache";
  made.user_agent = "cdplayer/bench";
  return made;
}

void run_events() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

struct Window {
  ui::toolkit::testing::FakeForm form;
  ui::frmCDPlayer window{form,
                         [] { return cdaudio::MciCDPlayer::Create(mci::platform_services()); }};
  ui::mpris::WindowOnBus model{form, window};
};

// The slowest refreshes stand out of a run of hundreds of thousands: the 99.9th percentile is
// what a refresh takes when the machine leaves the thread alone, the maximum what it took once.
void add_spread(benchmark::State& state, std::vector<double>& durations_ms) {
  if (durations_ms.empty()) return;
  std::sort(durations_ms.begin(), durations_ms.end());
  state.counters["max_ms"] = durations_ms.back();
  state.counters["p999_ms"] = durations_ms[durations_ms.size() * 999 / 1000];
  state.counters["over_1ms"] = static_cast<double>(
      durations_ms.end() - std::upper_bound(durations_ms.begin(), durations_ms.end(), 1.0));
}

// The same window with the lookup off, the figure to hold the other against.
void RefreshDuringLookup(benchmark::State& state, bool lookup_on) {
  FixtureServer server;
  server.answer(disc_path, {{.body = answer(), .delay = std::chrono::seconds{5}}});
  const support::TempFolder folder("online-bench");
  platform::mci::testing::MemoryDrive drive{documented_disc()};
  Window window;
  ui::online::OnlineSettings used = settings(server, folder.path());
  used.lookup_on = lookup_on;
  window.window.show_disc_titles(std::make_shared<ui::online::OnlineTitles>(used));
  window.form.run();
  while (lookup_on && server.requests().empty()) run_events();
  std::vector<double> durations_ms;
  durations_ms.reserve(1 << 20);
  for (auto _ : state) {
    const auto start = Clock::now();
    window.form.tick(ui::toolkit::TimerName::tmrUpdate);
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    durations_ms.push_back(took.count() * 1000);
    run_events();
  }
  add_spread(state, durations_ms);
  // 1 when every refresh ran before the answer came, as it should.
  const auto sent = server.requests();
  state.counters["in_flight"] =
      lookup_on && sent.size() == 1 && sent.front().answered == Clock::time_point{} ? 1 : 0;
}
BENCHMARK_CAPTURE(RefreshDuringLookup, in_flight, true)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(RefreshDuringLookup, offline, false)->UseManualTime()->MinTime(2.0);

void TitlesOnTheBusAfterAnswer(benchmark::State& state) {
  FixtureServer server;
  server.answer(disc_path, {{.body = answer()}});
  server.answer(cover_path, {{.status = 404}});
  const support::TempFolder folder("online-bench");
  platform::mci::testing::MemoryDrive drive{documented_disc()};
  Window window;
  window.form.run();
  std::optional<Clock::time_point> named;
  window.model.on_changed([&](const std::vector<ui::mpris::Property>&) {
    const auto& metadata = window.model.properties().metadata;
    if (!named && metadata && metadata->title == "First") named = Clock::now();
  });
  double max_ms = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(folder.path() / "cache");
    named.reset();
    const std::size_t asked = server.requests().size();
    // A finder of its own each time: a fresh run, which asks again.
    window.window.show_disc_titles(
        std::make_shared<ui::online::OnlineTitles>(settings(server, folder.path())));
    window.form.tick(ui::toolkit::TimerName::tmrUpdate);
    while (!named) run_events();
    const Clock::time_point answered = server.requests().at(asked).answered;
    const std::chrono::duration<double> took = *named - answered;
    state.SetIterationTime(took.count());
    max_ms = std::max(max_ms, took.count() * 1000);
    // The title-less state again for the next round.
    window.window.show_disc_titles(nullptr);
    window.form.tick(ui::toolkit::TimerName::tmrUpdate);
  }
  state.counters["max_ms"] = max_ms;
}
BENCHMARK(TitlesOnTheBusAfterAnswer)->UseManualTime()->Iterations(50);

// The same for the cover: from the archive's answer to mpris:artUrl naming the cached file.
void CoverOnTheBusAfterAnswer(benchmark::State& state) {
  FixtureServer server;
  server.answer(disc_path, {{.body = answer()}});
  server.answer(cover_path, {{.headers = {{"Content-Type", "image/jpeg"}},
                              .body = ui::online::testing::fixture_jpeg()}});
  const support::TempFolder folder("online-bench");
  platform::mci::testing::MemoryDrive drive{documented_disc()};
  Window window;
  window.form.run();
  std::optional<Clock::time_point> shown;
  window.model.on_changed([&](const std::vector<ui::mpris::Property>&) {
    const auto& metadata = window.model.properties().metadata;
    if (!shown && metadata && !metadata->art_url.empty()) shown = Clock::now();
  });
  double max_ms = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(folder.path() / "cache");
    shown.reset();
    window.window.show_disc_titles(
        std::make_shared<ui::online::OnlineTitles>(settings(server, folder.path())));
    window.form.tick(ui::toolkit::TimerName::tmrUpdate);
    while (!shown) run_events();
    Clock::time_point answered{};
    for (const auto& request : server.requests()) {
      if (request.target == cover_path) answered = request.answered;
    }
    const std::chrono::duration<double> took = *shown - answered;
    state.SetIterationTime(took.count());
    max_ms = std::max(max_ms, took.count() * 1000);
    window.window.show_disc_titles(nullptr);
    window.form.tick(ui::toolkit::TimerName::tmrUpdate);
  }
  state.counters["max_ms"] = max_ms;
}
BENCHMARK(CoverOnTheBusAfterAnswer)->UseManualTime()->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
