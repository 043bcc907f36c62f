/*
 * Holds an flock through an open descriptor, so closing the descriptor gives up the lock. A
 * descriptor of -1 means nothing is held, and moves leave -1 behind so that only one object closes
 * it.
 */
#include "platform/mci/cdaudio/drive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/mci/driver/mci_errors.h"

namespace platform::mci::cdaudio {

DriveLock::~DriveLock() {
  if (fd_ >= 0) ::close(fd_);
}

DriveLock::DriveLock(DriveLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DriveLock& DriveLock::operator=(DriveLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

MCIERROR DriveLock::acquire(const std::string& path, Sharing sharing, DriveLock& lock) {
  if (path.empty()) return 0;
  // O_NONBLOCK: a device node must not wait for a disc to open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? MCIERR_FILE_NOT_FOUND : MCIERR_INVALID_FILE;
  // LOCK_NB makes a conflict fail at once instead of waiting for the other holder.
  const int operation = (sharing == Sharing::shareable ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int result = 0;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // Saved because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? MCIERR_MUST_USE_SHAREABLE : MCIERR_INVALID_FILE;
  }
  // Drops any lock held before, and only once the new one is obtained: a failed call leaves `lock`
  // as it was.
  lock = DriveLock();
  lock.fd_ = fd;
  return 0;
}

}  // namespace platform::mci::cdaudio
