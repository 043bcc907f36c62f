#include "platform/disc/libcdio/libcdio_source.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/disc/disc_image.h"
#include "platform/disc/libcdio/libcdio_private.h"

namespace platform::disc {

std::unique_ptr<DiscSource> open_drive_or_image(const std::string& path, Failure& error) {
  if (path.empty()) {
    error = {FailureCode::no_drive, "no CD drive or disc image given"};
    return nullptr;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int failure = errno;
    error = {failure == ENOENT || failure == ENOTDIR ? FailureCode::not_found
                                                     : FailureCode::invalid_image,
             "cannot open " + path + ": " + std::strerror(failure)};
    return nullptr;
  }
  if (S_ISBLK(info.st_mode)) return open_cdio_drive(path, error);
  if (S_ISCHR(info.st_mode)) {
    error = {FailureCode::unusable_drive,
             path +
                 " is a character device, not a CD drive (those are block devices, such as "
                 "/dev/sr0) or a disc image"};
    return nullptr;
  }
  // Everything else is for our image readers to judge (a folder or a pipe among them): libcdio's
  // would crash or hang on hostile images.
  return open_disc_image(path, error);
}

namespace {

// Whether the drive at `path` holds a disc with audio tracks, as the kernel sees it now.
bool holds_audio_disc(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ready = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DISC_OK;
  const int disc = ready ? ::ioctl(fd, CDROM_DISC_STATUS, 0) : -1;
  ::close(fd);
  return disc == CDS_AUDIO || disc == CDS_MIXED;
}

}  // namespace

std::string default_cd_drive() {
  quiet_libcdio_log();
  char** devices = cdio_get_devices(DRIVER_DEVICE);
  take_libcdio_message();
  std::string first;
  std::string with_audio;
  for (char** device = devices; device != nullptr && *device != nullptr; ++device) {
    struct stat info {};
    if (stat(*device, &info) != 0 || !S_ISBLK(info.st_mode)) continue;
    if (first.empty()) first = *device;
    if (holds_audio_disc(*device)) {
      with_audio = *device;
      break;
    }
  }
  if (devices != nullptr) cdio_free_device_list(devices);
  return with_audio.empty() ? first : with_audio;
}

}  // namespace platform::disc
