// The other process of the tests that share a drive between processes: opens ELEMENT through the
// cdaudio driver, prints the MCI error of the open on a line (0: it opened) and holds the drive
// until it is killed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/mci/drivers/cdaudio/cdaudio_driver.h"

int main(int argc, char** argv) {
  using platform::mci::cdaudio::Backends;
  if (argc != 3 ||
      (std::strcmp(argv[2], "shareable") != 0 && std::strcmp(argv[2], "exclusive") != 0)) {
    std::fprintf(stderr, "usage: %s ELEMENT shareable|exclusive\n", argv[0]);
    return 2;
  }
  Backends backends = platform::mci::cdaudio::default_backends();
  backends.probe_interval = std::chrono::milliseconds{50};
  auto cd = platform::mci::cdaudio::make_driver(std::move(backends));
  platform::mci::MCIERROR error = 0;
  auto session = cd->open(argv[1], std::strcmp(argv[2], "shareable") == 0, error);
  std::printf("%u\n", static_cast<unsigned>(error));
  std::fflush(stdout);
  while (true) pause();
}
