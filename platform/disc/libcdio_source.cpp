/*
 * Decides from what stat reports which reader opens a path: a block device goes to
 * open_cdio_drive, a folder is refused, and anything else is tried as a disc image. A failure
 * comes back as null with the reason in error. The search for a default drive applies the same
 * block device test, so the path it finds is one that would take the drive branch.
 */
#include "platform/disc/libcdio_source.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/disc/disc_image.h"
#include "platform/disc/libcdio_disc.h"
#include "platform/disc/libcdio_log.h"

namespace platform::disc {

std::unique_ptr<DiscSource> open_libcdio_source(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "no CD drive or disc image given";
    return nullptr;
  }
  struct stat info {};
  // stat follows symbolic links, so a link to a drive node counts as the drive itself.
  if (stat(path.c_str(), &info) != 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (S_ISBLK(info.st_mode)) return open_cdio_drive(path, error);
  if (S_ISDIR(info.st_mode)) {
    error = "cannot open " + path + ": it is a folder, not a CD drive or disc image";
    return nullptr;
  }
  // Images are read by our own readers; libcdio's would crash or hang on hostile ones.
  ImageError failure;
  auto source = open_disc_image(path, failure);
  if (!source) error = failure.message;
  return source;
}

std::unique_ptr<DiscSource> open_cdio_image_with_paranoia(const std::string& path,
                                                          ParanoiaLimits limits,
                                                          std::string& error) {
  return open_cdio_image(path, error, std::move(limits));
}

std::string default_cd_drive() {
  quiet_libcdio_log();
  char** devices = cdio_get_devices(DRIVER_DEVICE);
  // Drops what the search logged on this thread, or it would turn up in the next error message.
  take_libcdio_message();
  std::string drive;
  for (char** device = devices; device != nullptr && *device != nullptr; ++device) {
    struct stat info {};
    if (stat(*device, &info) == 0 && S_ISBLK(info.st_mode)) {
      drive = *device;
      break;
    }
  }
  if (devices != nullptr) cdio_free_device_list(devices);
  return drive;
}

}  // namespace platform::disc
