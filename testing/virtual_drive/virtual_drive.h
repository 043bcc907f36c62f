#pragma once

// An emulated SCSI CD-ROM drive at /dev/sr0 for tests, over umockdev.
//
// A VirtualDrive makes a umockdev testbed (a temporary root with sys/ and dev/) holding one
// drive, and answers the drive's ioctls on umockdev's worker thread in this process: the Linux
// CD-ROM ioctls and the MMC commands that come through CDROM_SEND_PACKET and SG_IO, as libcdio
// and paranoia send them. The disc behind it is a CUE/BIN image read with plain file I/O.
//
// Only a process running under umockdev's preload library sees the drive. Two ways:
// - The test process itself: link testing_virtual_drive_preloaded into the test binary; at start
//   it runs itself again under the preload (see preload.h), so libcdio in the test talks to the
//   drive. A VirtualDrive created then sets UMOCKDEV_DIR for the process and its children.
// - A child program only (the virtual-drive tool): start it with preloaded_environment(), which
//   names the preload and this drive's root.
// The drive must outlive every client that opened it: a client whose drive is gone aborts.
//
// Everything a test scripts (tray, disc, faults, the log) is thread-safe and may be called while
// clients use the drive. Slow answers are completed later by a timer thread; the worker thread
// that serves every client never waits.
//
// What umockdev 0.17 leaves to its user, and how it is met here:
// - A request left unanswered hangs its client for good: every handler body is guarded and a
//   failure answers EIO.
// - Each failed open() of a device node uses up one of the preload's 50 slots, then it aborts:
//   test binaries default SDL_AUDIODRIVER to "dummy", whose search for a sound card opens none.
// - Handlers go by the literal path: only /dev/sr0 (and the /dev/srN of drives made beside it)
//   exist, no /dev/cdrom link.
// - fstat() on a descriptor of the drive reports a regular file; stat() on the path is right.
// - Under the address sanitizer its runtime must come first in LD_PRELOAD (preload.h sees to
//   that); under the thread sanitizer GLib and umockdev get suppressions (tsan.supp).
// - The testbed's root goes when the drive does; a process that aborts leaves it behind.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/virtual_drive/disc_image.h"

namespace virtual_drive {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline constexpr const char* device_path = "/dev/sr0";
inline constexpr int device_major = 11;
inline constexpr int device_minor = 0;

// The node of drive number `number`: /dev/sr0, /dev/sr1, ...
inline std::string node_path(int number) { return "/dev/sr" + std::to_string(number); }

struct Testbed;

// One call a client made, in arrival order.
struct Request {
  Clock::time_point at;
  unsigned long ioctl = 0;  // the ioctl request code
  int opcode = -1;          // the MMC operation code inside CDROM_SEND_PACKET or SG_IO, else -1
  int32_t lba = -1;         // first sector of a read; the speed of a speed command
  int32_t count = 0;        // sectors of a read
  int error = 0;            // errno of a failed call (a failed packet: EIO), else 0
  int sense_key = 0;        // the sense a failed packet carried, else 0
  int asc = 0;
  int ascq = 0;

  bool is_speed() const;  // CDROM_SELECT_SPEED or SET CD SPEED
};

// The MMC operation codes tests look for in the log.
namespace mmc {
inline constexpr int test_unit_ready = 0x00;
inline constexpr int inquiry = 0x12;
inline constexpr int start_stop_unit = 0x1b;
inline constexpr int read_10 = 0x28;
inline constexpr int read_toc = 0x43;
inline constexpr int get_configuration = 0x46;
inline constexpr int mode_sense_10 = 0x5a;
inline constexpr int set_cd_speed = 0xbb;
inline constexpr int read_cd = 0xbe;
}  // namespace mmc

struct DriveOptions {
  std::string disc;  // a cue sheet; empty for an empty drive
  bool tray_open = false;
  milliseconds spin_up{0};  // after each disc change: "not ready" this long, then the disc
  std::string vendor = "CDPLAYER";
  std::string model = "Virtual CD-ROM";
  std::string revision = "1.0";
  int number = 0;  // the drive's node is node_path(number), its device numbers 11:number
};

class VirtualDrive {
 public:
  // Null with a message in `error` when the testbed or the disc cannot be set up.
  static std::unique_ptr<VirtualDrive> create(const DriveOptions& options, std::string& error);
  // Another drive in the testbed of `first` (options.number tells it apart), as a system with
  // two drives has. The testbed stays while any drive in it does.
  static std::unique_ptr<VirtualDrive> create_beside(const VirtualDrive& first,
                                                     const DriveOptions& options,
                                                     std::string& error);
  // Answers what is pending, detaches and removes its node; the last drive of a testbed removes
  // the testbed's root.
  ~VirtualDrive();
  VirtualDrive(const VirtualDrive&) = delete;
  VirtualDrive& operator=(const VirtualDrive&) = delete;

  // The testbed's root, what UMOCKDEV_DIR names.
  const std::string& root() const;
  // The drive's node, as clients name it (/dev/sr0).
  const std::string& path() const;

  // The environment for a child that should see this drive: `base` with LD_PRELOAD naming
  // umockdev's preload (after a sanitizer runtime already in it) and UMOCKDEV_DIR set.
  std::vector<std::string> preloaded_environment(const std::vector<std::string>& base) const;

  // The tray and the disc, as a person at the drive changes them.
  void open_tray();
  void close_tray();
  // Puts another disc in (the tray stays as it is); false with `error` for a bad image.
  bool insert(const std::string& cue, std::string& error);
  void remove_disc();
  bool tray_open() const;
  // The cue sheet of the disc in the drive, empty when there is none.
  std::string disc_path() const;
  void set_media_changed();

  // Misbehaviour.
  // Starts spinning up now: "not ready" for `duration`, then ready.
  void spin_up_now(milliseconds duration);
  // Answers each call `delay` late (only calls with ioctl `only` when given). Zero ends it.
  void set_answer_delay(milliseconds delay, std::optional<unsigned long> only = std::nullopt);
  // READ CD and READ(10) covering these sectors answer MEDIUM ERROR: for good, or for the first
  // `failures` reads of each sector.
  void set_unreadable(int32_t first_lba, int32_t count, std::optional<int> failures = std::nullopt);
  void clear_unreadable();
  // Every call fails with `error` until come_back().
  void vanish(int error = ENODEV);
  void come_back();
  // A USB drive unplugged: its node goes away (opening it finds none) and what clients still
  // hold fails with ENODEV, until it is plugged in again under the same node. A drive that comes
  // back under another name is a drive made with create_beside().
  void unplug();
  bool plug_in(std::string& error);
  bool plugged_in() const;
  // CDROM_SELECT_SPEED and SET CD SPEED fail.
  void refuse_speed(bool refuse);
  // Reads take as long as a real drive at single speed (75 sectors a second).
  void pace_reads(bool pace);

  // Descriptors of /dev/sr0 open now, in every process.
  int open_descriptors() const;
  // The last speed set, in CD speed units (1 = 176 KB/s); 0 while none was.
  int speed() const;

  std::vector<Request> log() const;
  void clear_log();

  // Waits until `done` holds for the log or `timeout` passes; checked at each request and each
  // scripted change.
  bool wait_for_log(const std::function<bool(const std::vector<Request>&)>& done,
                    milliseconds timeout) const;
  // Waits until the tray is open (or closed) or `timeout` passes.
  bool wait_for_tray(bool open, milliseconds timeout) const;

  struct State;

 private:
  VirtualDrive();
  static std::unique_ptr<VirtualDrive> add_drive(std::shared_ptr<Testbed> testbed,
                                                 const DriveOptions& options, std::string& error);
  std::unique_ptr<State> state_;
};

// The path of umockdev's preload library as LD_PRELOAD takes it.
inline constexpr const char* preload_library = "libumockdev-preload.so.0";

}  // namespace virtual_drive
