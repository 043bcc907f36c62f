// Real CD drives through libcdio.

#include <fcntl.h>
#include <grp.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/disc/disc_layout.h"
#include "platform/disc/libcdio/libcdio_private.h"

namespace platform::disc {
namespace {

// In CD speed units (1 = 176 KB/s of audio): enough headroom to keep the buffer full.
constexpr int low_read_speed = 4;

std::string trimmed(const char* text) {
  std::string value = text;
  const auto first = value.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

// The kernel's view of the drive, without libcdio: it answers at once even with no disc, and
// holding no descriptor between probes leaves the drive's own eject button working.
std::optional<DriveStatus> kernel_drive_status(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const int status = ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
  close(fd);
  switch (status) {
    case CDS_NO_DISC:
      return DriveStatus::no_disc;
    case CDS_TRAY_OPEN:
      return DriveStatus::tray_open;
    case CDS_DRIVE_NOT_READY:
      return DriveStatus::not_ready;
    case CDS_DISC_OK:
      return DriveStatus::ready;
    default:
      return std::nullopt;
  }
}

class CdioDriveSource final : public DiscSource {
 public:
  explicit CdioDriveSource(std::string path) : path_(std::move(path)) {}

  DriveStatus probe() override {
    // A drive that is gone is not opened at all until its node is back.
    if (!attached()) {
      forget_disc();
      return DriveStatus::no_disc;
    }
    const std::optional<DriveStatus> status = kernel_drive_status(path_);
    if (status) {
      // Whatever disc comes next, its table of contents is read afresh.
      if (*status != DriveStatus::ready) forget_disc();
      return *status;
    }
    // The drive says nothing about itself: trust what libcdio can read.
    return read_toc() ? DriveStatus::ready : DriveStatus::no_disc;
  }

  std::optional<TableOfContents> read_toc() override {
    // A fresh handle, so that a changed disc is never seen through libcdio's cached contents.
    forget_disc();
    if (!open_handle()) return std::nullopt;
    toc_ = read_cdio_toc(cdio_.get());
    if (toc_) {
      mcn_ = read_cdio_mcn(cdio_.get());
      cd_text_ = read_cdio_cd_text(cdio_.get(), *toc_);
    }
    return toc_;
  }

  int read_audio(int32_t start, int count, std::byte* out) override {
    if (!toc_) read_toc();
    if (!toc_) {
      if (count > 0) std::memset(out, 0, static_cast<std::size_t>(count) * bytes_per_sector);
      return 0;
    }
    // Paranoia corrects what a drive gets wrong in reading audio; without it, read directly.
    if (!paranoia_ && !paranoia_failed_) {
      paranoia_ = ParanoiaReader::open(cdio_.get(), ParanoiaLimits{});
      paranoia_failed_ = !paranoia_;
      take_libcdio_message();
    }
    if (paranoia_) return read_cdio_audio(cdio_.get(), *toc_, start, count, out, paranoia_.get());
    return read_directly(start, count, out);
  }

  int64_t unreadable_sectors() const override {
    return unreadable_before_ + (paranoia_ ? paranoia_->silenced_sectors() : 0);
  }

  std::string product() override {
    if (!product_.empty()) return product_;
    if (open_handle()) {
      cdio_hwinfo_t info{};
      if (cdio_get_hwinfo(cdio_.get(), &info)) {
        const std::string vendor = trimmed(info.psz_vendor);
        const std::string model = trimmed(info.psz_model);
        product_ = vendor.empty() ? model : model.empty() ? vendor : vendor + " " + model;
      }
    }
    return product_.empty() ? "CD drive " + path_ : product_;
  }

  std::string media_catalog_number() override {
    if (!toc_) read_toc();
    return toc_ ? mcn_ : std::string();
  }

  CdText cd_text() override {
    if (!toc_) read_toc();
    return toc_ ? cd_text_ : CdText();
  }

  bool set_tray(bool open) override {
    // Ejecting fails while any other descriptor of the drive is open, ours included.
    forget_disc();
    cdio_.reset();
    driver_return_code_t result;
    if (open) {
      result = cdio_eject_media_drive(path_.c_str());
    } else {
      driver_id_t driver = DRIVER_DEVICE;
      result = cdio_close_tray(path_.c_str(), &driver);
    }
    take_libcdio_message();
    return result == DRIVER_OP_SUCCESS;
  }
  bool can_eject() const override { return true; }
  bool may_answer_slowly() const override { return true; }
  bool attached() const override {
    struct stat info {};
    return stat(path_.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
  }

  void prefer_low_speed() override {
    if (open_handle()) cdio_set_speed(cdio_.get(), low_read_speed);
    take_libcdio_message();
  }

  // Not the device node itself: the kernel refuses to eject a drive that more than one
  // descriptor holds open, and every open of the drive keeps one for its lock. The drive's folder
  // in sysfs stands for it just as well and is the same for every process.
  std::string lock_path() const override {
    struct stat info {};
    if (stat(path_.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
      const std::string folder = "/sys/dev/block/" + std::to_string(major(info.st_rdev)) + ":" +
                                 std::to_string(minor(info.st_rdev));
      if (access(folder.c_str(), R_OK) == 0) return folder;
    }
    return path_;
  }

 private:
  // Without paranoia: paranoia will not open on a drive whose first audio reads fail, so this is
  // also how a disc that reads nothing is read. The sectors the drive refuses are silence and are
  // counted, as paranoia's are.
  int read_directly(int32_t start, int count, std::byte* out) {
    const int got = read_cdio_audio(cdio_.get(), *toc_, start, count, out, nullptr);
    for (int i = 0; i < got;) {
      const Track* track = track_at(*toc_, start + i);
      if (track == nullptr || !track->audio) {
        ++i;
        continue;
      }
      const int run = static_cast<int>(
          std::min<int64_t>(got - i, int64_t{track->start} + track->length - (start + i)));
      // Sectors that came back as silence: were they refused?
      for (int k = 0; k < run; ++k) {
        const std::byte* sector = out + static_cast<std::size_t>(i + k) * bytes_per_sector;
        if (std::any_of(sector, sector + bytes_per_sector,
                        [](std::byte b) { return b != std::byte{}; }))
          continue;
        std::byte probe[bytes_per_sector];
        if (cdio_read_audio_sector(cdio_.get(), probe, start + i + k - pregap_frames) !=
            DRIVER_OP_SUCCESS)
          ++unreadable_before_;
      }
      i += run;
    }
    return got;
  }

  bool open_handle() {
    if (!cdio_ && attached()) cdio_.reset(cdio_open(path_.c_str(), DRIVER_DEVICE));
    take_libcdio_message();
    return cdio_ != nullptr;
  }

  void forget_disc() {
    if (paranoia_) unreadable_before_ += paranoia_->silenced_sectors();
    paranoia_.reset();
    paranoia_failed_ = false;
    toc_.reset();
    mcn_.clear();
    cd_text_ = {};
    cdio_.reset();
  }

  std::string path_;
  CdioHandle cdio_;
  std::unique_ptr<ParanoiaReader>
      paranoia_;  // declared after the handle it reads through, so it goes first
  bool paranoia_failed_ = false;
  int64_t unreadable_before_ = 0;  // by readers since replaced
  std::optional<TableOfContents> toc_;
  std::string mcn_;
  CdText cd_text_;
  std::string product_;
};

}  // namespace

std::string refused_drive_reason(const std::string& path, int failure) {
  std::string reason =
      "you may not open the CD drive " + path + " (" + std::strerror(failure) + ")";
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return reason;
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || info.st_gid == 0 || (info.st_mode & S_IRGRP) == 0)
    return reason + ": only its owner may";
  const std::string group = found->gr_name;
  return reason + ": members of the group " + group + " may; ask for your user to be added to " +
         group + " (usermod -aG " + group + " USER) and log in again";
}

std::unique_ptr<DiscSource> open_cdio_drive(const std::string& path, Failure& error) {
  quiet_libcdio_log();
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int failure = errno;
    error = {FailureCode::unusable_drive,
             failure == EACCES || failure == EPERM
                 ? refused_drive_reason(path, failure)
                 : "cannot open the CD drive " + path + ": " + std::strerror(failure)};
    return nullptr;
  }
  close(fd);
  return std::make_unique<CdioDriveSource>(path);
}

}  // namespace platform::disc
