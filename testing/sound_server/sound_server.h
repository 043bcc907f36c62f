#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/support/child_process.h"

namespace sound_server {

using support::ChildProcess;
using support::Environment;

enum class ServerKind { pulseaudio, pipewire };

std::string name_of(ServerKind kind);

// What a recorder on the null sink's monitor wrote so far: 44.1 kHz s16le stereo, raw.
class Recorder {
 public:
  Recorder(ChildProcess process, std::string path)
      : process_(std::move(process)), path_(std::move(path)) {}
  ~Recorder();

  const std::string& path() const { return path_; }
  int64_t frames() const;
  void stop();

 private:
  ChildProcess process_;
  std::string path_;
};

// A sound server of its own for a test: its runtime folder (mode 0700), home and sockets are
// private, so nothing of a user's session is seen or touched. It has one sink, a null sink named
// "null" at 44.1 kHz s16le stereo, made the default, whose monitor can be recorded.
//
// PulseAudio runs without its default configuration (-n), with only the native protocol, the
// null sink and, as on a desktop, a dummy output for when no sink is left. PipeWire runs with a
// private session bus, WirePlumber and pipewire-pulse, its clock at 44.1 kHz so that CD audio is
// never resampled.
class SoundServer {
 public:
  // The programs the server needs that are not installed; empty when it can run.
  static std::vector<std::string> missing_programs(ServerKind kind);
  // Null with `error` set when the server cannot be started or does not answer.
  static std::unique_ptr<SoundServer> start(ServerKind kind, std::string& error);
  // Ends every process of the server and removes its folders.
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  ServerKind kind() const { return kind_; }
  // What a client needs to reach this server and no other (PulseAudio's and PipeWire's).
  const Environment& client_environment() const { return client_environment_; }

  // Starts recording the null sink's monitor; null with `error` set when it cannot. With
  // `latency_ms` 0 the recorder leaves the server its default buffering.
  std::unique_ptr<Recorder> record(std::string& error, int latency_ms = 0);
  // Another client on the sink asking for 10 ms of latency (playing silence, which leaves what
  // is recorded unchanged), making the server run with small buffers, as when a low-latency
  // application plays alongside. It plays until the process returned is ended.
  std::optional<ChildProcess> add_low_latency_client(std::string& error);

  // The server processes die at once, as in a crash; the folders stay.
  void crash();
  // Starts the server again in the same folders, after crash().
  bool restart(std::string& error);

  // The null sink goes away while the server stays, as a headset unplugged does: the server
  // moves what played on it to its dummy output, as a desktop's does when no output is left.
  bool unplug_sink(std::string& error);

  // The end of the servers' logs, for a failure message.
  std::string log_tail() const;

 private:
  SoundServer(ServerKind kind, std::string base);
  bool launch(std::string& error);
  bool wait_until(const std::vector<std::string>& argv, const std::string& expected,
                  std::chrono::milliseconds timeout) const;
  std::optional<ChildProcess> spawn(const std::vector<std::string>& argv,
                                    const Environment& environment, const std::string& log,
                                    std::string& error) const;

  const ServerKind kind_;
  const std::string base_;
  Environment server_environment_;
  Environment client_environment_;
  std::vector<ChildProcess> bus_;      // kept across a crash: only the server dies
  std::vector<ChildProcess> servers_;  // in start order
  int recordings_ = 0;
};

// Sets a server's client environment in this process while it lives (SDL and libpulse read it
// there), then puts the old values back.
class ClientEnvironment {
 public:
  explicit ClientEnvironment(const Environment& values);
  ~ClientEnvironment();
  ClientEnvironment(const ClientEnvironment&) = delete;
  ClientEnvironment& operator=(const ClientEnvironment&) = delete;
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void save(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace sound_server
