// Measures the cdaudio driver's sound output from inside: how soon after "play" the first sample
// of the disc reaches the audio device, and how many buffers run short over a long play.
// bench/measure-sound runs it; SDL_AUDIODRIVER chooses the device (dummy keeps real time).
//
//   sound_probe IMAGE.cue latency [PLAYS]
//   sound_probe IMAGE.cue underruns SECONDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/sdl/sdl_sink.h"
#include "platform/disc/disc_source.h"
#include "platform/mci/cdaudio/cdaudio_driver.h"

namespace {

using platform::mci::DriverCommand;
using platform::mci::Verb;
using SteadyClock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr int first_track_address = 150;
constexpr auto wait_limit = std::chrono::seconds{5};

DriverCommand play_from(int32_t address) {
  DriverCommand c;
  c.verb = Verb::play;
  c.from = std::to_string(address / (75 * 60)) + ":" + std::to_string(address / 75 % 60) + ":" +
           std::to_string(address % 75);
  return c;
}

DriverCommand stop() {
  DriverCommand c;
  c.verb = Verb::stop;
  return c;
}

class Probe {
 public:
  explicit Probe(const std::string& image) {
    platform::mci::cdaudio::Backends backends = platform::mci::cdaudio::default_backends();
    backends.open_sink = [this]() -> std::unique_ptr<platform::audio::AudioSink> {
      auto sink = platform::audio::make_sdl_sink();
      sink_ = sink.get();
      return sink;
    };
    driver_ = platform::mci::cdaudio::make_driver(std::move(backends));
    platform::mci::MCIERROR error = 0;
    session_ = driver_->open(image, true, error);
    if (!session_) {
      std::fprintf(stderr, "sound_probe: cannot open %s: MCI error %u\n", image.c_str(), error);
      std::exit(1);
    }
  }

  void play(int32_t address) {
    if (const auto reply = session_->execute(play_from(address), nullptr); reply.error != 0) {
      std::fprintf(stderr, "sound_probe: play failed: MCI error %u\n", reply.error);
      std::exit(1);
    }
  }
  void stop_play() { session_->execute(stop(), nullptr); }
  platform::audio::SdlSink& sink() { return *sink_; }

 private:
  platform::audio::SdlSink* sink_ = nullptr;
  std::unique_ptr<platform::mci::Driver> driver_;
  std::unique_ptr<platform::mci::Session> session_;
};

// From the play command to the moment the sink counts its first sample as handed to the device
// (the heard position leaves the start; the file and dummy drivers have no further latency).
int latency(Probe& probe, int plays) {
  std::vector<double> ms;
  for (int i = 0; i < plays; ++i) {
    const int32_t address = first_track_address + 75 * (2 + 3 * i);
    const int64_t start = int64_t{address} * platform::disc::samples_per_sector;
    const auto began = SteadyClock::now();
    probe.play(address);
    while (probe.sink().position() <= start && SteadyClock::now() - began < wait_limit)
      std::this_thread::sleep_for(microseconds{50});
    ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - began).count());
    probe.stop_play();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("first_sample_ms_median %.2f\nfirst_sample_ms_max %.2f\nplays %d\n",
              ms[ms.size() / 2], ms.back(), plays);
  return 0;
}

int underruns(Probe& probe, int seconds) {
  probe.play(first_track_address);
  std::this_thread::sleep_for(std::chrono::seconds{seconds});
  const platform::audio::SdlSinkStatistics statistics = probe.sink().statistics();
  probe.stop_play();
  std::printf("seconds %d\ncallbacks %llu\nunderruns %llu\nsilent_frames %llu\n", seconds,
              static_cast<unsigned long long>(statistics.callbacks),
              static_cast<unsigned long long>(statistics.underruns),
              static_cast<unsigned long long>(statistics.silent_frames));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2 || (args[1] != "latency" && args[1] != "underruns")) {
    std::fprintf(stderr, "usage: sound_probe IMAGE.cue latency [PLAYS] | underruns SECONDS\n");
    return 2;
  }
  Probe probe(args[0]);
  if (args[1] == "latency") return latency(probe, args.size() > 2 ? std::stoi(args[2]) : 20);
  if (args.size() < 3) return 2;
  return underruns(probe, std::stoi(args[2]));
}
