#pragma once

#include <string>

#include "platform/mci/driver/driver.h"

namespace platform::mci::cdaudio {

enum class Sharing { shareable, exclusive };

// The flock one open holds on the file that stands for its drive, so that other processes see
// it; released when the open closes or its process dies.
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
