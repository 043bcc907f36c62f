#pragma once

// The drive's state and its answers to MMC commands, apart from how the commands arrive.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/virtual_drive/drive_disc.h"

namespace virtual_drive {

struct Sense {
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
};

namespace senses {
inline constexpr Sense becoming_ready{0x02, 0x04, 0x01};
inline constexpr Sense no_medium_tray_closed{0x02, 0x3a, 0x01};
inline constexpr Sense no_medium_tray_open{0x02, 0x3a, 0x02};
inline constexpr Sense unrecovered_read_error{0x03, 0x11, 0x00};
inline constexpr Sense invalid_opcode{0x05, 0x20, 0x00};
inline constexpr Sense lba_out_of_range{0x05, 0x21, 0x00};
inline constexpr Sense invalid_field{0x05, 0x24, 0x00};
inline constexpr Sense illegal_mode_for_track{0x05, 0x64, 0x00};
inline constexpr Sense medium_may_have_changed{0x06, 0x28, 0x00};
}  // namespace senses

// Fixed-format sense data (18 bytes); `information` is the LBA a read failed at, when nonzero.
std::array<uint8_t, 18> fixed_sense(const Sense& sense, std::optional<uint32_t> information);

struct PacketAnswer {
  std::optional<Sense> sense;  // CHECK CONDITION with this sense, else GOOD
  std::optional<uint32_t> information;
  std::vector<uint8_t> data;  // what goes to the client's buffer (cut to its length)
  int32_t lba = -1;           // for the log: first sector of a read, or the speed asked for
  int32_t count = 0;          // sectors read
};

// One drive: its mechanism, the disc in it and how it misbehaves. Not locked: its owner
// serialises calls.
struct DriveModel {
  using Clock = std::chrono::steady_clock;

  std::string vendor = "CDPLAYER";         // 8 characters
  std::string model = "Virtual CD-ROM  ";  // 16
  std::string revision = "1.0 ";           // 4

  bool tray_is_open = false;
  std::shared_ptr<const DriveDisc> disc;
  bool media_changed = false;
  std::chrono::milliseconds spin_up{0};
  Clock::time_point ready_at{};
  // Sectors that fail to read, with the failures left (nullopt: every read fails).
  std::map<int32_t, std::optional<int>> unreadable;
  bool refuse_speed = false;
  int speed = 0;  // CD speed units; 0 until set
  // The next command but INQUIRY and REQUEST SENSE answers UNIT ATTENTION "medium may have
  // changed", once.
  bool unit_attention = false;
  // Answers a test wrote byte by byte in place of the disc's: READ TOC format 0 (LBA addresses;
  // the TOC ioctls answer from it too) and the packs of format 5.
  std::optional<std::vector<uint8_t>> raw_toc;
  std::optional<std::vector<uint8_t>> raw_cd_text;

  enum class Medium { tray_open, no_disc, becoming_ready, ready };
  Medium medium(Clock::time_point now) const;
  // The disc when it can be read now, else null.
  std::shared_ptr<const DriveDisc> readable_disc(Clock::time_point now) const;
  int drive_status(Clock::time_point now) const;  // CDS_* of CDROM_DRIVE_STATUS
  int disc_status(Clock::time_point now) const;   // CDS_* of CDROM_DISC_STATUS

  void open_tray();
  void close_tray(Clock::time_point now);
  void insert(std::shared_ptr<const DriveDisc> image, Clock::time_point now);
  // Another disc at once, told only by the media-changed flag and a UNIT ATTENTION.
  void swap(std::shared_ptr<const DriveDisc> image);

  // The answers that stand in for the disc's when a test wrote them.
  std::optional<PacketAnswer> raw_toc_answer(int format) const;
  // CDROMREADTOCHDR and CDROMREADTOCENTRY from raw_toc: the first and last track, and the
  // descriptor of `track` (its control and LBA); nullopt when raw_toc holds none.
  std::optional<std::pair<int, int>> raw_toc_header() const;
  struct RawEntry {
    uint8_t control = 0;
    int32_t lba = 0;
  };
  std::optional<RawEntry> raw_toc_entry(int track) const;

  // Runs one MMC command block; `allocation` is the length of the client's buffer.
  PacketAnswer answer(const uint8_t* cdb, std::size_t length, std::size_t allocation,
                      Clock::time_point now);

 private:
  std::optional<Sense> not_ready(Clock::time_point now) const;
  PacketAnswer read_toc(const uint8_t* cdb, const DriveDisc& image) const;
  PacketAnswer read_cd(const uint8_t* cdb, const DriveDisc& image);
  PacketAnswer read_10(const uint8_t* cdb, const DriveDisc& image);
  PacketAnswer mode_sense(const uint8_t* cdb, bool ten) const;
  PacketAnswer read_sub_channel(const uint8_t* cdb, const DriveDisc& image) const;
  PacketAnswer get_configuration(const uint8_t* cdb, Clock::time_point now) const;
  PacketAnswer inquiry() const;
  std::optional<Sense> failing_read(int32_t lba, int32_t count, uint32_t& first_failed);
  // What READ CD and READ(10) share: the range, each track `readable` by the command, the
  // failures asked for; the raw sectors, or nothing with the sense set in `answer`.
  std::optional<std::vector<std::byte>> read_sectors(
      int32_t lba, int32_t count, const DriveDisc& image, PacketAnswer& answer,
      const std::function<bool(const ImageTrack&)>& readable);
};

// The CD-Text packs (18 bytes each) of READ TOC format 5 for `image`; empty without CD-Text.
std::vector<uint8_t> cd_text_packs(const DriveDisc& image);

}  // namespace virtual_drive
