#pragma once

#include <string>

#include "platform/mci/driver/driver.h"

namespace platform::mci::cdaudio {

enum class Sharing { shareable, exclusive };

// The flock one open holds for its drive, so that this user's other processes see it; released
// when the open closes or its process dies.
//
// Locks hold between the processes of one user only. The flock is taken on a lock file of the
// user's own, named after the drive's device and inode numbers, in a folder only the user can
// write: "cdplayer-drive-locks" in $XDG_RUNTIME_DIR, else in /run/user/UID, $XDG_CACHE_HOME or
// ~/.cache (the first that belongs to the user; the folder is made with mode 0700 and used only
// while it is the user's and closed to others). A flock on the drive's own file (the image, or the
// drive's sysfs folder) could be taken by any user able to read it, and would then answer 291 to
// every open of everyone else's for as long as it was held. Between users the drive is not
// locked: each may play it. Only a user with none of those folders falls back to the flock on
// the drive's own file.
class DriveLock {
 public:
  DriveLock() = default;
  ~DriveLock();
  DriveLock(DriveLock&& other) noexcept;
  DriveLock& operator=(DriveLock&& other) noexcept;

  // 291 when another open holds the file in a way that excludes this one. An empty path locks
  // nothing.
  static MCIERROR acquire(const std::string& path, Sharing sharing, DriveLock& lock);

 private:
  int fd_ = -1;
};

}  // namespace platform::mci::cdaudio
