#include "platform/mci/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "platform/mci/driver/diagnostics.h"

namespace platform::mci {
namespace {

// Opens the trace file without ever waiting: O_NONBLOCK makes a FIFO without a reader fail at
// once instead of holding the command, and anything but a regular file is refused, with one
// report (diagnostics.h) for each such path.
int open_trace(const char* path) {
  int fd = -1;
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  const int failure = fd < 0 ? errno : 0;
  struct stat info {};
  const bool regular = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (fd >= 0 && regular) return fd;
  if (fd >= 0) ::close(fd);
  static std::set<std::string> told;
  if (told.insert(path).second) {
    report_failure("mci", "MCI_TRACE=" + std::string(path) + " is " +
                              (fd >= 0 || failure == ENXIO ? "not a regular file"
                                                           : "a file that cannot be opened") +
                              "; commands are not traced there");
  }
  return -1;
}

}  // namespace

void trace_command(const char* command, MCIERROR result, std::string_view reply,
                   std::string_view reasons) noexcept {
  const char* path = std::getenv("MCI_TRACE");
  if (path == nullptr || *path == '\0') return;
  try {
    std::string line = command != nullptr ? command : "(null)";
    line += " -> " + std::to_string(result) + " \"";
    line += reply;
    line += '"';
    if (!reasons.empty()) {
      line += " because \"";
      for (const char c : reasons) line += c == '\n' || c == '\r' ? ' ' : c;
      line += '"';
    }
    line += '\n';

    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const int fd = open_trace(path);
    if (fd < 0) return;
    for (std::size_t done = 0; done < line.size();) {
      const ssize_t wrote = ::write(fd, line.data() + done, line.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
  } catch (...) {
    // Tracing never breaks a command.
  }
}

}  // namespace platform::mci
