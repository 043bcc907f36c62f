// process_probe: starts a program on an X display and measures it from the outside.
//   startup_ms   from the spawn to the first time the program's top-level window shows anything
//                on the screen: the MapNotify of its first top-level window (seen through
//                SubstructureNotify on the root), then the screen under the window polled every
//                --poll-ms until some pixel differs from the picture taken before the spawn.
//   map_ms       from the spawn to that MapNotify.
//   rows_final_ms with --final-rows N: from the spawn to the last change of the window's top N
//                rows during --settle-ms (startup_ms when they never changed): when the parts of
//                the window that a program paints after its first frame have arrived there.
//   first_sample_ms.I with --plays N and --audio-file FILE (the file SDL's disk driver writes):
//                from the play action (a synthetic click at --play-click X,Y of the window, or
//                the line --play-line written to the program's standard input) to the first byte
//                of sound that arrives in FILE, for play I; after each, once --sound-ms of sound
//                has played, the stop action (--stop-click, --stop-line) and a pause of as long.
//   playing_*    with --playing-ms: the play action (when there is one), --warmup-ms, then
//                utime+stime and the threads' context switches over --playing-ms.
//   idle_*       after --settle-ms more, the same over --idle-ms.
//   vmhwm_kb     VmHWM just before SIGTERM: the peak resident size of the program's own address
//                space. maxrss_kb, ru_maxrss from wait4 afterwards, keeps the high-water mark of
//                the address space before the exec too, so it is never below this probe's size.
//   cpu_s, elapsed_s  the whole process's utime+stime from wait4, and its time from spawn to end.
// --no-window measures a program without a window (from the spawn, after --settle-ms); with
// --wait-exit the program ends by itself (within --timeout-ms of the measurements) rather than on
// SIGTERM. --stdin-line writes a line to the program's standard input at the spawn (repeatable);
// with any line option its standard input is a pipe that is closed before it is ended.
// One "key value" per line on standard output; the program's own output goes to standard error.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/proc_stats.h"
#include "bench/sound_file_watch.h"
#include "bench/window_watch.h"
#include "testing/support/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::ThreadSample;
using std::chrono::milliseconds;

constexpr std::string_view usage =
    "usage: process_probe [--display :N] [--timeout-ms MS] [--poll-ms MS] [--settle-ms MS]\n"
    "                     [--idle-ms MS] [--final-rows N] [--no-window] [--wait-exit]\n"
    "                     [--stdin-line TEXT]... [--play-click X,Y | --play-line TEXT]\n"
    "                     [--stop-click X,Y | --stop-line TEXT] [--plays N --audio-file FILE]\n"
    "                     [--sound-ms MS] [--playing-ms MS] [--warmup-ms MS]\n"
    "                     -- COMMAND [ARGUMENT...]\n"
    "Exit status 0 measured, 1 the program showed no window or failed, 2 usage error.\n";

// What starts or stops the sound: a click on the window (x, y from its top left corner) or a
// line to the program's standard input.
struct Action {
  std::optional<std::pair<int, int>> click;
  std::optional<std::string> line;
  bool given() const { return click || line; }
};

struct Options {
  std::string display;
  milliseconds timeout_ms{20000};
  milliseconds poll_ms{1};
  milliseconds settle_ms{1000};
  milliseconds idle_ms{0};
  long long final_rows = 0;
  bool no_window = false;
  bool wait_exit = false;
  std::vector<std::string> stdin_lines;
  Action play;
  Action stop;
  long long plays = 0;
  std::string audio_file;
  milliseconds sound_ms{300};
  milliseconds playing_ms{0};
  milliseconds warmup_ms{2000};
  std::vector<std::string> command;

  bool pipes_stdin() const { return !stdin_lines.empty() || play.line || stop.line; }
};

std::optional<std::pair<int, int>> point_of(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string x(text.substr(0, comma)), y(text.substr(comma + 1));
  char* end = nullptr;
  const long across = std::strtol(x.c_str(), &end, 10);
  if (x.empty() || *end != '\0' || across < 0) return std::nullopt;
  const long down = std::strtol(y.c_str(), &end, 10);
  if (y.empty() || *end != '\0' || down < 0) return std::nullopt;
  return std::pair{static_cast<int>(across), static_cast<int>(down)};
}

std::optional<long long> number_of(const char* text) {
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || value < 0) return std::nullopt;
  return value;
}

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") {
      ++i;
      break;
    }
    if (argument == "--no-window") {
      options.no_window = true;
      continue;
    }
    if (argument == "--wait-exit") {
      options.wait_exit = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string_view text = argv[i + 1];
    if (argument == "--display" || argument == "--stdin-line" || argument == "--play-line" ||
        argument == "--stop-line" || argument == "--audio-file") {
      ++i;
      if (argument == "--display") options.display = text;
      if (argument == "--stdin-line") options.stdin_lines.emplace_back(text);
      if (argument == "--play-line") options.play.line = text;
      if (argument == "--stop-line") options.stop.line = text;
      if (argument == "--audio-file") options.audio_file = text;
      continue;
    }
    if (argument == "--play-click" || argument == "--stop-click") {
      const auto point = point_of(text);
      if (!point) return std::nullopt;
      ++i;
      (argument == "--play-click" ? options.play : options.stop).click = point;
      continue;
    }
    const auto value = number_of(argv[i + 1]);
    if (!value) return std::nullopt;
    ++i;
    if (argument == "--timeout-ms") {
      options.timeout_ms = milliseconds(*value);
    } else if (argument == "--poll-ms") {
      options.poll_ms = milliseconds(*value);
    } else if (argument == "--settle-ms") {
      options.settle_ms = milliseconds(*value);
    } else if (argument == "--idle-ms") {
      options.idle_ms = milliseconds(*value);
    } else if (argument == "--final-rows") {
      options.final_rows = *value;
    } else if (argument == "--plays") {
      options.plays = *value;
    } else if (argument == "--sound-ms") {
      options.sound_ms = milliseconds(*value);
    } else if (argument == "--playing-ms") {
      options.playing_ms = milliseconds(*value);
    } else if (argument == "--warmup-ms") {
      options.warmup_ms = milliseconds(*value);
    } else {
      return std::nullopt;
    }
  }
  for (; i < argc; ++i) options.command.push_back(argv[i]);
  if (options.command.empty() || options.timeout_ms.count() == 0) return std::nullopt;
  // Sound to wait for needs a way to start it and a file to find it in; clicks need a window.
  if (options.plays > 0 && (!options.play.given() || options.audio_file.empty()))
    return std::nullopt;
  if (options.no_window && (options.play.click || options.stop.click)) return std::nullopt;
  return options;
}

std::atomic<bool> interrupted{false};

void on_interrupt(int) { interrupted = true; }

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Sleeps in small steps so an interrupt ends the wait soon.
void idle_for(milliseconds duration) {
  const auto until = Clock::now() + duration;
  while (!interrupted && Clock::now() < until) {
    std::this_thread::sleep_for(std::min<Clock::duration>(milliseconds(50), until - Clock::now()));
  }
}

// The measured program, on the suites' child-process runner: its output goes to our standard
// error, so that our standard output holds only the figures.
class Child {
 public:
  bool spawn(const Options& options, std::string& error) {
    support::Environment environment = support::current_environment();
    if (!options.display.empty()) environment["DISPLAY"] = options.display;
    spawned_ = Clock::now();
    process_ = support::ChildProcess::spawn(options.command,
                                            {.environment = std::move(environment),
                                             .input_pipe = options.pipes_stdin(),
                                             .output = support::Output::to_errors},
                                            error);
    if (!process_) return false;
    pid_ = process_->pid();
    return true;
  }

  // Its pid, also once it has ended (for the report).
  pid_t pid() const { return pid_; }
  Clock::time_point spawned() const { return spawned_; }

  bool running() {
    if (ended_at_) return false;
    if (process_->running()) return true;
    ended_at_ = Clock::now();
    return false;
  }

  // A line to the program's standard input.
  bool send(const std::string& line) { return process_->write(line + "\n"); }

  // Ends the program's standard input, which ends a program that reads commands from it.
  void close_stdin() { process_->close_input(); }

  // SIGTERM, and SIGKILL when it has not ended within the grace time.
  void end() {
    close_stdin();
    if (!running()) return;
    process_->terminate(grace_ms);
    ended_at_ = Clock::now();
    killed_ = process_->end_signal() == SIGKILL;
  }

  // Once it has ended.
  std::optional<int> exit_status() {
    if (process_->end_signal() != 0) return std::nullopt;
    return process_->wait(milliseconds{0});
  }
  int end_signal() const { return process_->end_signal(); }
  bool killed() const { return killed_; }
  long long maxrss_kb() const { return process_->usage().ru_maxrss; }
  double cpu_s() const {
    const auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(process_->usage().ru_utime) + seconds(process_->usage().ru_stime);
  }
  double elapsed_s() const {
    return std::chrono::duration<double>(ended_at_.value_or(Clock::now()) - spawned_).count();
  }

 private:
  static constexpr milliseconds grace_ms{5000};
  std::optional<support::ChildProcess> process_;
  pid_t pid_ = -1;
  Clock::time_point spawned_;
  std::optional<Clock::time_point> ended_at_;
  bool killed_ = false;
};

void print(std::string_view key, double value) {
  std::printf("%.*s %.3f\n", static_cast<int>(key.size()), key.data(), value);
}

void print(std::string_view key, long long value) {
  std::printf("%.*s %lld\n", static_cast<int>(key.size()), key.data(), value);
}

// Thread names become part of a key: no spaces in them.
std::string key_part(std::string name) {
  for (char& c : name) {
    if (c == ' ' || c == '\t') c = '_';
  }
  return name;
}

// CPU and wake-ups over `period`, under keys that begin with `prefix`.
bool report_period(Child& child, milliseconds period, const std::string& prefix) {
  const auto cpu_before = bench::read_cpu_ticks(child.pid());
  const auto threads_before = bench::read_threads(child.pid());
  const auto started = Clock::now();
  idle_for(period);
  const auto cpu_after = bench::read_cpu_ticks(child.pid());
  const auto threads_after = bench::read_threads(child.pid());
  const double seconds = ms_between(started, Clock::now()) / 1000.0;
  if (!cpu_before || !cpu_after || !child.running()) {
    std::printf("error the program ended during %s\n", prefix.c_str());
    return false;
  }
  const double ticks_per_s = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const long long ticks = *cpu_after - *cpu_before;
  print(prefix + "_s", seconds);
  print(prefix + "_cpu_ticks", ticks);
  print(prefix + "_cpu_percent", 100.0 * static_cast<double>(ticks) / ticks_per_s / seconds);
  long long switches = 0;
  long long run_ns = 0;
  for (const auto& [tid, after] : threads_after) {
    const auto before = threads_before.find(tid);
    // A thread that started during the period counts from zero.
    const ThreadSample from = before == threads_before.end() ? ThreadSample{} : before->second;
    switches += after.switches - from.switches;
    run_ns += after.run_ns - from.run_ns;
    const std::string key = prefix + "_thread." + key_part(after.name) + "." + std::to_string(tid);
    print(key + ".wakeups_per_s", static_cast<double>(after.switches - from.switches) / seconds);
    print(key + ".cpu_ticks", after.cpu_ticks - from.cpu_ticks);
    print(key + ".cpu_ms_per_s", static_cast<double>(after.run_ns - from.run_ns) / 1e6 / seconds);
  }
  // From the threads' run times, which a tick-counted figure rounds to 10 ms.
  print(prefix + "_cpu_ms_per_s", static_cast<double>(run_ns) / 1e6 / seconds);
  print(prefix + "_threads", static_cast<long long>(threads_after.size()));
  print(prefix + "_wakeups_per_s", static_cast<double>(switches) / seconds);
  return true;
}

// Carries out a play or stop action: a click relative to the window or a line to the program.
bool act(const Action& action, Child& child, bench::WindowWatch* watch,
         const std::optional<bench::MappedWindow>& window, std::string& error) {
  if (action.line) {
    if (child.send(*action.line)) return true;
    error = "cannot write to the program's standard input";
    return false;
  }
  if (action.click && watch != nullptr && window) {
    return watch->click(window->x + action.click->first, window->y + action.click->second, error);
  }
  return true;
}

// Each play: the play action, the time to the first sound in the file, some sound, the stop.
bool measure_first_samples(const Options& options, Child& child, bench::WindowWatch* watch,
                           const std::optional<bench::MappedWindow>& window,
                           const std::function<bool()>& keep_waiting) {
  bench::SoundFileWatch sound(options.audio_file);
  constexpr std::chrono::microseconds sound_poll{200};
  constexpr std::chrono::seconds sound_limit{10};
  for (long long play = 1; play <= options.plays; ++play) {
    const long long from = sound.size();
    std::string error;
    const auto acted = Clock::now();
    if (!act(options.play, child, watch, window, error)) {
      std::printf("error %s\n", error.c_str());
      return false;
    }
    const auto heard = sound.wait_for_sound(from, sound_poll, acted + sound_limit, keep_waiting);
    if (!heard) {
      std::printf("error no sound arrived in %s within %llds of play %lld\n",
                  options.audio_file.c_str(), static_cast<long long>(sound_limit.count()), play);
      return false;
    }
    print("first_sample_ms." + std::to_string(play), ms_between(acted, *heard));
    idle_for(options.sound_ms);
    if (!act(options.stop, child, watch, window, error)) {
      std::printf("error %s\n", error.c_str());
      return false;
    }
    idle_for(options.sound_ms);
  }
  return true;
}

// After the window (if any) has shown and settled: the plays, playback, the idle period.
bool measure(const Options& options, Child& child, bench::WindowWatch* watch,
             const std::optional<bench::MappedWindow>& window,
             const std::function<bool()>& keep_waiting) {
  if (options.plays > 0 && !measure_first_samples(options, child, watch, window, keep_waiting)) {
    return false;
  }
  if (options.playing_ms.count() > 0) {
    std::string error;
    if (!act(options.play, child, watch, window, error)) {
      std::printf("error %s\n", error.c_str());
      return false;
    }
    idle_for(options.warmup_ms);
    if (!report_period(child, options.playing_ms, "playing")) return false;
  }
  if (options.idle_ms.count() > 0) {
    if (options.playing_ms.count() > 0 && options.stop.given()) {
      std::string error;
      if (!act(options.stop, child, watch, window, error)) {
        std::printf("error %s\n", error.c_str());
        return false;
      }
      idle_for(options.settle_ms);
    }
    return report_period(child, options.idle_ms, "idle");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::fputs(usage.data(), stderr);
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A program that ends early must not end the probe through its closed standard input.
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  std::unique_ptr<bench::WindowWatch> watch;
  if (!options->no_window) {
    watch = bench::WindowWatch::start(options->display, error);
    if (!watch) {
      std::printf("error %s\n", error.c_str());
      return 1;
    }
  }

  Child child;
  if (!child.spawn(*options, error)) {
    std::printf("error %s\n", error.c_str());
    return 1;
  }
  const auto spawned = child.spawned();
  std::printf("command %s\npid %d\n", options->command.front().c_str(), child.pid());
  for (const auto& line : options->stdin_lines) child.send(line);
  const auto deadline = spawned + options->timeout_ms;
  const auto keep_waiting = [&] { return !interrupted && child.running(); };

  int status = 0;
  std::optional<bench::MappedWindow> window;
  if (watch) {
    window = watch->wait_for_map(child.pid(), deadline, keep_waiting);
    if (!window) {
      std::printf("error no top-level window was mapped\n");
      status = 1;
    } else {
      print("map_ms", ms_between(spawned, Clock::now()));
      if (!watch->wait_for_paint(*window, options->poll_ms, deadline, keep_waiting)) {
        std::printf("error the window showed nothing\n");
        status = 1;
      } else {
        const auto painted = Clock::now();
        print("startup_ms", ms_between(spawned, painted));
        const auto ticks = bench::read_cpu_ticks(child.pid());
        if (ticks) {
          print("startup_cpu_ms",
                1000.0 * static_cast<double>(*ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)));
        }
        print("window_width", static_cast<long long>(window->width));
        print("window_height", static_cast<long long>(window->height));
        const auto settled = painted + options->settle_ms;
        if (options->final_rows > 0) {
          const int rows =
              static_cast<int>(std::min<long long>(options->final_rows, window->height));
          const auto rows_final = watch->last_change_of_rows(
              *window, rows, painted, options->poll_ms, settled, keep_waiting);
          if (rows_final) print("rows_final_ms", ms_between(spawned, *rows_final));
        }
        const auto left = std::chrono::duration_cast<milliseconds>(settled - Clock::now());
        if (left.count() > 0) idle_for(left);
      }
    }
  } else {
    idle_for(options->settle_ms);
  }
  if (status == 0 && !measure(*options, child, watch.get(), window, keep_waiting)) status = 1;

  if (const auto hwm = bench::read_status_value(child.pid(), "VmHWM"); hwm && child.running()) {
    print("vmhwm_kb", *hwm);
  }
  bool ended_by_itself = !child.running();
  if (options->wait_exit && !ended_by_itself) {
    child.close_stdin();
    const auto until = Clock::now() + options->timeout_ms;
    while (!interrupted && child.running() && Clock::now() < until) {
      std::this_thread::sleep_for(milliseconds(5));
    }
    if (child.running()) {
      std::printf("error the program did not end within %lld ms\n",
                  static_cast<long long>(options->timeout_ms.count()));
      status = 1;
    }
    ended_by_itself = true;
  }
  child.end();
  print("maxrss_kb", child.maxrss_kb());
  print("cpu_s", child.cpu_s());
  print("elapsed_s", child.elapsed_s());
  const std::optional<int> exit_status = child.exit_status();
  if (exit_status) {
    print("exit_status", static_cast<long long>(*exit_status));
  } else {
    print("exit_signal", static_cast<long long>(child.end_signal()));
  }
  if (child.killed()) std::printf("error the program did not end on SIGTERM\n");
  if (options->wait_exit) {
    if (exit_status != 0) {
      std::printf("error the program failed\n");
      status = 1;
    }
  } else if (ended_by_itself && status == 0) {
    std::printf("error the program ended by itself\n");
    status = 1;
  }
  if (interrupted) status = 1;
  return status;
}
