#pragma once

// MMC commands we send a drive ourselves, through CDROM_SEND_PACKET on a descriptor of our own:
// the table of contents, CD-Text and audio are read this way, so that every byte the drive
// answers reaches our own checks (drive_replies.h) and every failure comes with its errno and
// sense.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace platform::disc {

struct PacketResult {
  int error = 0;  // errno of the ioctl; 0 when the command succeeded
  uint8_t sense_key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  bool ok() const { return error == 0; }
};

// EINTR, EAGAIN and ENOMEM: the kernel's way of saying "not now", retried by convention (after a
// pause of a millisecond or a few for the last two).
bool transient_error(int error);

// How often a command failing with a transient error is sent again before it counts as failed.
inline constexpr int transient_tries = 8;

class DriveChannel {
 public:
  // Nullopt with errno set when the node cannot be opened.
  static std::optional<DriveChannel> open(const std::string& path);
  ~DriveChannel();
  DriveChannel(DriveChannel&& other) noexcept;
  DriveChannel& operator=(DriveChannel&& other) noexcept;
  DriveChannel(const DriveChannel&) = delete;
  DriveChannel& operator=(const DriveChannel&) = delete;

  // Sends `cdb` with `buffer` for the data the drive sends back. A transient error is retried
  // (transient_tries in all); a UNIT ATTENTION is noted (medium_changed) and the command sent
  // once more, since the drive reports it only once.
  PacketResult send(const std::array<uint8_t, 12>& cdb, std::span<std::byte> buffer);

  // READ TOC/PMA/ATIP of `format` (0: tracks, LBA addresses; 5: CD-Text) into `buffer`.
  PacketResult read_toc(int format, std::span<std::byte> buffer);
  // READ CD of `count` CD-DA sectors from `lba` into `out` (count * 2352 bytes).
  PacketResult read_audio(int32_t lba, int count, std::byte* out);
  // READ SUB-CHANNEL of the media catalogue number into `buffer` (24 bytes).
  PacketResult read_catalog_number(std::span<std::byte> buffer);
  // TEST UNIT READY: a drive reports a pending UNIT ATTENTION to it.
  PacketResult test_unit_ready();
  // The first and last track as CDROMREADTOCHDR gives them, as libcdio reads them.
  std::optional<std::pair<int, int>> toc_header();
  // CDROM_DRIVE_STATUS: a CDS_ value, or -1.
  int drive_status();

  // True when the drive says that the medium changed since the last call: CDROM_MEDIA_CHANGED,
  // or a UNIT ATTENTION answered to a command meanwhile.
  bool check_medium_changed();
  // Only the second: whether a command on this descriptor was answered with a UNIT ATTENTION
  // since the last call.
  bool take_unit_attention() { return std::exchange(unit_attention_, false); }

 private:
  explicit DriveChannel(int fd) : fd_(fd) {}
  int fd_ = -1;
  bool unit_attention_ = false;
};

}  // namespace platform::disc
