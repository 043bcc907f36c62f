// Measures the cdaudio driver's sound output from inside: how soon after "play" the first sample
// of the disc reaches the audio device, and how many buffers run short over a long play.
// bench/measure-sound runs it; SDL_AUDIODRIVER chooses the device (dummy keeps real time).
//
//   sound_probe IMAGE.cue latency [PLAYS]
//   sound_probe IMAGE.cue underruns SECONDS
//   sound_probe IMAGE.cue controls [ROUNDS]   how long pause, play, seek, stop and close keep
//                                             the caller, while a range plays
//   sound_probe IMAGE.cue opening [DELAY_MS]  the first play of a process, DELAY_MS (500) after
//                                             the drive was opened, as a click comes after
//                                             start-up: how long it keeps the caller, and how
//                                             soon its first sample is handed to the device
//   sound_probe COUNTER.cue position [SAMPLES] on a sound server, with a counter disc: every
//                                             100 ms, the sink's position against the last
//                                             frame recorded through the null sink's monitor
//   sound_probe COUNTER.cue outage pulseaudio|pipewire [ROUNDS]
//                                             on a private server of its own, played as users
//                                             get it (SDL_AUDIODRIVER unset): each round kills the
//                                             server mid-play and starts it again. How far the
//                                             held position lies past the last frame the monitor
//                                             recorded, and how soon after the server is back the
//                                             play goes on: the heard position moves again, and
//                                             the monitor has the frame held
//   sound_probe IMAGE.cue idle-first pulseaudio|pipewire [ROUNDS]
//                                             on a private server of its own whose idle null
//                                             sink is recorded at the recorder's default latency:
//                                             the first sound of a play that opens the device,
//                                             against pacat's from its start (IMAGE.bin raw)
//   sound_probe --serve pulseaudio|pipewire   runs a private sound server (testing/sound_server)
//                                             until standard input ends, after printing the
//                                             environment its clients need as shell exports
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "platform/audio/sdl/sdl_device.h"
#include "platform/audio/sdl/sdl_sink.h"
#include "platform/audio/testing/disk_output.h"
#include "platform/disc/disc_source.h"
#include "platform/mci/drivers/cdaudio/cdaudio_driver.h"
#include "testing/sound_server/sound_server.h"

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

DriverCommand verb(Verb v) {
  DriverCommand c;
  c.verb = v;
  return c;
}

DriverCommand seek_to(int32_t address) {
  DriverCommand c = play_from(address);
  c.verb = Verb::seek;
  c.to = c.from;
  c.from.reset();
  return c;
}

double ms_since(SteadyClock::time_point began) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - began).count();
}

// Median and worst, in the probe's output format.
void print_times(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%s_ms_median %.2f\n%s_ms_max %.2f\n", name, ms[ms.size() / 2], name, ms.back());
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
  // How long `c` kept the caller, in milliseconds.
  double timed(const DriverCommand& c) {
    const auto began = SteadyClock::now();
    if (const auto reply = session_->execute(c, nullptr); reply.error != 0) {
      std::fprintf(stderr, "sound_probe: command failed: MCI error %u\n", reply.error);
      std::exit(1);
    }
    return ms_since(began);
  }
  // Closing the session ends the drive and its sink.
  double timed_close() {
    const auto began = SteadyClock::now();
    session_.reset();
    driver_.reset();
    return ms_since(began);
  }
  // Waits until the heard position has gone `frames` past where it is now.
  void hear(int64_t frames) {
    const int64_t target = sink_->position() + frames;
    const auto began = SteadyClock::now();
    while (sink_->position() < target && SteadyClock::now() - began < wait_limit)
      std::this_thread::sleep_for(microseconds{500});
  }
  platform::audio::SdlSink& sink() { return *sink_; }

 private:
  platform::audio::SdlSink* sink_ = nullptr;
  std::unique_ptr<platform::mci::Driver> driver_;
  std::unique_ptr<platform::mci::Session> session_;
};

// From the play command to the moment the sink counts its first sample as handed to the device
// (the heard position leaves the start; the file and dummy drivers have no further latency).
// The first play opens the device, which stays open: it is reported on its own, the median and
// worst are of the plays after it. A play on the open device waits for its next buffer, so the
// plays are spread over a buffer's period, as clicks come: one straight after the stop would
// always come just after a buffer and wait the whole period.
int latency(Probe& probe, int plays) {
  const int64_t period_us = int64_t{1'000'000} *
                            platform::audio::SdlSinkOptions{}.device_buffer_frames /
                            platform::audio::sample_rate_hz;
  std::vector<double> ms;
  double cold_ms = 0;
  for (int i = 0; i <= plays; ++i) {
    const int32_t address = first_track_address + 75 * (2 + 3 * i);
    const int64_t start = int64_t{address} * platform::disc::samples_per_sector;
    const auto began = SteadyClock::now();
    probe.play(address);
    while (probe.sink().position() <= start && SteadyClock::now() - began < wait_limit)
      std::this_thread::sleep_for(microseconds{50});
    const double took_ms =
        std::chrono::duration<double, std::milli>(SteadyClock::now() - began).count();
    if (i == 0) {
      cold_ms = took_ms;
    } else {
      ms.push_back(took_ms);
    }
    probe.stop_play();
    std::this_thread::sleep_for(microseconds{(i * 7'919) % period_us});
  }
  std::sort(ms.begin(), ms.end());
  std::printf("first_sample_ms_median %.2f\nfirst_sample_ms_max %.2f\nplays %d\n",
              ms[ms.size() / 2], ms.back(), plays);
  std::printf("first_sample_ms_opening %.2f\n", cold_ms);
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

// Each round plays from somewhere new and, with sound going, pauses, resumes, seeks and stops,
// timing each command: none should wait for the sound server. Closing is timed once, at the end.
int controls(Probe& probe, int rounds) {
  constexpr int64_t tenth_second_frames = 4410;
  std::vector<double> play_ms, pause_ms, resume_ms, seek_ms, stop_ms;
  for (int i = 0; i < rounds; ++i) {
    const int32_t address = first_track_address + 75 * (2 + 3 * i);
    const auto began = SteadyClock::now();
    probe.play(address);
    play_ms.push_back(ms_since(began));
    probe.hear(2 * tenth_second_frames);
    pause_ms.push_back(probe.timed(verb(Verb::pause)));
    resume_ms.push_back(probe.timed(verb(Verb::play)));
    probe.hear(tenth_second_frames);
    seek_ms.push_back(probe.timed(seek_to(address + 75)));
    probe.play(address + 75);
    probe.hear(tenth_second_frames);
    stop_ms.push_back(probe.timed(verb(Verb::stop)));
  }
  print_times("play", play_ms);
  print_times("pause", pause_ms);
  print_times("resume", resume_ms);
  print_times("seek", seek_ms);
  print_times("stop", stop_ms);
  // A last play, left running, then closed.
  probe.play(first_track_address);
  probe.hear(2 * tenth_second_frames);
  std::printf("close_ms %.2f\nrounds %d\n", probe.timed_close(), rounds);
  // The device closes after the caller has gone on; the process waits for it before ending.
  platform::audio::sdl::wait_closed(std::chrono::seconds{10});
  return 0;
}

int opening(Probe& probe, int delay_ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds{delay_ms});
  const int64_t start = int64_t{first_track_address} * platform::disc::samples_per_sector;
  const auto began = SteadyClock::now();
  probe.play(first_track_address);
  const double play_ms = ms_since(began);
  while (probe.sink().position() <= start && SteadyClock::now() - began < wait_limit)
    std::this_thread::sleep_for(microseconds{50});
  std::printf("opening_play_ms %.2f\nopening_first_sample_ms %.2f\n", play_ms, ms_since(began));
  probe.stop_play();
  return 0;
}

// The recording holds the counter disc's frames as the server played them: the last frame
// recorded is what is heard now, give or take the recorder's own 5 ms.
int position(Probe& probe, int samples) {
  const std::string path = "/tmp/sound-probe-" + std::to_string(getpid()) + ".raw";
  const std::string command =
      "parec --device=null.monitor --format=s16le --rate=44100 --channels=2 --raw "
      "--latency-msec=5 > " +
      path + " & echo $!";
  FILE* started = popen(command.c_str(), "r");
  int recorder = 0;
  if (started == nullptr || std::fscanf(started, "%d", &recorder) != 1) return 1;
  pclose(started);
  std::this_thread::sleep_for(std::chrono::milliseconds{500});
  probe.play(first_track_address);
  probe.hear(44'100);
  std::vector<double> error_ms;
  for (int i = 0; i < samples; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds{100});
    const int64_t heard = probe.sink().position();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 1;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file) / 4 * 4;
    uint8_t frame[4] = {};
    std::fseek(file, size - 4, SEEK_SET);
    const bool got = std::fread(frame, 1, 4, file) == 4;
    std::fclose(file);
    if (!got) continue;
    const int64_t recorded = int64_t{frame[0] | frame[1] << 8} | int64_t{frame[2] | frame[3] << 8}
                                                                     << 16;
    if (recorded == 0) continue;
    error_ms.push_back(static_cast<double>(heard - recorded) * 1000.0 / 44'100);
  }
  probe.stop_play();
  kill(recorder, SIGTERM);
  std::remove(path.c_str());
  if (error_ms.empty()) return 1;
  std::sort(error_ms.begin(), error_ms.end());
  std::printf(
      "position_ahead_ms_min %.1f\nposition_ahead_ms_median %.1f\nposition_ahead_ms_max %.1f\n",
      error_ms.front(), error_ms[error_ms.size() / 2], error_ms.back());
  return 0;
}

// The frame after the last one of the recording's last run of the counter disc; 0 when it holds
// none. A run has to be longer than a broken frame's noise.
int64_t recorded_end(const std::string& path) {
  const auto runs =
      platform::audio::testing::sounding_runs(platform::audio::testing::read_frames(path));
  for (auto run = runs.rbegin(); run != runs.rend(); ++run)
    if (run->count >= 64) return run->first + run->count;
  return 0;
}

std::optional<sound_server::ServerKind> server_kind(const std::string& name) {
  if (name == "pulseaudio") return sound_server::ServerKind::pulseaudio;
  if (name == "pipewire") return sound_server::ServerKind::pipewire;
  return std::nullopt;
}

// A private server of the probe's own, reached as users reach theirs (SDL_AUDIODRIVER unset),
// its null sink's monitor recorded.
struct RecordedServer {
  std::unique_ptr<sound_server::SoundServer> server;
  std::optional<sound_server::ClientEnvironment> environment;
  std::unique_ptr<sound_server::Recorder> recorder;
};

// Null, having said why, when the server or its recorder cannot start.
std::unique_ptr<RecordedServer> start_recorded(sound_server::ServerKind kind, int latency_ms) {
  auto started = std::make_unique<RecordedServer>();
  std::string error;
  started->server = sound_server::SoundServer::start(kind, error);
  if (!started->server) {
    std::fprintf(stderr, "sound_probe: cannot start the server: %s\n", error.c_str());
    return nullptr;
  }
  started->environment.emplace(started->server->client_environment());
  started->environment->unset("SDL_AUDIODRIVER");
  started->recorder = started->server->record(error, latency_ms);
  if (!started->recorder) {
    std::fprintf(stderr, "sound_probe: cannot record: %s\n", error.c_str());
    return nullptr;
  }
  return started;
}

int outage(const std::string& image, sound_server::ServerKind kind, int rounds) {
  constexpr int recorder_latency_ms = 10;
  const auto recorded = start_recorded(kind, recorder_latency_ms);
  if (!recorded) return 1;
  sound_server::SoundServer& server = *recorded->server;
  std::unique_ptr<sound_server::Recorder>& recorder = recorded->recorder;
  std::string error;
  Probe probe(image);
  probe.play(first_track_address);
  std::vector<double> run_on_ms, moving_ms, heard_ms;
  for (int i = 0; i < rounds; ++i) {
    probe.hear(2 * 44'100);
    server.crash();
    // Held once the position stands for a while.
    int64_t held = probe.sink().position();
    for (int still = 0; still < 6;) {
      std::this_thread::sleep_for(std::chrono::milliseconds{50});
      const int64_t now = probe.sink().position();
      still = now == held ? still + 1 : 0;
      held = now;
    }
    recorder->stop();
    const int64_t heard = recorded_end(recorder->path());
    if (heard == 0) {
      std::fprintf(stderr, "sound_probe: nothing was recorded before the server died\n");
      return 1;
    }
    run_on_ms.push_back(static_cast<double>(held - heard) * 1000.0 / 44'100);
    if (!server.restart(error) || !(recorder = server.record(error, recorder_latency_ms))) {
      std::fprintf(stderr, "sound_probe: cannot start the server again: %s\n", error.c_str());
      return 1;
    }
    // From the server answering again (and a listener on its monitor).
    const auto back = SteadyClock::now();
    while (probe.sink().position() == held && SteadyClock::now() - back < wait_limit)
      std::this_thread::sleep_for(microseconds{500});
    moving_ms.push_back(ms_since(back));
    while (recorded_end(recorder->path()) <= held && SteadyClock::now() - back < wait_limit)
      std::this_thread::sleep_for(std::chrono::milliseconds{5});
    heard_ms.push_back(ms_since(back));
  }
  probe.stop_play();
  print_times("outage_run_on", run_on_ms);
  // Behind what was heard counts as much as past it.
  std::printf("outage_run_on_ms_worst %.2f\n",
              *std::max_element(run_on_ms.begin(), run_on_ms.end(),
                                [](double a, double b) { return std::abs(a) < std::abs(b); }));
  print_times("outage_moving", moving_ms);
  print_times("outage_heard", heard_ms);
  std::printf("outage_rounds %d\n", rounds);
  return 0;
}

// Waits until the recording has sound after `offset` bytes; the milliseconds from `began`.
// Only what came since is read, each poll: the recording grows through the rounds.
double until_sound(const std::string& path, std::size_t offset, SteadyClock::time_point began) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  char frame[4];
  while (SteadyClock::now() - began < 2 * wait_limit) {
    while (in.read(frame, sizeof frame)) {
      if (frame[0] != 0 || frame[1] != 0 || frame[2] != 0 || frame[3] != 0) return ms_since(began);
    }
    // At the end of what is there so far: a frame half written is read again once it is whole.
    const std::streamsize partial = in.gcount();
    in.clear();
    in.seekg(-partial, std::ios::cur);
    std::this_thread::sleep_for(std::chrono::milliseconds{2});
  }
  return -1;
}

// The first play of a new client on an idle null sink, whose monitor is recorded at the
// recorder's default latency: ours (the play that opens the device) against pacat, from its
// start, alternately. Both wait for the sink's own cycle; the difference is the client's.
int idle_first(const std::string& image, sound_server::ServerKind kind, int rounds) {
  const auto recorded = start_recorded(kind, 0);
  if (!recorded) return 1;
  const sound_server::Recorder& recorder = *recorded->recorder;
  std::string error;
  const std::string raw = image.substr(0, image.size() - 4) + ".bin";
  std::vector<double> ours_ms, pacat_ms;
  auto settle = [&] {
    std::this_thread::sleep_for(std::chrono::seconds{3});
    return static_cast<std::size_t>(recorder.frames()) * 4;
  };
  for (int i = 0; i < rounds; ++i) {
    std::size_t offset = settle();
    auto began = SteadyClock::now();
    support::ChildOptions options;
    auto pacat = support::ChildProcess::spawn(
        {"pacat", "--playback", "--raw", "--format=s16le", "--rate=44100", "--channels=2", raw},
        options, error);
    if (!pacat) {
      std::fprintf(stderr, "sound_probe: cannot start pacat: %s\n", error.c_str());
      return 1;
    }
    pacat_ms.push_back(until_sound(recorder.path(), offset, began));
    pacat->terminate(std::chrono::milliseconds{500});

    offset = settle();
    began = SteadyClock::now();
    {
      Probe probe(image);
      probe.play(first_track_address);
      ours_ms.push_back(until_sound(recorder.path(), offset, began));
    }
    platform::audio::sdl::wait_closed(std::chrono::seconds{10});
  }
  print_times("idle_first_ours", ours_ms);
  print_times("idle_first_pacat", pacat_ms);
  std::printf("idle_first_rounds %d\n", rounds);
  return 0;
}

// Runs a server until standard input ends.
int serve(const std::string& kind) {
  const auto server_of_kind = server_kind(kind);
  if (!server_of_kind) return 2;
  std::string error;
  auto server = sound_server::SoundServer::start(*server_of_kind, error);
  if (!server) {
    std::fprintf(stderr, "sound_probe: cannot start %s: %s\n", kind.c_str(), error.c_str());
    return 1;
  }
  for (const auto& [name, value] : server->client_environment())
    if (name != "PATH" && name != "LANG")
      std::printf("export %s='%s'\n", name.c_str(), value.c_str());
  std::printf("# ready\n");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--serve") return serve(args[1]);
  if (args.size() >= 3 && (args[1] == "outage" || args[1] == "idle-first")) {
    const auto kind = server_kind(args[2]);
    if (!kind) return 2;
    const int rounds = args.size() > 3 ? std::stoi(args[3]) : (args[1] == "outage" ? 5 : 3);
    return args[1] == "outage" ? outage(args[0], *kind, rounds)
                               : idle_first(args[0], *kind, rounds);
  }
  if (args.size() < 2 || (args[1] != "latency" && args[1] != "underruns" && args[1] != "controls" &&
                          args[1] != "opening" && args[1] != "position")) {
    std::fprintf(stderr,
                 "usage: sound_probe IMAGE.cue latency [PLAYS] | underruns SECONDS | controls "
                 "[ROUNDS] | opening [DELAY_MS] | position [SAMPLES]\n"
                 "       sound_probe COUNTER.cue outage pulseaudio|pipewire [ROUNDS]\n"
                 "       sound_probe IMAGE.cue idle-first pulseaudio|pipewire [ROUNDS]\n"
                 "       sound_probe --serve pulseaudio|pipewire\n");
    return 2;
  }
  Probe probe(args[0]);
  if (args[1] == "latency") return latency(probe, args.size() > 2 ? std::stoi(args[2]) : 20);
  if (args[1] == "controls") return controls(probe, args.size() > 2 ? std::stoi(args[2]) : 20);
  if (args[1] == "position") return position(probe, args.size() > 2 ? std::stoi(args[2]) : 50);
  if (args[1] == "opening") return opening(probe, args.size() > 2 ? std::stoi(args[2]) : 500);
  if (args.size() < 3) return 2;
  return underruns(probe, std::stoi(args[2]));
}
