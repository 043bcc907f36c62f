// virtual-drive: runs a command with a virtual CD-ROM drive at /dev/sr0 holding a disc image.
//
//   virtual-drive [--spin-up MS] [--open] (DISC.cue | --empty) -- COMMAND [ARGUMENT...]
//
// The command runs under umockdev's preload and sees the drive; this process answers it. Lines
// on standard input move the tray and the disc as a person at the drive would:
//   open | close | insert DISC.cue | remove | spin-up MS
// The command's standard input is /dev/null; its exit status is this program's.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/virtual_drive/virtual_drive.h"

extern char** environ;

namespace {

constexpr const char* usage =
    "usage: virtual-drive [--spin-up MS] [--open] (DISC.cue | --empty) -- COMMAND [ARGUMENT...]\n"
    "Standard input: open, close, insert DISC.cue, remove, spin-up MS (one a line).\n";

std::atomic<pid_t> child{-1};

void forward(int signal_number) {
  const pid_t pid = child.load();
  if (pid > 0) kill(pid, signal_number);
}

std::optional<int> milliseconds_in(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// One line of standard input; false for a line that means nothing.
bool run_line(virtual_drive::VirtualDrive& drive, const std::string& line) {
  const auto space = line.find(' ');
  const std::string word = line.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  std::string error;
  if (word == "open" && rest.empty()) {
    drive.open_tray();
  } else if (word == "close" && rest.empty()) {
    drive.close_tray();
  } else if (word == "remove" && rest.empty()) {
    drive.remove_disc();
  } else if (word == "insert" && !rest.empty()) {
    if (!drive.insert(rest, error)) {
      std::fprintf(stderr, "virtual-drive: %s\n", error.c_str());
      return false;
    }
  } else if (word == "spin-up" && milliseconds_in(rest)) {
    drive.spin_up_now(virtual_drive::milliseconds{*milliseconds_in(rest)});
  } else {
    std::fprintf(stderr,
                 "virtual-drive: unknown line '%s' (open, close, insert FILE, remove, "
                 "spin-up MS)\n",
                 line.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  virtual_drive::DriveOptions options;
  bool empty = false;
  int at = 1;
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
    const std::string argument = argv[at];
    if (argument == "--spin-up" && at + 1 < argc && milliseconds_in(argv[at + 1])) {
      options.spin_up = virtual_drive::milliseconds{*milliseconds_in(argv[++at])};
    } else if (argument == "--open") {
      options.tray_open = true;
    } else if (argument == "--empty") {
      empty = true;
    } else if (argument == "--help") {
      std::fputs(usage, stdout);
      return 0;
    } else if (!argument.empty() && argument[0] != '-' && options.disc.empty()) {
      options.disc = argument;
    } else {
      std::fprintf(stderr, "virtual-drive: unexpected argument '%s'\n%s", argument.c_str(), usage);
      return 2;
    }
  }
  if (at + 1 >= argc || (options.disc.empty() && !empty) || (empty && !options.disc.empty())) {
    std::fputs(usage, stderr);
    return 2;
  }

  std::string error;
  auto drive = virtual_drive::VirtualDrive::create(options, error);
  if (!drive) {
    std::fprintf(stderr, "virtual-drive: %s\n", error.c_str());
    return 1;
  }

  std::vector<std::string> base;
  for (char** entry = environ; *entry != nullptr; ++entry) base.emplace_back(*entry);
  std::vector<std::string> environment = drive->preloaded_environment(base);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // Ctrl+C reaches the command through the terminal; this process stays to clean up after it.
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, forward);
  signal(SIGHUP, forward);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  // Standard input moves the tray; the command reads none of it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, argv[at + 1], &actions, &attributes, argv + at + 1, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    std::fprintf(stderr, "virtual-drive: cannot run %s: %s\n", argv[at + 1],
                 std::strerror(spawned));
    return 127;
  }
  child = pid;

  // The drive goes when the command ends, so the reader checks it is still there.
  std::mutex drive_mutex;
  bool drive_gone = false;
  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      std::lock_guard lock(drive_mutex);
      if (drive_gone) return;
      run_line(*drive, line);
    }
  });
  reader.detach();

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(drive_mutex);
    drive_gone = true;
    drive.reset();
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
