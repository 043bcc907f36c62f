/*
 * Polls a file that may still be growing until a non-zero byte turns up, and reports when that was
 * noticed. Each pass reopens the path, so a file created or replaced later is picked up, and reads
 * on from the offset already checked. A caller can take the size first and pass it as the starting
 * offset to skip what is already there.
 */
#include "bench/sound_file_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace bench {

std::optional<std::size_t> first_sound(std::span<const std::uint8_t> bytes) {
  const auto found =
      std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
  if (found == bytes.end()) return std::nullopt;
  return static_cast<std::size_t>(found - bytes.begin());
}

// A file that can't be examined counts as empty.
long long SoundFileWatch::size() const {
  struct stat status {};
  return ::stat(path_.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : 0;
}

std::optional<std::chrono::steady_clock::time_point> SoundFileWatch::wait_for_sound(
    long long from, std::chrono::microseconds poll_interval,
    std::chrono::steady_clock::time_point deadline, const std::function<bool()>& keep_waiting) {
  std::vector<std::uint8_t> chunk(1 << 16);
  long long checked = from;
  while (keep_waiting() && std::chrono::steady_clock::now() < deadline) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      struct stat status {};
      const long long length = ::fstat(fd, &status) == 0 ? status.st_size : 0;
      // The file shrank, so the old offset means nothing: with 5000 bytes checked and 1200 now
      // present, reading restarts at 0.
      if (length < checked) checked = 0;
      while (checked < length) {
        const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), checked);
        // The offset stays put on an error or early end, so the next pass retries from there.
        if (got <= 0) break;
        if (first_sound({chunk.data(), static_cast<std::size_t>(got)})) {
          ::close(fd);
          return std::chrono::steady_clock::now();
        }
        checked += got;
      }
      ::close(fd);
    }
    std::this_thread::sleep_for(poll_interval);
  }
  return std::nullopt;
}

}  // namespace bench
