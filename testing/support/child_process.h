#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

using Environment = std::map<std::string, std::string>;

// This process's environment as it is now, to hand on to a child with changes.
Environment current_environment();

// The full path of `program` on PATH (a name holding a slash is taken as it is), empty when
// there is none.
std::string find_program(const std::string& program);

// Where a child's standard output goes.
enum class Output {
  inherited,  // this process's
  discarded,  // /dev/null
  pipe,       // read with read_line() or read_to_end()
  file,       // the file ChildOptions::output_file names, written from its start
  to_errors,  // this process's standard error (which keeps this one's output its own)
};

// Where a child's standard error goes.
enum class Errors {
  inherited,
  discarded,
  pipe,         // read with read_to_end()
  with_output,  // wherever the standard output goes
};

struct ChildOptions {
  // Exactly these variables and nothing of the caller's; unset, the caller's environment as it is
  // when the child starts (current_environment() gives it to change).
  std::optional<Environment> environment{};
  // Standard input a pipe for write(), else /dev/null.
  bool input_pipe = false;
  Output output = Output::inherited;
  std::string output_file{};
  Errors errors = Errors::inherited;
  // A process group of its own, led by the child: stopping it then stops everything it started.
  bool own_group = false;
  // How long the destructor lets the child end on SIGTERM before it kills it.
  std::chrono::milliseconds grace_ms{500};
};

// A program started as a child of the calling thread: it is killed when that thread ends (or the
// process, however it ends, so that a test killed for taking too long leaves nothing behind), and
// stopped (terminate()) when this goes away.
class ChildProcess {
 public:
  // Empty with `error` set when it cannot be started: the program is not there or cannot be run,
  // or a file or pipe cannot be made.
  static std::optional<ChildProcess> spawn(const std::vector<std::string>& argv,
                                           const ChildOptions& options, std::string& error);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // -1 once it has been reaped.
  pid_t pid() const { return pid_; }
  bool running();

  // Writes `text` to its standard input; false when it does not read it any more.
  bool write(const std::string& text);
  // Its standard input reaches its end.
  void close_input();
  // The next line of its standard output without the newline (the last one may lack it); empty
  // at the end of the output or when no line came within `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Reads its standard output and error (those that are pipes), appending to `output` and
  // `errors`, until both end or it has ended and what it wrote is read (a process it started may
  // hold them open for longer); false when neither had happened within `timeout`.
  bool read_to_end(std::string& output, std::string& errors, std::chrono::milliseconds timeout);

  // Waits for it to end: the status it exited with, or -1 when a signal ended it; empty when it
  // still runs after `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // SIGTERM (to its group when it has one), SIGKILL when it lingers past `grace`; reaps it.
  // Whatever is left of its own group is killed too. Nothing, once it has ended by itself.
  void terminate(std::chrono::milliseconds grace);
  // SIGKILL (to its group when it has one) at once, as a crash would end it; reaps it.
  void crash();

  // Once it has been reaped: the signal that ended it (0 when it exited), and what it and the
  // children it waited for used (wait4's account: CPU times, peak resident size).
  int end_signal() const { return end_signal_; }
  const rusage& usage() const { return usage_; }

 private:
  ChildProcess(pid_t pid, const ChildOptions& options, int input, int output, int errors);
  void release();

  pid_t pid_ = -1;
  int pidfd_ = -1;  // readable once it has ended; -1 where the kernel has none
  bool own_group_ = false;
  std::chrono::milliseconds grace_ms_{0};
  std::optional<int> exit_status_;
  int end_signal_ = 0;
  rusage usage_{};
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  std::string pending_;  // read from the output pipe past the last line returned
};

// What a run to the end gave. Why the program could not start or did not finish is added where
// its standard error went.
struct RunResult {
  int exit_code = -1;  // -1: a signal ended it, it did not finish in time or could not start
  std::string output;  // its standard output, and its standard error unless kept apart
  std::string errors;  // its standard error when kept apart
};

struct RunOptions {
  std::optional<Environment> environment{};  // as in ChildOptions
  // All of its standard input (else it is empty), written before its output is read: a few lines.
  std::string input{};
  bool errors_apart = false;  // its standard error in RunResult::errors
  std::chrono::milliseconds timeout{5'000};
};

// Runs a program to its end in a process group of its own (all of it stopped after the timeout,
// and then says so), its output collected.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace support
