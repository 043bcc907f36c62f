// mcish: sends MCI command strings, from its arguments or one a line from standard input.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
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
    "Ctrl+C during a command sent with 'wait' presses the break key.\n"
    "Exit status: 0 all commands succeeded, 1 one failed, 2 usage error.\n";

std::atomic<bool> command_running{false};

// Ctrl+C while a command waits is the break key; otherwise it ends the console.
void watch_interrupts() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    for (;;) {
      int signal_number = 0;
      if (sigwait(&set, &signal_number) != 0) continue;
      if (command_running) {
        platform::win32::note_key_press(platform::win32::VK_CANCEL);
      } else {
        std::_Exit(130);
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
      command_running = true;
      console.run_line(line);
      command_running = false;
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
    status = console.exit_status();
    // Devices stay open for the whole session; close them before the runtime goes away.
    platform::mci::mciSendStringA("close all", nullptr, 0, 0);
  }
  return status;
}
