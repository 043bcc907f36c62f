/*
 * Builds MMC command blocks and sends them to a CD drive through Linux ioctls on a descriptor the
 * channel owns. Packet commands go through send, which retries, picks out the sense data and
 * remembers a UNIT ATTENTION until take_unit_attention clears it. Other queries ask the kernel
 * directly. Since commands leave that mark behind, what check_medium_changed answers depends on
 * the commands sent since the last call.
 */
#include "platform/disc/libcdio/drive_channel.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/disc/disc_source.h"

namespace platform::disc {
namespace {

constexpr unsigned command_timeout_ms = 10000;
constexpr uint8_t unit_attention_key = 0x06;

// High byte first, as MMC command blocks want it: 804 is stored as 0x03, 0x24. Higher bits are
// dropped, so callers cap the value at 0xFFFF.
void put_be16(std::array<uint8_t, 12>& cdb, std::size_t at, uint32_t value) {
  cdb[at] = static_cast<uint8_t>(value >> 8);
  cdb[at + 1] = static_cast<uint8_t>(value);
}

}  // namespace

bool transient_error(int error) { return error == EINTR || error == EAGAIN || error == ENOMEM; }

std::optional<DriveChannel> DriveChannel::open(const std::string& path) {
  // O_NONBLOCK lets the node open even with no disc in the drive.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return DriveChannel(fd);
}

DriveChannel::~DriveChannel() {
  if (fd_ >= 0) ::close(fd_);
}

DriveChannel::DriveChannel(DriveChannel&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), unit_attention_(other.unit_attention_) {}

DriveChannel& DriveChannel::operator=(DriveChannel&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    unit_attention_ = other.unit_attention_;
  }
  return *this;
}

// The resend after a UNIT ATTENTION uses up one of the transient_tries attempts. A second UNIT
// ATTENTION is judged by its errno like other failures. With EAGAIN each time, the pauses add up
// to 1 + 2 + ... + 8 = 36 ms.
PacketResult DriveChannel::send(const std::array<uint8_t, 12>& cdb, std::span<std::byte> buffer) {
  PacketResult result;
  bool attention_seen = false;
  for (int attempt = 0; attempt < transient_tries; ++attempt) {
    cdrom_generic_command command{};
    request_sense sense{};
    std::memcpy(command.cmd, cdb.data(), cdb.size());
    command.buffer = reinterpret_cast<unsigned char*>(buffer.data());
    command.buflen = static_cast<unsigned>(buffer.size());
    command.sense = &sense;
    command.data_direction = buffer.empty() ? CGC_DATA_NONE : CGC_DATA_READ;
    command.quiet = 1;
    command.timeout = command_timeout_ms;
    result = {};
    if (ioctl(fd_, CDROM_SEND_PACKET, &command) == 0) return result;
    // error must not be 0 here, or ok() would take the failure for success.
    result.error = errno != 0 ? errno : EIO;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&sense);
    // In fixed-format sense data the key is the low half of byte 2; the additional code and its
    // qualifier are bytes 12 and 13.
    result.sense_key = bytes[2] & 0x0F;
    result.asc = bytes[12];
    result.ascq = bytes[13];
    if (result.sense_key == unit_attention_key && !attention_seen) {
      // Reported once: the command itself was not carried out.
      attention_seen = true;
      unit_attention_ = true;
      continue;
    }
    if (!transient_error(result.error)) return result;
    if (result.error != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(attempt + 1));
  }
  return result;
}

PacketResult DriveChannel::read_toc(int format, std::span<std::byte> buffer) {
  std::array<uint8_t, 12> cdb{};
  cdb[0] = 0x43;  // READ TOC/PMA/ATIP
  // Byte 1 stays 0, which asks for LBA addresses, as toc_from_reply expects.
  cdb[2] = static_cast<uint8_t>(format & 0x0F);
  put_be16(cdb, 7, static_cast<uint32_t>(std::min<std::size_t>(buffer.size(), 0xFFFF)));
  return send(cdb, buffer);
}

PacketResult DriveChannel::read_audio(int32_t lba, int count, std::byte* out) {
  std::array<uint8_t, 12> cdb{};
  cdb[0] = 0xBE;  // READ CD
  cdb[1] = 0x04;  // CD-DA sectors only
  const auto first = static_cast<uint32_t>(lba);
  cdb[2] = static_cast<uint8_t>(first >> 24);
  cdb[3] = static_cast<uint8_t>(first >> 16);
  cdb[4] = static_cast<uint8_t>(first >> 8);
  cdb[5] = static_cast<uint8_t>(first);
  // The count has three bytes in the command, so it must not exceed 0xFFFFFF.
  const auto sectors = static_cast<uint32_t>(count);
  cdb[6] = static_cast<uint8_t>(sectors >> 16);
  cdb[7] = static_cast<uint8_t>(sectors >> 8);
  cdb[8] = static_cast<uint8_t>(sectors);
  cdb[9] = 0x10;  // the user data: all 2352 bytes of an audio sector
  return send(cdb, std::span(out, static_cast<std::size_t>(count) * bytes_per_sector));
}

// Transient errors are retried at once, without the pauses of send; another error gives nullopt
// straight away.
std::optional<std::pair<int, int>> DriveChannel::toc_header() {
  cdrom_tochdr header{};
  for (int attempt = 0; attempt < transient_tries; ++attempt) {
    if (ioctl(fd_, CDROMREADTOCHDR, &header) == 0)
      return std::pair<int, int>{header.cdth_trk0, header.cdth_trk1};
    if (!transient_error(errno)) break;
  }
  return std::nullopt;
}

PacketResult DriveChannel::read_catalog_number(std::span<std::byte> buffer) {
  std::array<uint8_t, 12> cdb{};
  cdb[0] = 0x42;  // READ SUB-CHANNEL
  cdb[2] = 0x40;  // the Q sub-channel data
  cdb[3] = 0x02;  // the media catalogue number
  put_be16(cdb, 7, static_cast<uint32_t>(std::min<std::size_t>(buffer.size(), 0xFFFF)));
  return send(cdb, buffer);
}

PacketResult DriveChannel::test_unit_ready() { return send({}, {}); }

int DriveChannel::drive_status() { return ioctl(fd_, CDROM_DRIVE_STATUS, CDSL_CURRENT); }

bool DriveChannel::check_medium_changed() {
  // Taken on its own line, not behind the ||, so the mark is cleared even when the kernel reports
  // a change itself. An ioctl that fails with -1 counts as no change.
  const bool attention = take_unit_attention();
  return ioctl(fd_, CDROM_MEDIA_CHANGED, CDSL_CURRENT) == 1 || attention;
}

}  // namespace platform::disc
