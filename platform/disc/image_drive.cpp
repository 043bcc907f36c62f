/*
 * Wraps one replaceable disc source in a drive that outlives it, passing disc calls on to the
 * source and answering as an empty drive when there is none. Ejecting destroys the source and
 * change_disc puts in another, while the product text and lock path taken at construction stay.
 */
#include "platform/disc/image_drive.h"

#include <cstring>
#include <string>
#include <utility>

namespace platform::disc {
namespace {

class ImageDrive final : public DiscSource {
 public:
  // Members are set in declaration order, so disc_ already owns the source when the two texts are
  // read through it. disc must not be null, which make_image_drive checks.
  explicit ImageDrive(std::unique_ptr<DiscSource> disc)
      : disc_(std::move(disc)), product_(disc_->product()), lock_path_(disc_->lock_path()) {}

  DriveStatus probe() override { return disc_ ? disc_->probe() : DriveStatus::no_disc; }

  std::optional<TableOfContents> read_toc() override {
    return disc_ ? disc_->read_toc() : std::nullopt;
  }

  int read_audio(int32_t start, int count, std::byte* out) override {
    if (disc_) return disc_->read_audio(start, count, out);
    // With no disc the whole buffer becomes silence, yet 0 sectors are reported as read.
    if (count > 0) std::memset(out, 0, static_cast<std::size_t>(count) * bytes_per_sector);
    return 0;
  }

  int64_t unreadable_sectors() const override { return disc_ ? disc_->unreadable_sectors() : 0; }
  std::string product() override { return product_; }
  std::string media_catalog_number() override {
    return disc_ ? disc_->media_catalog_number() : std::string();
  }
  CdText cd_text() override { return disc_ ? disc_->cd_text() : CdText(); }

  bool set_tray(bool open) override {
    if (open) disc_.reset();
    return true;
  }
  bool can_eject() const override { return true; }

  bool can_change_disc() const override { return true; }
  bool change_disc(std::unique_ptr<DiscSource> disc) override {
    // A null disc is refused and the present one stays.
    if (!disc) return false;
    disc_ = std::move(disc);
    return true;
  }

  std::string lock_path() const override { return lock_path_; }

 private:
  std::unique_ptr<DiscSource> disc_;
  const std::string product_;
  const std::string lock_path_;
};

}  // namespace

std::unique_ptr<DiscSource> make_image_drive(std::unique_ptr<DiscSource> first_disc) {
  if (!first_disc) return nullptr;
  return std::make_unique<ImageDrive>(std::move(first_disc));
}

}  // namespace platform::disc
