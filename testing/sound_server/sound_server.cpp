/*
 * Runs a private PulseAudio or PipeWire server out of a fresh folder under /tmp and drives it
 * through the pactl, parec and pacat command-line tools. SoundServer::start checks the programs,
 * makes the folders, starts the session bus for PipeWire and hands over to launch, which restart
 * uses again on the same folders. Readiness is found by polling, for a socket file or for a
 * command whose output holds an expected text, so a step that depends on an earlier process waits
 * until that one answers. ClientEnvironment puts a server's variables into the current process and
 * takes them out again.
 */
#include "testing/sound_server/sound_server.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace sound_server {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Bounds one wait, not a whole start: a PipeWire start goes through several such waits one after
// another.
constexpr milliseconds ready_timeout_ms{15'000};
constexpr milliseconds poll_interval_ms{10};
// How long a server or client may take to end on SIGTERM before it is killed.
constexpr milliseconds stop_grace_ms{500};

// A process of the server's in a group of its own, its output going to `output_path`.
std::optional<ChildProcess> spawn_grouped(const std::vector<std::string>& argv,
                                          const Environment& environment,
                                          const std::string& output_path, std::string& error) {
  // The grace given here is also what the process's destructor uses, so dropping the returned
  // object is enough to end the whole group.
  return ChildProcess::spawn(argv,
                             {.environment = environment,
                              .output = support::Output::file,
                              .output_file = output_path,
                              .errors = support::Errors::with_output,
                              .own_group = true,
                              .grace_ms = stop_grace_ms},
                             error);
}

support::RunResult run(const std::vector<std::string>& argv, const Environment& environment) {
  return support::run(argv, {.environment = environment});
}

std::vector<std::string> programs_of(ServerKind kind) {
  // The same three client tools serve both kinds, because PipeWire is reached through
  // pipewire-pulse, which speaks PulseAudio's protocol.
  if (kind == ServerKind::pulseaudio) return {"pulseaudio", "pactl", "parec", "pacat"};
  return {"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse", "pactl", "parec", "pacat"};
}

bool wait_for_file(const std::string& path, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // The path is looked for before the clock, so a file that is already there succeeds even with a
  // timeout of zero.
  while (!std::filesystem::exists(path)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll_interval_ms);
  }
  return true;
}

std::string tail_of(const std::string& path, std::size_t bytes) {
  std::ifstream in(path);
  // A file that cannot be opened reads as empty. The whole file is read and its end kept: of 2000
  // bytes with a limit of 1500, the text starts at byte 500, which may be in the middle of a line.
  std::string text((std::istreambuf_iterator<char>(in)), {});
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// What the sound client libraries keep until the process ends, never freed (lsan.supp says what,
// and holds the same lines for the clients started as processes of their own).
extern "C" const char* __lsan_default_suppressions() {
  // The sanitizer's runtime finds this function by its plain name, so it needs C linkage to keep
  // the surrounding namespace out of the symbol.
  return "leak:libpulse.so\nleak:libSDL2-2.0.so\nleak:libasound.so\n";
}
#endif
#if defined(__SANITIZE_THREAD__)
// libpulse's hand-overs between its threads look like races (tsan.supp says why, and holds the
// same lines for the clients started as processes of their own).
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libpulsecommon-16.1.so\ncalled_from_lib:libpulse.so.0\n";
}
#endif

std::string name_of(ServerKind kind) {
  return kind == ServerKind::pulseaudio ? "pulseaudio" : "pipewire";
}

Recorder::~Recorder() {
  // Ended first, so that parec no longer writes to the file when it is removed. Whoever needs the
  // recording must read it before the Recorder goes.
  stop();
  std::filesystem::remove(path_);
}

// Can be called again without effect, since terminate returns at once for a process that has
// ended. The file stays, so frames() and path() remain useful after it.
void Recorder::stop() { process_.terminate(stop_grace_ms); }

int64_t Recorder::frames() const {
  std::error_code error;
  const auto size = std::filesystem::file_size(path_, error);
  // A frame is two channels of two bytes, so 176400 bytes are 44100 frames, one second of sound.
  // The division drops a frame that is only partly written, and a file whose size cannot be read
  // counts as 0.
  return error ? 0 : static_cast<int64_t>(size / 4);
}

std::vector<std::string> SoundServer::missing_programs(ServerKind kind) {
  std::vector<std::string> missing;
  for (const std::string& program : programs_of(kind))
    if (support::find_program(program).empty()) missing.push_back(program);
  return missing;
}

SoundServer::SoundServer(ServerKind kind, std::string base) : kind_(kind), base_(std::move(base)) {
  const std::string run = base_ + "/run", home = base_ + "/home";
  const char* path = getenv("PATH");
  // Children get this map in place of the caller's variables, so only PATH comes from the user's
  // session. The home, runtime and XDG folders all lie under base_, and go with it when the
  // destructor removes it.
  server_environment_ = {
      {"PATH", path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin"},
      {"HOME", home},
      {"XDG_RUNTIME_DIR", run},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_DATA_HOME", home + "/.local/share"},
      {"XDG_STATE_HOME", home + "/.local/state"},
      {"XDG_CACHE_HOME", home + "/.cache"},
      {"PULSE_SERVER", "unix:" + run + "/pulse/native"},
      {"PIPEWIRE_RUNTIME_DIR", run},
      {"LANG", "C"},
  };
  // The same address is handed to dbus-daemon in start, so the daemon listens where the server and
  // its clients look for it.
  if (kind_ == ServerKind::pipewire)
    server_environment_["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + run + "/bus";
  // Copied once the bus address is in, so that PipeWire's clients have it too; what follows
  // changes the clients' copy alone.
  client_environment_ = server_environment_;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#if defined(__SANITIZE_THREAD__)
  const std::string variable = "TSAN_OPTIONS", file = SOUND_SERVER_TSAN_SUPPRESSIONS;
#else
  const std::string variable = "LSAN_OPTIONS", file = SOUND_SERVER_LSAN_SUPPRESSIONS;
#endif
  const char* options = getenv(variable.c_str());
  // The caller's own options would not reach the clients otherwise, as the map replaces the
  // environment. They go first, with a space after them: "verbosity=1" becomes "verbosity=1
  // suppressions=" and the file.
  client_environment_[variable] =
      (options != nullptr ? std::string(options) + " " : "") + "suppressions=" + file;
#endif
}

std::unique_ptr<SoundServer> SoundServer::start(ServerKind kind, std::string& error) {
  if (const auto missing = missing_programs(kind); !missing.empty()) {
    error = missing.front() + " is not installed";
    return nullptr;
  }
  // mkdtemp writes the real name over the X's, so this has to be a writable array; afterwards it
  // holds the path of the new folder.
  char pattern[] = "/tmp/sound-server-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error = "cannot make a folder for the sound server";
    return nullptr;
  }
  // From here on every early return destroys this object, which ends what was started and removes
  // the folder. The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<SoundServer> server(new SoundServer(kind, pattern));
  const std::string& base = server->base_;
  for (const char* folder : {"/run", "/home", "/logs"}) {
    std::filesystem::create_directories(base + folder);
    // create_directories leaves the mode to the umask, so it is set explicitly.
    chmod((base + folder).c_str(), 0700);
  }
  if (kind == ServerKind::pipewire) {
    // Without it the graph runs at 48 kHz and CD audio comes back resampled.
    const std::string conf = base + "/home/.config/pipewire/pipewire.conf.d";
    std::filesystem::create_directories(conf);
    // The daemon finds this through XDG_CONFIG_HOME when it starts, so it must be written before
    // launch. The temporary stream closes the file at the end of the statement.
    std::ofstream(conf + "/rate.conf") << "context.properties = { default.clock.rate = 44100 "
                                          "default.clock.allowed-rates = [ 44100 ] }\n";
    std::string bus_error;
    // With --nofork the daemon stays the process that was spawned. Were it to go into the
    // background, the handle would hold a parent that had already ended.
    auto bus =
        server->spawn({"dbus-daemon", "--session", "--nofork", "--nosyslog",
                       "--address=" + server->server_environment_["DBUS_SESSION_BUS_ADDRESS"]},
                      server->server_environment_, "dbus", bus_error);
    if (!bus || !wait_for_file(base + "/run/bus", ready_timeout_ms)) {
      error = "the session bus did not start: " + bus_error;
      return nullptr;
    }
    // Kept apart from servers_, which crash empties, so a restarted server finds the bus still
    // running at the address its environment holds.
    server->bus_.push_back(std::move(*bus));
  }
  if (!server->launch(error)) {
    // The logs are copied into the message now, because returning destroys the server and removes
    // its folder with them.
    error += "\n" + server->log_tail();
    return nullptr;
  }
  return server;
}

std::optional<ChildProcess> SoundServer::spawn(const std::vector<std::string>& argv,
                                               const Environment& environment,
                                               const std::string& log, std::string& error) const {
  return spawn_grouped(argv, environment, base_ + "/logs/" + log + ".log", error);
}

bool SoundServer::wait_until(const std::vector<std::string>& argv, const std::string& expected,
                             milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const support::RunResult result = run(argv, client_environment_);
    // Both tests are needed: a listing succeeds with exit code 0 before the stream looked for is
    // in it. The command runs at least once, and the deadline is looked at only between runs, so
    // the wait can outlast the timeout by the length of a run.
    if (result.exit_code == 0 && result.output.find(expected) != std::string::npos) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll_interval_ms);
  }
}

bool SoundServer::launch(std::string& error) {
  const std::string run_dir = base_ + "/run";
  // A machine busy with builds must not starve the server: a server that runs late drops what
  // it should have played, which would pass for the player's fault. Where raising the priority
  // is not allowed, nice says so in the log and runs the server as it is.
  auto start = [&](std::vector<std::string> argv, const std::string& log) {
    // nice replaces itself with the program it is given, so the process kept is the server itself
    // and not a wrapper around it.
    argv.insert(argv.begin(), {"nice", "-n", "-15"});
    auto process = spawn(argv, server_environment_, log, error);
    if (process) servers_.push_back(std::move(*process));
    return process.has_value();
  };
  if (kind_ == ServerKind::pulseaudio) {
    // The server has to stay in the foreground to remain the process held here, and must not leave
    // when it is idle between two clients. Logging to stderr puts its messages into the file that
    // log_tail reads.
    if (!start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                "--use-pid-file=no", "--log-target=stderr", "--high-priority=yes", "--realtime=yes",
                "-L", "module-native-protocol-unix", "-L",
                "module-null-sink sink_name=null rate=44100 format=s16le channels=2", "-L",
                "module-always-sink"},
               "pulseaudio"))
      return false;
    if (!wait_until({"pactl", "info"}, "Server Name", ready_timeout_ms)) {
      error = "PulseAudio did not answer";
      return false;
    }
  } else {
    // In this order: WirePlumber and pipewire-pulse connect to the running daemon.
    if (!start({"pipewire"}, "pipewire")) return false;
    if (!wait_for_file(run_dir + "/pipewire-0", ready_timeout_ms)) {
      error = "PipeWire did not make its socket";
      return false;
    }
    if (!start({"wireplumber"}, "wireplumber") || !start({"pipewire-pulse"}, "pipewire-pulse"))
      return false;
    if (!wait_until({"pactl", "info"}, "Server Name", ready_timeout_ms)) {
      error = "pipewire-pulse did not answer";
      return false;
    }
    // PulseAudio is given its sink on the command line; here it is added through pipewire-pulse,
    // so only once that answers. The sink lives no longer than the server, so each launch adds it
    // again.
    const support::RunResult loaded =
        run({"pactl", "load-module", "module-null-sink", "sink_name=null", "rate=44100",
             "channels=2", "format=s16le"},
            client_environment_);
    if (loaded.exit_code != 0) {
      error = "cannot add the null sink: " + loaded.output;
      return false;
    }
  }
  // pipewire-pulse answers load-module before the sink is there to be made the default.
  const auto deadline = Clock::now() + ready_timeout_ms;
  // Setting the default must succeed and reading it back must show the name; while the first
  // fails, the second is not asked.
  while (run({"pactl", "set-default-sink", "null"}, client_environment_).exit_code != 0 ||
         run({"pactl", "get-default-sink"}, client_environment_).output.find("null") ==
             std::string::npos) {
    if (Clock::now() >= deadline) {
      error = "the null sink did not become the default";
      return false;
    }
    std::this_thread::sleep_for(poll_interval_ms);
  }
  return true;
}

bool SoundServer::unplug_sink(std::string& error) {
  const support::RunResult modules =
      run({"pactl", "list", "short", "modules"}, client_environment_);
  std::istringstream lines(modules.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("module-null-sink") == std::string::npos) continue;
    // The fields of a short listing are separated by tabs, the index first: a line "24", tab,
    // "module-null-sink" gives "24", which is what unload-module takes.
    const std::string index = line.substr(0, line.find('\t'));
    const support::RunResult unloaded = run({"pactl", "unload-module", index}, client_environment_);
    if (unloaded.exit_code == 0) return true;
    error = "cannot remove the null sink: " + unloaded.output;
    return false;
  }
  error = "no null sink to remove: " + modules.output;
  return false;
}

std::unique_ptr<Recorder> SoundServer::record(std::string& error, int latency_ms) {
  // The counter goes up for failed attempts too, so no two recordings of a server share a file;
  // the first is recording-1.raw.
  const std::string path = base_ + "/recording-" + std::to_string(++recordings_) + ".raw";
  // Raised like the server: a recorder left behind on a busy machine loses what it should have
  // recorded, which would pass for frames the player lost.
  std::vector<std::string> argv = {
      "nice",           "-n",           "-15",          "parec", "--device=null.monitor",
      "--format=s16le", "--rate=44100", "--channels=2", "--raw"};
  if (latency_ms > 0) argv.push_back("--latency-msec=" + std::to_string(latency_ms));
  // Does not go through spawn, which would put the output among the logs: parec writes the samples
  // to its standard output, so this file is the recording itself.
  auto process = spawn_grouped(argv, client_environment_, path, error);
  if (!process) return nullptr;
  // Recording has begun once the server lists the recorder's stream.
  if (!wait_until({"pactl", "list", "source-outputs"}, "parec", ready_timeout_ms)) {
    // The local handle ends the recorder's process on this return.
    error = "the recorder did not connect";
    return nullptr;
  }
  return std::make_unique<Recorder>(std::move(*process), path);
}

std::optional<ChildProcess> SoundServer::add_low_latency_client(std::string& error) {
  // /dev/zero has no end, so the client goes on playing zero samples, which add nothing to the
  // mix. At 44100 Hz the 10 ms asked for are 441 frames, or 1764 bytes.
  auto process =
      spawn({"nice", "-n", "-15", "pacat", "--playback", "--device=null", "--format=s16le",
             "--rate=44100", "--channels=2", "--raw", "--latency-msec=10", "/dev/zero"},
            client_environment_, "low-latency-client", error);
  if (!process) return std::nullopt;
  if (!wait_until({"pactl", "list", "sink-inputs"}, "pacat", ready_timeout_ms)) {
    error = "the low-latency client did not connect";
    return std::nullopt;
  }
  return process;
}

void SoundServer::crash() {
  // Backwards through the start order, so that what depends on the daemon dies before it. SIGKILL
  // leaves no server the chance to remove its own files, hence the removals below.
  for (auto server = servers_.rbegin(); server != servers_.rend(); ++server) server->crash();
  servers_.clear();
  // PulseAudio leaves its socket behind; a client must find nothing there.
  std::filesystem::remove_all(base_ + "/run/pulse");
  // If the old socket stayed, launch would find it at once and start WirePlumber before the new
  // daemon had made its own.
  std::filesystem::remove(base_ + "/run/pipewire-0");
  std::filesystem::remove(base_ + "/run/pipewire-0.lock");
}

bool SoundServer::restart(std::string& error) {
  // Has no effect after an earlier crash(): servers_ is empty by then, and removing a path that
  // does not exist is not an error.
  crash();
  return launch(error);
}

std::string SoundServer::log_tail() const {
  std::string text;
  std::error_code ignored;
  // With an error code given, a folder that cannot be opened yields no entries instead of an
  // exception. The order of the logs is whatever the file system returns.
  for (const auto& entry : std::filesystem::directory_iterator(base_ + "/logs", ignored))
    text += "--- " + entry.path().filename().string() + "\n" + tail_of(entry.path(), 1500);
  return text;
}

SoundServer::~SoundServer() {
  // The last started first: clients of the daemon before the daemon, the bus last.
  while (!servers_.empty()) servers_.pop_back();
  bus_.clear();
  std::error_code ignored;
  // The error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(base_, ignored);
}

ClientEnvironment::ClientEnvironment(const Environment& values) {
  // PATH and LANG do not point at the server, so this process keeps its own; the rest goes through
  // set, which saves the old value first.
  for (const auto& [name, value] : values)
    if (name != "PATH" && name != "LANG") set(name, value);
}

void ClientEnvironment::save(const std::string& name) {
  // Only the first change of a name is recorded. With "x" set to "y" and then to "z", a second
  // save would put "y" over the original "x".
  if (saved_.contains(name)) return;
  const char* old = getenv(name.c_str());
  // An empty optional means the variable was not set, which differs from set to an empty text: the
  // destructor unsets the one and restores the other. The value is copied because setenv may
  // invalidate what getenv returned.
  saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
}

void ClientEnvironment::set(const std::string& name, const std::string& value) {
  save(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void ClientEnvironment::unset(const std::string& name) {
  save(name);
  unsetenv(name.c_str());
}

ClientEnvironment::~ClientEnvironment() {
  // Each object restores what it found itself, so objects whose lives overlap on the same names
  // must end in reverse order of their creation.
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

}  // namespace sound_server
