#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sound_server {

using Environment = std::map<std::string, std::string>;

// A program started in a process group of its own, with exactly the environment given (nothing of
// the caller's), its output going to a file. Ending it ends the whole group; it is killed as well
// when the thread that started it ends, or the process.
class ChildProcess {
 public:
  // Empty with `error` set when it cannot be started.
  static std::optional<ChildProcess> spawn(const std::vector<std::string>& argv,
                                           const Environment& environment,
                                           const std::string& output_path, std::string& error);
  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess() { kill_group(); }

  pid_t pid() const { return pid_; }
  bool running();
  // SIGTERM to the group, SIGKILL if it lingers; reaps the process.
  void kill_group(std::chrono::milliseconds grace = std::chrono::milliseconds{500});
  // SIGKILL to the group at once, as a crash would end it.
  void crash();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
};

struct RunResult {
  int exit_code = -1;  // -1: did not finish in time or could not start
  std::string output;
};

// Runs a program to its end (killed after `timeout`), its standard output and error collected.
RunResult run(const std::vector<std::string>& argv, const Environment& environment,
              std::chrono::milliseconds timeout = std::chrono::milliseconds{5'000});

// The full path of `program` on PATH, empty when there is none.
std::string find_program(const std::string& program);

}  // namespace sound_server
