// A drive of disc images takes other images: laid on its tray, they go in when the door closes.

#include <utility>

#include "platform/mci/drivers/cdaudio/drive.h"

namespace platform::mci::cdaudio {

void Drive::take_next_disc(std::unique_ptr<disc::DiscSource> disc) {
  std::unique_ptr<disc::DiscSource> replaced;
  {
    std::lock_guard lock(mutex_);
    replaced = std::exchange(next_disc_, std::move(disc));
  }
  // Its files are closed outside the lock.
  replaced.reset();
}

void Drive::send_next_disc_locked(bool door_open) {
  if (door_open) {
    // The disc in goes out and the one on the tray stays there, so that a caller sees the drive
    // without a disc before the next one comes in; one sent in that has not gone in yet is back
    // on the tray, unless another was laid there since.
    if (door_disc_ && !next_disc_) next_disc_ = std::move(door_disc_);
    door_disc_.reset();
    return;
  }
  if (!next_disc_) return;
  door_disc_ = std::move(next_disc_);
  // A disc goes in even where one was: it is another disc, read anew.
  toc_.reset();
  media_catalog_number_.clear();
  cd_text_ = {};
  drive_status_ = disc::DriveStatus::not_ready;
}

}  // namespace platform::mci::cdaudio
