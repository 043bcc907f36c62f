#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// A CUE/BIN image as the project's own writer makes it: one BIN file of raw 2352-byte sectors,
// tracks of type AUDIO or MODE1/2352 (MODE1/2048 too), INDEX 00 and INDEX 01, an optional
// CATALOG and CD-Text TITLE and PERFORMER lines for the disc and for each track. Sectors are read
// from the file on every call, so the image stays small in memory.
class DiscImage {
 public:
  // Null with a message in `error` when the cue sheet cannot be read or describes something
  // else.
  static std::shared_ptr<const DiscImage> load(const std::string& cue_path, std::string& error);

  const std::vector<ImageTrack>& tracks() const { return tracks_; }
  int32_t leadout_lba() const { return leadout_lba_; }
  const std::string& catalog() const { return catalog_; }
  const std::string& title() const { return title_; }
  const std::string& performer() const { return performer_; }
  const std::string& cue_path() const { return cue_path_; }
  bool has_cd_text() const;
  bool has_audio() const;
  bool has_data() const;

  // The track holding `lba`, null outside the program area.
  const ImageTrack* track_at(int32_t lba) const;

  // Reads the raw 2352 bytes of `count` sectors from `lba` into `out`; false when they lie
  // outside the disc or the file cannot be read.
  bool read_raw(int32_t lba, int count, std::byte* out) const;

 private:
  std::string cue_path_;
  std::string bin_path_;
  int sector_bytes_ = raw_sector_bytes;  // 2048 for a MODE1/2048 image
  std::vector<ImageTrack> tracks_;
  int32_t leadout_lba_ = 0;
  std::string catalog_;
  std::string title_;
  std::string performer_;
};

}  // namespace virtual_drive
