#include "platform/mci/drivers/cdaudio/drive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/mci/driver/mci_errors.h"

namespace platform::mci::cdaudio {
namespace {

bool private_folder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 077) == 0;
}

bool owned_folder(const std::string& path) {
  struct stat info {};
  return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// The folder of this user's drive locks: in the user's runtime folder, else in the cache folder,
// each only when it belongs to the user and the lock folder inside can be nobody else's.
std::optional<std::string> lock_folder() {
  std::string bases[4];
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) bases[0] = runtime;
  bases[1] = "/run/user/" + std::to_string(::geteuid());
  if (const char* cache = std::getenv("XDG_CACHE_HOME")) bases[2] = cache;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    bases[3] = std::string(home) + "/.cache";
  }
  for (const std::string& base : bases) {
    if (!owned_folder(base)) continue;
    const std::string folder = base + "/cdplayer-drive-locks";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) continue;
    if (private_folder(folder)) return folder;
  }
  return std::nullopt;
}

// The file whose flock stands for the drive at `path`: this user's lock file named after the
// drive's device and inode numbers, or the drive's own file when the user has no private folder.
int open_lock_file(const std::string& path, const struct stat& drive) {
  if (const std::optional<std::string> folder = lock_folder()) {
    char name[64];
    std::snprintf(name, sizeof name, "/%llx-%llx.lock",
                  static_cast<unsigned long long>(drive.st_dev),
                  static_cast<unsigned long long>(drive.st_ino));
    const std::string lock = *folder + name;
    const int fd =
        ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
      return fd;
    }
    if (fd >= 0) ::close(fd);
  }
  // O_NONBLOCK: a device node must not wait for a disc to open.
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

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
  struct stat drive {};
  if (::stat(path.c_str(), &drive) != 0) {
    return errno == ENOENT ? MCIERR_FILE_NOT_FOUND : MCIERR_INVALID_FILE;
  }
  const int fd = open_lock_file(path, drive);
  if (fd < 0) return errno == ENOENT ? MCIERR_FILE_NOT_FOUND : MCIERR_INVALID_FILE;
  const int operation = (sharing == Sharing::shareable ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int result = 0;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? MCIERR_MUST_USE_SHAREABLE : MCIERR_INVALID_FILE;
  }
  lock = DriveLock();
  lock.fd_ = fd;
  return 0;
}

}  // namespace platform::mci::cdaudio
