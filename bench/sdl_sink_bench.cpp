// What the SDL sink's audio callback costs for one device buffer: copying from the ring, muting,
// and the position bookkeeping. Nothing here touches a device.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/audio/clock.h"
#include "platform/audio/sdl/playback.h"

namespace {

constexpr int buffer_frames = 1024;
// A whole multiple of buffer_frames: 32768 / 1024 gives 32 callbacks from one full ring, with no
// partial buffer at the end.
constexpr std::size_t ring_frames = 32768;

void BM_SdlCallbackCopy(benchmark::State& state) {
  const bool muted = state.range(0) != 0;
  platform::audio::sdl::Playback playback(platform::audio::steady_clock());
  playback.restart_output(buffer_frames);
  auto feed = std::make_shared<platform::audio::sdl::RangeFeed>(ring_frames, buffer_frames, 0,
                                                                int64_t{1} << 40);
  playback.begin(feed);
  // Only the right channel is turned off, so the muted run still carries the left one.
  if (muted) playback.set_channel_enabled(platform::audio::Channel::right, false);
  const std::vector<int16_t> pcm(ring_frames * 2, 1234);
  std::vector<int16_t> out(buffer_frames * 2);
  // Tops the ring up to whatever room it reports, then tells the feed how many frames were added.
  // pcm holds a full ring of two-channel frames, enough for the first fill.
  auto refill = [&] {
    const std::size_t room = feed->ring().writable_frames();
    feed->ring().write(pcm.data(), room);
    feed->stored(static_cast<int64_t>(room));
  };
  refill();
  std::size_t left = ring_frames / buffer_frames;
  for (auto _ : state) {
    playback.fill(out.data(), buffer_frames);
    benchmark::DoNotOptimize(out.data());
    // After the 32nd callback the ring is due to be empty. It is refilled with the clock paused,
    // so the producer's copy stays out of the result.
    if (--left == 0) {
      state.PauseTiming();
      refill();
      left = ring_frames / buffer_frames;
      state.ResumeTiming();
    }
  }
  // A short buffer would have timed something other than the full copy, so the run is reported as
  // an error.
  if (playback.statistics().underruns != 0) state.SkipWithError("the ring ran dry");
  state.SetItemsProcessed(state.iterations() * buffer_frames);
}
BENCHMARK(BM_SdlCallbackCopy)->ArgName("muted")->Arg(0)->Arg(1);

}  // namespace
