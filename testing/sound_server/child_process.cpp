/*
 * Starts a program by fork and exec in a process group of its own and later ends that whole group
 * by signalling the negated pid. Both ChildProcess::spawn and run go through spawn_grouped, which
 * sends the child's output to a file; ChildProcess then holds the pid until it is ended or moved
 * away, while run polls for the exit itself and reads the file back. A pid_ of -1 means there is
 * nothing left to signal or reap, so the methods that end the process can be called repeatedly.
 */
#include "testing/sound_server/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

namespace sound_server {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::optional<pid_t> spawn_grouped(const std::vector<std::string>& argv,
                                   const Environment& environment, const std::string& output_path,
                                   std::string& error) {
  // Looked up on this process's PATH, not the one in `environment`. argv needs at least one
  // element, since at() throws on an empty one.
  const std::string program = find_program(argv.at(0));
  if (program.empty()) {
    error = argv[0] + " is not installed";
    return std::nullopt;
  }
  // The argument and environment arrays are built before the fork, because allocating in the child
  // of a threaded process could deadlock on a lock another thread held.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> entries;
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (output < 0) {
    error = "cannot write " + output_path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec in a threaded process. The child dies with
    // the test, however the test ends: a test killed for taking too long leaves no server behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal will come; the changed parent
    // pid shows it.
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask and ignored signals survive execve, so both are reset for the program to
    // start with the defaults.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
      ::signal(signal_number, SIG_DFL);
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) _exit(127);
    execve(program.c_str(), args.data(), envp.data());
    _exit(127);
  }
  close(output);
  if (pid < 0) {
    error = "cannot start " + argv[0] + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Also here, so that the group exists before anyone signals it.
  setpgid(pid, pid);
  return pid;
}

// Reaps `pid` if it has ended by `deadline`.
bool reaped_by(pid_t pid, Clock::time_point deadline) {
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // ECHILD counts as ended: an earlier running() may have reaped the process already.
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds{2});
  }
}

}  // namespace

std::optional<ChildProcess> ChildProcess::spawn(const std::vector<std::string>& argv,
                                                const Environment& environment,
                                                const std::string& output_path,
                                                std::string& error) {
  const std::optional<pid_t> pid = spawn_grouped(argv, environment, output_path, error);
  if (!pid) return std::nullopt;
  return ChildProcess(*pid);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The process held so far is ended before its pid is overwritten, since this object could not
    // reach it afterwards.
    kill_group();
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // WNOHANG gives 0 only while the child still runs. Once it has ended, this call reaps it, and
  // later calls get -1 and also return false.
  return waitpid(pid_, &status, WNOHANG) == 0;
}

void ChildProcess::kill_group(milliseconds grace) {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  if (!reaped_by(pid_, Clock::now() + grace)) {
    ::kill(-pid_, SIGKILL);
    reaped_by(pid_, Clock::now() + milliseconds{5'000});
  }
  // Whatever the leader left behind in its group goes too.
  ::kill(-pid_, SIGKILL);
  pid_ = -1;
}

void ChildProcess::crash() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  reaped_by(pid_, Clock::now() + milliseconds{5'000});
  pid_ = -1;
}

RunResult run(const std::vector<std::string>& argv, const Environment& environment,
              milliseconds timeout) {
  char path[] = "/tmp/sound-server-run-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  // mkstemp only reserves a unique name; spawn_grouped opens the path again and truncates it.
  close(fd);
  RunResult result;
  std::string error;
  const std::optional<pid_t> pid = spawn_grouped(argv, environment, path, error);
  if (!pid) {
    result.output = error;
  } else {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(*pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds{2});
    // Still 0 means the deadline passed: the group is killed, and the blocking waitpid reaps the
    // leader. exit_code then stays -1, as it does for a program ended by a signal.
    if (done == 0) {
      ::kill(-*pid, SIGKILL);
      waitpid(*pid, &status, 0);
    } else if (done == *pid && WIFEXITED(status)) {
      result.exit_code = WEXITSTATUS(status);
    }
    std::ifstream in(path);
    result.output.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::remove(path);
  return result;
}

std::string find_program(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = getenv("PATH");
  std::string directories =
      path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t begin = 0;
  while (begin <= directories.size()) {
    const std::size_t end = std::min(directories.find(':', begin), directories.size());
    const std::filesystem::path candidate =
        std::filesystem::path(directories.substr(begin, end - begin)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    begin = end + 1;
  }
  return {};
}

}  // namespace sound_server
