#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/audio/testing/disk_output.h"
#include "testing/sound_server/sound_server.h"
#include "testing/support/eventually.h"

namespace platform::audio::testing {

// One way of reaching a real sound server: which server, through which SDL backend, and whether
// another client asking for low latency plays on the sink alongside (the server's buffering
// differs a lot between the two).
struct ServerCase {
  std::string name;
  sound_server::ServerKind server;
  std::string sdl_driver;
  bool low_latency_client = false;
  friend void PrintTo(const ServerCase& c, std::ostream* out) { *out << c.name; }
};

inline std::vector<ServerCase> server_cases(bool with_low_latency_client) {
  using sound_server::ServerKind;
  std::vector<ServerCase> cases = {
      {"pulseaudio_server_via_pulseaudio", ServerKind::pulseaudio, "pulseaudio"},
      {"pipewire_server_via_pipewire", ServerKind::pipewire, "pipewire"},
      {"pipewire_server_via_pulseaudio", ServerKind::pipewire, "pulseaudio"}};
  if (with_low_latency_client) {
    const std::size_t alone = cases.size();
    for (std::size_t i = 0; i < alone; ++i) {
      ServerCase shared = cases[i];
      shared.name += "_beside_a_low_latency_client";
      shared.low_latency_client = true;
      cases.push_back(shared);
    }
    for (std::size_t i = 0; i < alone; ++i) cases[i].name += "_alone";
  }
  return cases;
}

// The servers of one test suite, started when a test first needs one and ended with the suite.
class SharedServers {
 public:
  // Null, with the test skipped or failed, when the server cannot run.
  sound_server::SoundServer* get(sound_server::ServerKind kind) {
    if (auto found = servers_.find(kind); found != servers_.end()) return found->second.get();
    std::string error;
    auto server = sound_server::SoundServer::start(kind, error);
    if (!server) {
      ADD_FAILURE() << "cannot start " << sound_server::name_of(kind) << ": " << error;
      return nullptr;
    }
    return (servers_[kind] = std::move(server)).get();
  }
  void clear() { servers_.clear(); }

 private:
  std::map<sound_server::ServerKind, std::unique_ptr<sound_server::SoundServer>> servers_;
};

// Under a sanitizer this process runs several times slower: beside a client asking for 10 ms,
// the server's graph runs in cycles of a few milliseconds and drops what a client hands late
// (PipeWire through SDL's pipewire backend lost blocks of 128 frames so). Empty when the case can
// run here.
inline std::string too_slow_for(const ServerCase& c) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  if (c.low_latency_client)
    return "under a sanitizer this process is too slow for a server running 10 ms cycles: it "
           "drops frames handed late";
#endif
  (void)c;
  return {};
}

// The reason a server cannot run here, empty when it can.
inline std::string missing_server(sound_server::ServerKind kind) {
  const auto missing = sound_server::SoundServer::missing_programs(kind);
  if (missing.empty()) return {};
  std::string text = sound_server::name_of(kind) + " cannot run here: not installed:";
  for (const std::string& program : missing) text += " " + program;
  return text;
}

// Waits until what the recorder holds satisfies `done` (given its sounding runs), polling; the
// runs last seen either way.
template <typename Done>
std::vector<PcmRun> recorded_runs(const sound_server::Recorder& recorder, Done done,
                                  std::chrono::milliseconds timeout) {
  std::vector<PcmRun> runs;
  support::eventually(
      [&] {
        runs = sounding_runs(read_frames(recorder.path()));
        return done(runs);
      },
      timeout, std::chrono::milliseconds{20});
  return runs;
}

// Waits until the last sound recorded ends just before `end`.
inline std::vector<PcmRun> recorded_up_to(const sound_server::Recorder& recorder, int64_t end,
                                          std::chrono::milliseconds timeout) {
  return recorded_runs(
      recorder,
      [end](const std::vector<PcmRun>& runs) {
        return !runs.empty() && runs.back().first + runs.back().count >= end;
      },
      timeout);
}

// How long `action` took.
template <typename Action>
std::chrono::milliseconds time_of(Action action) {
  const auto began = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               began);
}

}  // namespace platform::audio::testing
