// mcish: sends MCI command strings, from its arguments or one a line from standard input.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/mci/mci.h"
#include "platform/win32/win32.h"
#include "tools/mcish/console.h"

namespace {

constexpr std::string_view usage =
    "usage: mcish [COMMAND...]\n"
    "Sends each COMMAND (or each line of standard input when there are none) with\n"
    "mciSendStringA and prints one line per command: the reply, or 'error N: TEXT'.\n"
    "Empty lines and lines starting with '#' are skipped; ':sleep MS' waits.\n"
    "Ctrl+C during a command sent with 'wait' presses the break key; a second one\n"
    "during the same command (the break key turned off or changed) ends mcish.\n"
    "Exit status: 0 all commands succeeded, 1 one failed or the replies could not\n"
    "be written, 2 usage error.\n";

std::atomic<bool> command_waits{false};  // a command sent with "wait" is running
std::atomic<int> interrupts_in_command{0};
std::atomic<bool> ending{false};

// Ends the console from the signal thread: the devices are closed first, which also ends the
// wait of the command still running.
[[noreturn]] void end_on_interrupt() {
  ending = true;
  platform::mci::mciSendStringA("close all", nullptr, 0, 0);
  std::_Exit(130);
}

// Whether `line` holds the word "wait" (in any case): the command then waits for its end.
bool sent_with_wait(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t end = i;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    const std::string_view word = line.substr(i, end - i);
    if (word.size() == 4 && std::equal(word.begin(), word.end(), "wait", [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
      return true;
    i = end;
  }
  return false;
}

// Ctrl+C while a command waits is the break key; otherwise it ends the console. A second Ctrl+C
// during the same command ends it too, so that a wait whose break key was turned off ("break cd
// off") or changed can always be left.
void watch_interrupts() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    for (;;) {
      int signal_number = 0;
      if (sigwait(&set, &signal_number) != 0) continue;
      if (command_waits && ++interrupts_in_command < 2) {
        platform::win32::note_key_press(platform::win32::VK_CANCEL);
      } else {
        end_on_interrupt();
      }
    }
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-h" || argument == "--help") {
      std::cout << usage;
      return 0;
    }
    if (argument.size() > 1 && argument.front() == '-' && argument[1] == '-') {
      std::cerr << "mcish: unknown option " << argument << "\n" << usage;
      return 2;
    }
  }
  watch_interrupts();

  int status = 0;
  {
    tools::mcish::Console console(std::cout, std::cerr);
    auto run = [&](std::string_view line) {
      interrupts_in_command = 0;
      command_waits = sent_with_wait(line);
      console.run_line(line);
      // The signal thread is ending the console: no further command, and no exit of our own.
      while (ending) pause();
      command_waits = false;
    };
    if (argc > 1) {
      for (int i = 1; i < argc; ++i) run(argv[i]);
    } else {
      const bool interactive = isatty(STDIN_FILENO);
      std::string line;
      for (;;) {
        if (interactive) std::cout << "mci> " << std::flush;
        if (!std::getline(std::cin, line)) break;
        run(line);
      }
      if (interactive) std::cout << std::endl;
    }
    if (!(std::cout << std::flush)) {
      std::cerr << "mcish: the replies could not be written to standard output\n";
    }
    status = console.output_failed() || !std::cout ? std::max(console.exit_status(), 1)
                                                   : console.exit_status();
    // Devices stay open for the whole session; close them before the runtime goes away.
    platform::mci::mciSendStringA("close all", nullptr, 0, 0);
  }
  return status;
}
