/*
 * Starts programs with fork and exec, exchanges text with them over pipes and sees to it that they
 * are ended and reaped. ChildProcess::spawn prepares descriptors, arguments and environment before
 * the fork, become arranges them in the child, and a close-on-exec pipe tells the parent whether
 * the exec failed. Once spawn has returned a process, wait alone reaps it: it stores the status
 * and sets pid_ to -1, so later calls of terminate and crash return at once. read_line and
 * read_to_end share the text read ahead in pending_. run joins these steps for a program that is
 * run to its end.
 */
#include "testing/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

extern char** environ;

namespace support {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a process killed outright may take to be reaped.
constexpr milliseconds reap_timeout_ms{5'000};

int remaining_ms(Clock::time_point deadline) {
  // Rounded up, so that 0.3 ms left gives 1 and not a poll that returns at once. A deadline that
  // has passed gives 0, since poll takes a negative timeout as no limit at all.
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, std::numeric_limits<int>::max()));
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  // -1 stands for no descriptor, so closing twice does nothing instead of closing a number that
  // has since been given to something else.
  fd = -1;
}

// Moves `fd` above the standard descriptors, so that setting up the child's 0, 1 and 2 cannot
// overwrite one it still has to copy (when this process runs with one of them closed).
int above_standard(int fd) {
  // A failed open passes through unchanged, so callers need to test only the result.
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  // Takes the lowest free number from 3 upwards: descriptor 1 becomes 5 when 3 and 4 are in use.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// The descriptors made for one child: the child's ends, and this process's ends of the pipes.
struct Descriptors {
  int child[3] = {-1, -1, -1};  // -1: inherited
  int input = -1, output = -1, errors = -1;
  // Runs on every way out of spawn in the parent. Closing the child's ends there matters: a write
  // end kept open here would keep the output pipe from ever reaching its end.
  ~Descriptors() {
    for (int& fd : child) close_fd(fd);
    close_fd(input);
    close_fd(output);
    close_fd(errors);
  }
};

bool make_pipe(int& read_end, int& write_end) {
  int ends[2];
  // The flag is set as the pipe is made, so that a child started by another thread at the same
  // moment does not carry the ends past its exec and hold the pipe open.
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  read_end = above_standard(ends[0]);
  write_end = above_standard(ends[1]);
  return read_end >= 0 && write_end >= 0;
}

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

bool open_null(int& fd, int flags) {
  fd = above_standard(open("/dev/null", flags | O_CLOEXEC));
  return fd >= 0;
}

// What the child's standard descriptors are to be, opened here before it is started.
bool open_descriptors(const ChildOptions& options, Descriptors& fds, std::string& error) {
  // Without an input pipe the child reads /dev/null, which is at its end at once, so it does not
  // wait for a terminal.
  if (!(options.input_pipe ? make_pipe(fds.child[0], fds.input)
                           : open_null(fds.child[0], O_RDONLY)))
    return error = system_error("no standard input"), false;
  if (options.output == Output::file) {
    fds.child[1] = above_standard(
        open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fds.child[1] < 0) return error = system_error("cannot write " + options.output_file), false;
  }
  // Output::file has been opened above and Output::to_errors is a copy made later in become, so
  // neither has anything to open here.
  const bool output = options.output == Output::discarded ? open_null(fds.child[1], O_WRONLY)
                      : options.output == Output::pipe    ? make_pipe(fds.output, fds.child[1])
                                                          : true;
  const bool errors = options.errors == Errors::discarded ? open_null(fds.child[2], O_WRONLY)
                      : options.errors == Errors::pipe    ? make_pipe(fds.errors, fds.child[2])
                                                          : true;
  if (!output || !errors) return error = system_error("no standard output or error"), false;
  return true;
}

// In the child, between fork and exec: only calls that are safe there in a threaded process.
[[noreturn]] void become(const std::string& program, char* const argv[], char* const envp[],
                         const ChildOptions& options, const int child_fds[3], pid_t parent,
                         int report) {
  // The kernel kills the child when the thread that forked it ends, so a test program that dies
  // does not leave it running.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent ended before the call above, no death signal is to come. The child then has
  // another parent, and leaves by itself.
  if (getppid() != parent) _exit(127);
  if (options.own_group) setpgid(0, 0);
  // Blocked and ignored signals are inherited across an exec. Without this reset a caller that
  // blocks or ignores SIGTERM would start programs that do not react to the SIGTERM terminate
  // sends. SIGKILL and SIGSTOP refuse the call, which has no effect here.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number)
    ::signal(signal_number, SIG_DFL);
  // dup2 leaves the copy without close-on-exec, so it outlives the exec. The sources all lie above
  // 2, so no copy overwrites a later source, and none is copied onto itself, which would leave its
  // flag set.
  for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target)
    if (child_fds[target] >= 0 && dup2(child_fds[target], target) < 0) _exit(127);
  if (options.output == Output::to_errors && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) _exit(127);
  // Made after the loop, once descriptor 1 is final. The two then share one file position, so
  // output and errors written to a file follow each other instead of overwriting.
  if (options.errors == Errors::with_output && dup2(STDOUT_FILENO, STDERR_FILENO) < 0) _exit(127);
  execve(program.c_str(), argv, envp);
  // execve returns only when it fails. errno is kept before the write can change it, and the
  // parent turns the number into a message.
  const int failure = errno;
  (void)!write(report, &failure, sizeof failure);
  _exit(127);
}

// Writes all of `text`, without the SIGPIPE that would end this process when the reader is gone.
bool write_all(int fd, const std::string& text) {
  sigset_t broken_pipe, old_mask, pending;
  sigemptyset(&broken_pipe);
  sigaddset(&broken_pipe, SIGPIPE);
  // The SIGPIPE of a failed write goes to the thread that wrote, so blocking it in this thread is
  // enough; it stays pending until it is taken below.
  pthread_sigmask(SIG_BLOCK, &broken_pipe, &old_mask);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  std::size_t written = 0;
  int failure = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    if (count >= 0) {
      written += static_cast<std::size_t>(count);
    } else if (errno != EINTR) {
      failure = errno;
      break;
    }
  }
  // Takes the signal this write caused before the old mask lets it through. One that was pending
  // already is left alone: it was not caused here, and two of the same kind are held as one.
  if (failure == EPIPE && !was_pending) {
    // A timeout of zero only collects what is pending and does not wait.
    const timespec at_once{};
    sigtimedwait(&broken_pipe, nullptr, &at_once);
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return written == text.size();
}

// Appends what `fd` has to `text`; closes it at its end.
void read_some(int& fd, std::string& text) {
  char buffer[4096];
  // One read for each call, because a second could block after poll has reported data once. An
  // error other than an interruption counts as the end, and closing sets `fd` to -1, which the
  // reading loops test.
  const ssize_t count = read(fd, buffer, sizeof buffer);
  if (count > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
  } else if (count == 0 || errno != EINTR) {
    close_fd(fd);
  }
}

}  // namespace

Environment current_environment() {
  Environment environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Split at the first equals sign, so "A=b=c" gives "A" the value "b=c". An entry without one
    // is skipped, and of two entries with the same name the first is kept.
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos)
      environment.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return environment;
}

std::string find_program(const std::string& program) {
  // A name with a slash is a path and is returned unchecked; if it cannot be run, spawn reports
  // the failed exec.
  if (program.find('/') != std::string::npos) return program;
  const char* path = getenv("PATH");
  const std::string directories =
      path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t begin = 0;
  // The equality lets an empty last entry count as the current folder. With "/bin:" the first turn
  // looks in /bin and moves `begin` to 5, the length; the second looks for the bare name, and 6
  // ends the loop.
  while (begin <= directories.size()) {
    const std::size_t end = std::min(directories.find(':', begin), directories.size());
    const std::filesystem::path candidate =
        std::filesystem::path(directories.substr(begin, end - begin)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    begin = end + 1;
  }
  return {};
}

std::optional<ChildProcess> ChildProcess::spawn(const std::vector<std::string>& argv,
                                                const ChildOptions& options, std::string& error) {
  if (argv.empty() || argv[0].empty()) {
    error = "no program to start";
    return std::nullopt;
  }
  // Searched on this process's PATH, not on one in options.environment. It happens before the
  // fork, as do the arrays below, because the child of a threaded process must not allocate
  // memory.
  const std::string program = find_program(argv[0]);
  if (program.empty()) {
    error = argv[0] + " is not installed";
    return std::nullopt;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> entries;
  std::vector<char*> envp;
  if (options.environment) {
    for (const auto& [name, value] : *options.environment) entries.push_back(name + "=" + value);
    // The pointers are taken only when `entries` is complete: growing the vector moves its
    // strings, and short ones hold their characters inside themselves.
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  Descriptors fds;
  int report_read = -1, report_write = -1;
  if (!open_descriptors(options, fds, error)) return std::nullopt;
  if (!make_pipe(report_read, report_write)) {
    error = system_error("no pipe");
    return std::nullopt;
  }
  // Taken before the fork, so that the child can tell whether its parent is still the process that
  // started it.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0)
    become(program, args.data(), options.environment ? envp.data() : environ, options, fds.child,
           parent, report_write);
  // Must be closed before the read below, which would otherwise wait for an end that this process
  // itself holds off.
  close(report_write);
  if (pid < 0) {
    close(report_read);
    error = system_error("cannot start " + argv[0]);
    return std::nullopt;
  }
  // Also here, so that the group exists before anyone signals it.
  if (options.own_group) setpgid(pid, pid);
  // The report pipe closes at the exec; before that, the child writes why it failed.
  int failure = 0;
  ssize_t count;
  // Waits until the exec closes the child's end, which reads as 0 bytes, or until an error number
  // arrives. A child that leaves before its exec without writing also gives 0 bytes; its exit code
  // 127 then comes from wait.
  while ((count = read(report_read, &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close(report_read);
  if (count > 0) {
    // No ChildProcess is made for this child, so it is reaped here.
    waitpid(pid, nullptr, 0);
    error = "cannot run " + program + ": " + std::strerror(failure);
    return std::nullopt;
  }
  // The exchange takes these ends out of `fds`, whose destructor would otherwise close them on
  // return.
  ChildProcess process(pid, options, std::exchange(fds.input, -1), std::exchange(fds.output, -1),
                       std::exchange(fds.errors, -1));
  return process;
}

// The pidfd becomes readable when the process ends, so its end can be polled together with the
// pipes. Where the kernel does not offer it the call gives -1, and wait and read_to_end look at
// short intervals instead.
ChildProcess::ChildProcess(pid_t pid, const ChildOptions& options, int input, int output,
                           int errors)
    : pid_(pid),
      // Through syscall(): the <sys/pidfd.h> of glibc 2.36 declares pidfd_open without C linkage.
      pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))),
      own_group_(options.own_group),
      grace_ms_(options.grace_ms),
      input_(input),
      output_(output),
      errors_(errors) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // A process this object already holds is ended before the other is taken over.
    release();
    // With -1 left in the process id and the descriptors, the destructor of `other` has nothing to
    // end or close.
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    own_group_ = other.own_group_;
    grace_ms_ = other.grace_ms_;
    exit_status_ = std::exchange(other.exit_status_, std::nullopt);
    end_signal_ = other.end_signal_;
    usage_ = other.usage_;
    input_ = std::exchange(other.input_, -1);
    output_ = std::exchange(other.output_, -1);
    errors_ = std::exchange(other.errors_, -1);
    pending_ = std::exchange(other.pending_, {});
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  // Closed first, so that a program reading its input to the end can finish by itself. The output
  // pipes stay open until after terminate, so that what the program writes while ending still has
  // a reader.
  close_input();
  terminate(grace_ms_);
  close_fd(pidfd_);
  close_fd(output_);
  close_fd(errors_);
}

// More than a test: a wait of zero reaps a child that has ended, which stores its status and sets
// pid_ to -1.
bool ChildProcess::running() { return pid_ > 0 && !wait(milliseconds{0}); }

bool ChildProcess::write(const std::string& text) { return input_ >= 0 && write_all(input_, text); }

void ChildProcess::close_input() { close_fd(input_); }

std::optional<std::string> ChildProcess::read_line(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // One read can bring several lines, so the kept text is served first. From "a", "b" and an
    // unfinished "c" the first two calls return "a" and "b", and "c" stays.
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    // At the end of the output a last line without a newline is still returned, once; after that
    // the result is empty.
    if (output_ < 0) {
      if (pending_.empty()) return std::nullopt;
      return std::exchange(pending_, {});
    }
    pollfd ready{.fd = output_, .events = POLLIN, .revents = 0};
    const int polled = poll(&ready, 1, remaining_ms(deadline));
    // On a timeout an unfinished line stays in pending_ for the next call.
    if (polled == 0 || (polled < 0 && errno != EINTR)) return std::nullopt;
    if (polled > 0) read_some(output_, pending_);
  }
}

bool ChildProcess::read_to_end(std::string& output, std::string& errors, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  output += std::exchange(pending_, {});
  while (output_ >= 0 || errors_ >= 0) {
    // Asked before the poll, so that all the process wrote before its end is already in the pipes
    // when the poll looks at them.
    const bool ended = wait(milliseconds{0}).has_value();
    pollfd ready[3];
    nfds_t count = 0;
    // The pidfd wakes the poll when the process ends while one of its own children still holds a
    // pipe open.
    for (const int fd : {output_, errors_, ended ? -1 : pidfd_})
      if (fd >= 0) ready[count++] = {.fd = fd, .events = POLLIN, .revents = 0};
    int poll_ms = ended ? 0 : remaining_ms(deadline);
    // Without a descriptor that tells of its end, it is looked at now and then.
    if (!ended && pidfd_ < 0) poll_ms = std::min(poll_ms, 10);
    const int polled = poll(ready, count, poll_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return false;
    if (polled == 0) {
      // Once the process has ended, the poll does not wait, and finding nothing means its output
      // has been taken. Waiting for the pipes to close could last as long as a child it left
      // behind.
      if (ended) break;
      if (Clock::now() >= deadline) return false;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (ready[i].revents == 0) continue;
      if (ready[i].fd == output_) read_some(output_, output);
      if (ready[i].fd == errors_) read_some(errors_, errors);
    }
  }
  close_fd(output_);
  close_fd(errors_);
  return true;
}

std::optional<int> ChildProcess::wait(milliseconds timeout) {
  // The status is kept, so asking again after the end gives the same answer.
  if (exit_status_ || pid_ <= 0) return exit_status_;
  const auto deadline = Clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t done = wait4(pid_, &status, WNOHANG, &usage_);
    // ECHILD means there is no such child left to reap, so its status is unknown and recorded as
    // -1. An exit with code 3 gives 3; a death by SIGKILL gives -1, with 9 in end_signal_.
    if (done == pid_ || (done < 0 && errno == ECHILD)) {
      exit_status_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      end_signal_ = done == pid_ && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      pid_ = -1;
      close_fd(pidfd_);
      return exit_status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    if (pidfd_ >= 0) {
      pollfd ended{.fd = pidfd_, .events = POLLIN, .revents = 0};
      poll(&ended, 1, remaining_ms(deadline));
    } else {
      std::this_thread::sleep_for(milliseconds{2});
    }
  }
}

void ChildProcess::terminate(milliseconds grace) {
  if (!running()) return;
  // Copied because wait sets pid_ to -1 when it reaps the leader, and the group is still signalled
  // after that. A negative number given to kill means the whole group.
  const pid_t group = pid_;
  ::kill(own_group_ ? -group : group, SIGTERM);
  if (!wait(grace)) {
    ::kill(own_group_ ? -group : group, SIGKILL);
    wait(reap_timeout_ms);
  }
  // Whatever the leader left behind in its group goes too.
  if (own_group_) ::kill(-group, SIGKILL);
}

void ChildProcess::crash() {
  if (!running()) return;
  const pid_t group = pid_;
  ::kill(own_group_ ? -group : group, SIGKILL);
  wait(reap_timeout_ms);
  if (own_group_) ::kill(-group, SIGKILL);
}

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  // A failed start and a timeout are reported in the same text that receives the program's errors.
  std::string& errors = options.errors_apart ? result.errors : result.output;
  std::string error;
  auto process =
      ChildProcess::spawn(argv,
                          {.environment = options.environment,
                           .input_pipe = !options.input.empty(),
                           .output = Output::pipe,
                           .errors = options.errors_apart ? Errors::pipe : Errors::with_output,
                           .own_group = true},
                          error);
  if (!process) {
    errors += error;
    return result;
  }
  const auto deadline = Clock::now() + options.timeout;
  process->write(options.input);
  // Gives the program the end of its input; one that reads until then would otherwise run into the
  // timeout.
  process->close_input();
  const bool ended = process->read_to_end(result.output, result.errors, options.timeout);
  // A program can close its output and go on running, so its end is waited for too, within what is
  // left of the same deadline.
  const std::optional<int> status = process->wait(milliseconds{remaining_ms(deadline)});
  if (!ended || !status) {
    process->terminate(milliseconds{500});
    // What the program wrote before it was stopped stays in the result, with this message added.
    errors += argv[0] + " did not finish within " + std::to_string(options.timeout.count()) + " ms";
    return result;
  }
  result.exit_code = *status;
  return result;
}

}  // namespace support
