// What de-emphasis costs the sound path for one second of audio: the filter alone, and the
// driver's reading of the disc's PCM for the sink with and without it (an in-memory disc, so
// that only the reading and the filter are timed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/audio/audio_sink.h"
#include "platform/audio/deemphasis.h"
#include "platform/disc/testing/memory_disc.h"
#include "platform/mci/drivers/cdaudio/disc_pcm.h"
#include "platform/mci/drivers/cdaudio/drive.h"

namespace {

constexpr int64_t second_frames = platform::audio::sample_rate_hz;

void BM_DeemphasisOneSecond(benchmark::State& state) {
  std::vector<int16_t> samples(second_frames * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7919);
  platform::audio::Deemphasis filter;
  for (auto _ : state) {
    filter.apply(samples.data(), second_frames);
    benchmark::DoNotOptimize(samples.data());
  }
  state.SetItemsProcessed(state.iterations() * second_frames);
}
BENCHMARK(BM_DeemphasisOneSecond);

// One second read in the pieces the SDL sink's reader asks for (half its ring).
void BM_DiscPcmOneSecond(benchmark::State& state) {
  const bool flagged = state.range(0) != 0;
  namespace cdaudio = platform::mci::cdaudio;
  platform::disc::MemoryDiscDescription description;
  description.audio(75 * 60);
  if (flagged) description.pre_emphasis();
  auto access = std::make_shared<cdaudio::SourceAccess>();
  access->source = std::make_unique<platform::disc::MemoryDisc>(description);
  const auto toc = access->source->read_toc();
  if (!toc) {
    state.SkipWithError("the memory disc has no table of contents");
    return;
  }
  access->deemphasised = cdaudio::pre_emphasis_frames(*toc);
  const auto pcm = cdaudio::make_disc_pcm(access);
  constexpr int64_t piece_frames = 32768;
  std::vector<int16_t> out(piece_frames * 2);
  const int64_t first = int64_t{toc->tracks.front().start} * platform::disc::samples_per_sector;
  int64_t at = first;
  for (auto _ : state) {
    for (int64_t done = 0; done < second_frames; done += piece_frames) {
      const int64_t frames = std::min(piece_frames, second_frames - done);
      benchmark::DoNotOptimize(pcm->read(at, out.data(), frames));
      at += frames;
    }
    if (at > first + 50 * second_frames) at = first;
  }
  state.SetItemsProcessed(state.iterations() * second_frames);
}
BENCHMARK(BM_DiscPcmOneSecond)->ArgName("flagged")->Arg(0)->Arg(1);

}  // namespace
