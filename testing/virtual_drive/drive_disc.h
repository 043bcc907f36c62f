#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/disc/disc_source.h"

namespace virtual_drive {

// Sector numbers here are logical block addresses as the drive speaks them: LBA 0 is the first
// sector after the two-second lead-in gap, disc address 00:02:00.
inline constexpr int lead_in_gap_sectors = 150;
inline constexpr int raw_sector_bytes = 2352;
inline constexpr int data_sector_bytes = 2048;
inline constexpr int mode1_user_data_offset = 16;

struct ImageTrack {
  int number = 0;
  int32_t lba = 0;     // the track's INDEX 01
  int32_t length = 0;  // sectors up to the next track's INDEX 01 (or the leadout)
  bool audio = true;
  bool pre_emphasis = false;  // FLAGS PRE: the pre-emphasis bit of its control field
  std::string title;          // CD-Text, empty when none
  std::string performer;      // CD-Text, empty when none
};

// The disc in the drive: a disc image (CUE/BIN, TOC or NRG) read by the player's own image reader
// (platform/disc's open_disc_image), so that the drive holds the very disc the player reads from
// the image. Audio sectors are read through it on every call; a data sector is a Mode 1 sector
// with its sync and header and user data of zeros (the player never reads data).
class DriveDisc {
 public:
  // Null with a message in `error` when the image cannot be read.
  static std::shared_ptr<const DriveDisc> load(const std::string& image_path, std::string& error);

  const std::vector<ImageTrack>& tracks() const { return tracks_; }
  int32_t leadout_lba() const { return leadout_lba_; }
  const std::string& catalog() const { return catalog_; }
  const std::string& title() const { return title_; }
  const std::string& performer() const { return performer_; }
  const std::string& image_path() const { return image_path_; }
  bool has_cd_text() const;
  bool has_audio() const;
  bool has_data() const;

  // The track holding `lba`, null outside the program area.
  const ImageTrack* track_at(int32_t lba) const;

  // Reads the raw 2352 bytes of `count` sectors from `lba` into `out`; false when they lie
  // outside the disc.
  bool read_raw(int32_t lba, int count, std::byte* out) const;

 private:
  std::string image_path_;
  std::unique_ptr<platform::disc::DiscSource> source_;
  mutable std::mutex source_mutex_;  // drives may be read from more than one thread
  std::vector<ImageTrack> tracks_;
  int32_t leadout_lba_ = 0;
  std::string catalog_;
  std::string title_;
  std::string performer_;
};

}  // namespace virtual_drive
