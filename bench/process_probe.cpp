// process_probe: starts a program on an X display and measures it from the outside.
//   startup_ms   from the spawn to the first time the program's top-level window shows anything
//                on the screen: the MapNotify of its first top-level window (seen through
//                SubstructureNotify on the root), then the screen under the window polled every
//                --poll-ms until some pixel differs from the picture taken before the spawn.
//   map_ms       from the spawn to that MapNotify.
//   rows_final_ms with --final-rows N: from the spawn to the last change of the window's top N
//                rows during --settle-ms (startup_ms when they never changed): when the parts of
//                the window that a program paints after its first frame have arrived there.
//   idle_*       after --settle-ms more, utime+stime and the threads' context switches over
//                --idle-ms (percent of one core; a switch is about one wake-up when idle).
//   vmhwm_kb     VmHWM just before SIGTERM: the peak resident size of the program's own address
//                space. maxrss_kb, ru_maxrss from wait4 afterwards, keeps the high-water mark of
//                the address space before the exec too, so it is never below this probe's size.
// One "key value" per line on standard output; the program's own output goes to standard error.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/proc_stats.h"
#include "bench/window_watch.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view usage =
    "usage: process_probe [--display :N] [--timeout-ms MS] [--poll-ms MS] [--settle-ms MS]\n"
    "                     [--idle-ms MS] [--final-rows N] -- COMMAND [ARGUMENT...]\n"
    "Exit status 0 measured, 1 the program showed no window or failed, 2 usage error.\n";

struct Options {
  std::string display;
  milliseconds timeout_ms{20000};
  milliseconds poll_ms{1};
  milliseconds settle_ms{1000};
  milliseconds idle_ms{0};
  long long final_rows = 0;
  std::vector<char*> command;
};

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
    if (i + 1 >= argc) return std::nullopt;
    if (argument == "--display") {
      options.display = argv[++i];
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
    } else {
      return std::nullopt;
    }
  }
  for (; i < argc; ++i) options.command.push_back(argv[i]);
  if (options.command.empty() || options.timeout_ms.count() == 0) return std::nullopt;
  options.command.push_back(nullptr);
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

class Child {
 public:
  bool spawn(const Options& options, std::string& error) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (!options.display.empty() && std::strncmp(*variable, "DISPLAY=", 8) == 0) continue;
      variables.emplace_back(*variable);
    }
    if (!options.display.empty()) variables.push_back("DISPLAY=" + options.display);
    std::vector<char*> environment;
    for (auto& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is ours, for the figures.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    const int result = posix_spawnp(&pid_, options.command.front(), &actions, nullptr,
                                    options.command.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
      error = std::string("cannot start ") + options.command.front() + ": " + std::strerror(result);
      return false;
    }
    return true;
  }

  pid_t pid() const { return pid_; }

  bool running() {
    if (ended_) return false;
    if (::wait4(pid_, &status_, WNOHANG, &usage_) == pid_) ended_ = true;
    return !ended_;
  }

  // SIGTERM, and SIGKILL when it has not ended within the grace time.
  void end() {
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + grace_ms;
    while (running() && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
    if (running()) {
      ::kill(pid_, SIGKILL);
      ::wait4(pid_, &status_, 0, &usage_);
      ended_ = true;
      killed_ = true;
    }
  }

  int status() const { return status_; }
  bool killed() const { return killed_; }
  long long maxrss_kb() const { return usage_.ru_maxrss; }

 private:
  static constexpr milliseconds grace_ms{5000};
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  bool killed_ = false;
  rusage usage_{};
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

void report_idle(Child& child, milliseconds idle_ms) {
  const auto cpu_before = bench::read_cpu_ticks(child.pid());
  const auto threads_before = bench::read_threads(child.pid());
  const auto started = Clock::now();
  idle_for(idle_ms);
  const auto cpu_after = bench::read_cpu_ticks(child.pid());
  const auto threads_after = bench::read_threads(child.pid());
  const double seconds = ms_between(started, Clock::now()) / 1000.0;
  if (!cpu_before || !cpu_after || !child.running()) {
    std::printf("error the program ended while idle\n");
    return;
  }
  const double ticks_per_s = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const long long ticks = *cpu_after - *cpu_before;
  print("idle_s", seconds);
  print("idle_cpu_ticks", ticks);
  print("idle_cpu_percent", 100.0 * static_cast<double>(ticks) / ticks_per_s / seconds);
  long long switches = 0;
  for (const auto& [tid, after] : threads_after) {
    const auto before = threads_before.find(tid);
    // A thread that started during the period counts from zero.
    const long long from = before == threads_before.end() ? 0 : before->second.switches;
    switches += after.switches - from;
    const std::string key = "idle_thread." + key_part(after.name) + "." + std::to_string(tid);
    print(key + ".wakeups_per_s", static_cast<double>(after.switches - from) / seconds);
    const long long ticks_from = before == threads_before.end() ? 0 : before->second.cpu_ticks;
    print(key + ".cpu_ticks", after.cpu_ticks - ticks_from);
  }
  print("idle_threads", static_cast<long long>(threads_after.size()));
  print("idle_wakeups_per_s", static_cast<double>(switches) / seconds);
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

  std::string error;
  auto watch = bench::WindowWatch::start(options->display, error);
  if (!watch) {
    std::printf("error %s\n", error.c_str());
    return 1;
  }

  Child child;
  const auto spawned = Clock::now();
  if (!child.spawn(*options, error)) {
    std::printf("error %s\n", error.c_str());
    return 1;
  }
  std::printf("command %s\npid %d\n", options->command.front(), child.pid());
  const auto deadline = spawned + options->timeout_ms;
  const auto keep_waiting = [&] { return !interrupted && child.running(); };

  int status = 0;
  const auto window = watch->wait_for_map(child.pid(), deadline, keep_waiting);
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
        const int rows = static_cast<int>(std::min<long long>(options->final_rows, window->height));
        const auto rows_final = watch->last_change_of_rows(*window, rows, painted, options->poll_ms,
                                                           settled, keep_waiting);
        if (rows_final) print("rows_final_ms", ms_between(spawned, *rows_final));
      }
      const auto left = std::chrono::duration_cast<milliseconds>(settled - Clock::now());
      if (left.count() > 0) idle_for(left);
      if (options->idle_ms.count() > 0) report_idle(child, options->idle_ms);
    }
  }

  if (const auto hwm = bench::read_status_value(child.pid(), "VmHWM"); hwm && child.running()) {
    print("vmhwm_kb", *hwm);
  }
  const bool ended_by_itself = !child.running();
  child.end();
  print("maxrss_kb", child.maxrss_kb());
  if (WIFEXITED(child.status())) {
    print("exit_status", static_cast<long long>(WEXITSTATUS(child.status())));
  } else if (WIFSIGNALED(child.status())) {
    print("exit_signal", static_cast<long long>(WTERMSIG(child.status())));
  }
  if (child.killed()) std::printf("error the program did not end on SIGTERM\n");
  if (ended_by_itself && status == 0) {
    std::printf("error the program ended by itself\n");
    status = 1;
  }
  if (interrupted) status = 1;
  return status;
}
