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
#include <span>
#include <string>
#include <vector>

#include "platform/disc/disc_layout.h"
#include "platform/disc/libcdio/drive_channel.h"
#include "platform/disc/libcdio/drive_replies.h"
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
// holding no descriptor between probes leaves the drive's own eject button working. Whether the
// medium changed since the last look is asked on the same descriptor.
struct KernelLook {
  std::optional<DriveStatus> status;
  bool medium_changed = false;
};

KernelLook look_at_drive(const std::string& path) {
  KernelLook look;
  std::optional<DriveChannel> channel = DriveChannel::open(path);
  if (!channel) return look;
  switch (channel->drive_status()) {
    case CDS_NO_DISC:
      look.status = DriveStatus::no_disc;
      break;
    case CDS_TRAY_OPEN:
      look.status = DriveStatus::tray_open;
      break;
    case CDS_DRIVE_NOT_READY:
      look.status = DriveStatus::not_ready;
      break;
    case CDS_DISC_OK:
      look.status = DriveStatus::ready;
      break;
    default:
      break;
  }
  if (look.status == DriveStatus::ready) {
    channel->test_unit_ready();
    look.medium_changed = channel->check_medium_changed();
  }
  return look;
}

// The 13 digits of a READ SUB-CHANNEL (media catalogue number) reply, empty when it holds none.
std::string catalog_number_of(std::span<const std::byte> reply) {
  constexpr std::size_t valid_at = 8;
  constexpr std::size_t digits = 13;
  if (reply.size() < valid_at + 1 + digits) return {};
  if ((static_cast<uint8_t>(reply[valid_at]) & 0x80) == 0) return {};
  std::string number;
  for (std::size_t i = 0; i < digits; ++i) {
    const auto c = static_cast<char>(reply[valid_at + 1 + i]);
    if (c < '0' || c > '9') return {};
    number += c;
  }
  // Discs without a catalogue number may report thirteen zeros.
  if (number.find_first_not_of('0') == std::string::npos) return {};
  return number;
}

// One look at the disc through our own commands.
struct DiscRead {
  std::optional<TableOfContents> toc;
  std::string refusal;  // the table of contents came and was refused: why
  std::string media_catalog_number;
  CdText cd_text;
};

// How often the disc is read again while the drive keeps saying that it changed.
constexpr int disc_read_rounds = 4;

class CdioDriveSource final : public DiscSource {
 public:
  explicit CdioDriveSource(std::string path) : path_(std::move(path)) {}

  DriveStatus probe() override {
    // A drive that is gone is not opened at all until its node is back.
    if (!attached()) {
      forget_disc();
      return DriveStatus::no_disc;
    }
    const KernelLook look = look_at_drive(path_);
    if (look.status) {
      // Whatever disc comes next, its table of contents is read afresh.
      if (*look.status != DriveStatus::ready) {
        forget_disc();
        return *look.status;
      }
      // A UNIT ATTENTION answered to our reads counts as much as the kernel's flag, and so does
      // a libcdio that found another disc than ours.
      const bool found = std::exchange(other_disc_found_, false);
      const bool changed =
          found || (channel_ && channel_->take_unit_attention()) || look.medium_changed;
      if (changed && (found || toc_ || !refusal_.empty())) {
        // Another disc, swapped without the tray being seen open: the one we knew is gone, and
        // the next look reads the new one.
        forget_disc();
        return DriveStatus::not_ready;
      }
      if (!toc_ && refusal_.empty()) {
        read_disc();
        read_in_probe_ = true;
      }
      if (!refusal_.empty()) return DriveStatus::no_disc;
      return DriveStatus::ready;
    }
    // The drive says nothing about itself: trust what can be read.
    return read_toc() ? DriveStatus::ready : DriveStatus::no_disc;
  }

  std::optional<TableOfContents> read_toc() override {
    // The probe just before read the disc afresh: the drive need not be asked twice.
    if (!std::exchange(read_in_probe_, false) || !toc_) read_disc();
    return toc_;
  }

  int read_audio(int32_t start, int count, std::byte* out) override {
    if (!toc_) read_disc();
    if (!toc_ || !channel_) {
      if (count > 0) std::memset(out, 0, static_cast<std::size_t>(count) * bytes_per_sector);
      return 0;
    }
    const SectorRead read = [this](lsn_t lsn, long sectors, std::byte* at) {
      return channel_ && channel_->read_audio(lsn, static_cast<int>(sectors), at).ok();
    };
    // Paranoia corrects what a drive gets wrong in reading audio; without it, read directly.
    if (!paranoia_ && !paranoia_failed_) open_paranoia(read);
    if (!toc_) {
      std::memset(out, 0, static_cast<std::size_t>(count) * bytes_per_sector);
      return 0;
    }
    if (paranoia_) return read_cdio_audio(nullptr, *toc_, start, count, out, paranoia_.get(), read);
    return read_directly(start, count, out, read);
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
    if (!toc_) read_disc();
    return toc_ ? mcn_ : std::string();
  }

  CdText cd_text() override {
    if (!toc_) read_disc();
    return toc_ ? cd_text_ : CdText();
  }

  std::string disc_problem() const override { return refusal_; }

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
  // Reads the table of contents, the catalogue number and the CD-Text with our own commands, and
  // reads them again while the drive says that the medium changed meanwhile, until two reads
  // agree. libcdio's handle is not opened for it: its table of contents is libcdio's to read, and
  // only once ours has shown what the drive holds.
  void read_disc() {
    forget_disc();
    channel_ = DriveChannel::open(path_);
    if (!channel_) return;
    channel_->check_medium_changed();  // what changed before this read is no part of it
    std::optional<DiscRead> previous;
    for (int round = 0; round < disc_read_rounds; ++round) {
      DiscRead read = read_disc_once();
      const bool changed = channel_->check_medium_changed();
      const bool agrees = previous && previous->refusal == read.refusal &&
                          previous->toc.has_value() == read.toc.has_value() &&
                          (!read.toc || *previous->toc == *read.toc);
      if (!changed || agrees) {
        toc_ = std::move(read.toc);
        refusal_ = std::move(read.refusal);
        mcn_ = std::move(read.media_catalog_number);
        cd_text_ = std::move(read.cd_text);
        break;
      }
      previous = std::move(read);
    }
    if (!toc_) channel_.reset();
  }

  DiscRead read_disc_once() {
    DiscRead read;
    std::vector<std::byte> reply(toc_reply_bytes);
    if (!channel_->read_toc(0, reply).ok()) return read;
    read.toc = toc_from_reply(reply, read.refusal);
    if (!read.toc) return read;

    std::vector<std::byte> sub_channel(24);
    if (channel_->read_catalog_number(sub_channel).ok())
      read.media_catalog_number = catalog_number_of(sub_channel);
    std::vector<std::byte> packs(cd_text_reply_bytes);
    // A drive without CD-Text refuses the command.
    if (channel_->read_toc(5, packs).ok())
      read.cd_text = cd_text_from_reply(packs).value_or(CdText());
    return read;
  }

  // Paranoia reads the table of contents through libcdio, whose reader trusts the drive's
  // header: it is opened only on a drive whose header is the table of contents we checked, and
  // what libcdio read is held against ours afterwards.
  void open_paranoia(const SectorRead& read) {
    paranoia_failed_ = true;
    const std::optional<std::pair<int, int>> header = channel_->toc_header();
    if (!header || header->first != toc_->tracks.front().number ||
        header->second != toc_->tracks.back().number) {
      return;
    }
    if (!open_handle()) return;
    paranoia_ = ParanoiaReader::open(cdio_.get(), ParanoiaLimits{}, read);
    paranoia_failed_ = !paranoia_;
    take_libcdio_message();
    if (!paranoia_) return;
    const std::optional<TableOfContents> seen = read_cdio_toc(cdio_.get());
    if (!seen || *seen != *toc_) {
      // The drive holds another disc than the one we read: the next look says so.
      forget_disc();
      other_disc_found_ = true;
    }
  }

  // Without paranoia: paranoia will not open on a drive whose first audio reads fail, so this is
  // also how a disc that reads nothing is read. The sectors the drive refuses are silence and are
  // counted, as paranoia's are.
  int read_directly(int32_t start, int count, std::byte* out, const SectorRead& read) {
    const int got = read_cdio_audio(nullptr, *toc_, start, count, out, nullptr, read);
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
        if (!read(start + i + k - pregap_frames, 1, probe)) ++unreadable_before_;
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
    refusal_.clear();
    mcn_.clear();
    cd_text_ = {};
    cdio_.reset();
    channel_.reset();
    read_in_probe_ = false;
  }

  std::string path_;
  std::optional<DriveChannel> channel_;  // open while a disc is known
  CdioHandle cdio_;
  std::unique_ptr<ParanoiaReader>
      paranoia_;  // declared after the handle it reads through, so it goes first
  bool paranoia_failed_ = false;
  int64_t unreadable_before_ = 0;  // by readers since replaced
  std::optional<TableOfContents> toc_;
  std::string refusal_;            // why the disc in the drive is no audio disc we can read
  bool read_in_probe_ = false;     // the disc was read by the last probe
  bool other_disc_found_ = false;  // by libcdio, under a disc we had read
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
