// The virtual drive as libcdio and paranoia see it, in this (preloaded) process.
#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/disc/writer/patterns.h"
#include "testing/support/case_name.h"
#include "testing/virtual_drive/drive_fixture.h"
#include "testing/virtual_drive/mmc_answers.h"

namespace virtual_drive {
namespace {

using platform::disc::TrackLayout;

// Plays the client of a virtual CD drive and checks what it gets back through raw ioctls, SG_IO
// packets, libcdio and paranoia. A test starts the drive with start_drive, opens clients on the
// device node, changes the drive's state through drive_ and asks again. The same drive therefore
// has two sides here: drive_ is the control side, the node is what programs see, and the request
// log ties them together. Expected values come from the image read directly, from sector
// arithmetic or from the named senses. Where errno is checked, it is read straight after the
// failing call.
constexpr TrackLayout audio(int32_t sectors) { return audio_track(sectors); }
constexpr TrackLayout data(int32_t sectors) { return data_track(sectors); }

// Lets unique_ptr own a libcdio handle. A failed open gives a null pointer, for which unique_ptr
// does not call the deleter, so tests can compare the result with nullptr.
struct CdioCloser {
  void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};
using Cdio = std::unique_ptr<CdIo_t, CdioCloser>;

Cdio open_drive() { return Cdio(cdio_open(device_path, DRIVER_DEVICE)); }

// A descriptor of the drive, as a program holds it.
class Descriptor {
 public:
  // O_NONBLOCK matters for a CD node on Linux: it lets a program open the drive with the tray open
  // or no disc in it, which several tests need. A failed open is kept as -1, and later ioctls on
  // it return -1.
  explicit Descriptor(int flags = O_RDONLY | O_NONBLOCK, const char* path = device_path)
      : fd_(::open(path, flags)) {}
  // Each object owns its descriptor, so hand it on by reference as scsi() does; a copy would close
  // the same number twice.
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  // Passes the argument by value, which suits requests such as CDROM_DRIVE_STATUS that take a
  // slot. Requests that fill a struct call ::ioctl with fd() instead.
  int ioctl_value(unsigned long request, unsigned long arg = 0) const {
    return ::ioctl(fd_, request, arg);
  }

 private:
  int fd_;
};

// Keeps two kinds of failure apart: status stays -1 when the ioctl itself failed, while 0 is GOOD
// and 2 is CHECK CONDITION from a drive that did answer. data keeps the requested length even if
// fewer bytes arrived.
struct ScsiResult {
  int status = -1;
  Sense sense;
  std::vector<uint8_t> data;
};

// One MMC command through SG_IO.
ScsiResult scsi(const Descriptor& drive, std::vector<uint8_t> cdb, std::size_t reply_bytes) {
  // The header only points at the command, reply and sense buffers, so all three must outlive the
  // ioctl. The command is taken by value because cmdp needs a pointer to non-const bytes.
  ScsiResult result;
  result.data.resize(reply_bytes);
  uint8_t sense[32] = {};
  sg_io_hdr_t header{};
  header.interface_id = 'S';
  // A command without a reply must declare that there is no data phase.
  header.dxfer_direction = reply_bytes ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
  header.cmd_len = static_cast<unsigned char>(cdb.size());
  header.cmdp = cdb.data();
  header.dxferp = result.data.data();
  header.dxfer_len = static_cast<unsigned>(reply_bytes);
  header.sbp = sense;
  header.mx_sb_len = sizeof sense;
  header.timeout = 5000;
  // SG_IO succeeds even when the command ends in CHECK CONDITION, so this return covers only calls
  // that never got a SCSI answer.
  if (::ioctl(drive.fd(), SG_IO, &header) != 0) return result;
  result.status = header.status;
  // In fixed-format sense data the key is in byte 2, asc in byte 12 and ascq in byte 13, so at
  // least 14 bytes must have been written. Otherwise the sense stays all zero.
  if (header.sb_len_wr >= 14) result.sense = {sense[2], sense[12], sense[13]};
  return result;
}

// Builds READ CD for CD-DA sectors, asking for user data only. The LBA goes in big-endian: 300 is
// 0x0000012c, sent as 00 00 01 2c. Only the low byte of the count is sent, so the range is 0 to
// 255 and 256 would ask for nothing.
std::vector<uint8_t> read_cd_command(int32_t lba, int count) {
  return {0xbe,
          0x04,
          static_cast<uint8_t>(lba >> 24),
          static_cast<uint8_t>(lba >> 16),
          static_cast<uint8_t>(lba >> 8),
          static_cast<uint8_t>(lba),
          0,
          0,
          static_cast<uint8_t>(count),
          0x10,
          0,
          0};
}

// All three bytes have to match: the two no-medium senses, for instance, differ only in ascq, 1
// with the tray closed and 2 with it open.
bool same_sense(const Sense& a, const Sense& b) {
  return a.key == b.key && a.asc == b.asc && a.ascq == b.ascq;
}

// The log level is a libcdio global. Suites derived from this class inherit SetUpTestSuite, so it
// is set for the parameterised tests too.
class VirtualDriveTest : public DriveFixture {
 protected:
  // libcdio warns of image tracks shorter than a pregap, which the small test discs have.
  static void SetUpTestSuite() { cdio_loglevel_default = CDIO_LOG_ERROR; }
};

// ---- The table of contents, compared with libcdio's reading of the image itself.

class TableOfContents : public VirtualDriveTest, public ::testing::WithParamInterface<DiscCase> {};

TEST_P(TableOfContents, IsTheImages) {
  const DiscCase& disc = GetParam();
  const std::string cue = write_disc_case(disc);
  start_drive({.disc = cue});
  // The BINCUE driver parses the cue sheet itself without touching the virtual drive, which makes
  // it an independent reference.
  const Cdio image(cdio_open(cue.c_str(), DRIVER_BINCUE));
  const Cdio drive = open_drive();
  ASSERT_NE(image, nullptr);
  ASSERT_NE(drive, nullptr);
  ASSERT_EQ(cdio_get_first_track_num(drive.get()), cdio_get_first_track_num(image.get()));
  ASSERT_EQ(cdio_get_num_tracks(drive.get()), cdio_get_num_tracks(image.get()));
  // Comparing with the case's own track count catches a disc that both readings get wrong in the
  // same way.
  ASSERT_EQ(cdio_get_num_tracks(drive.get()), static_cast<track_t>(disc.tracks.size()));
  for (track_t t = 1; t <= disc.tracks.size(); ++t) {
    SCOPED_TRACE("track " + std::to_string(t));
    EXPECT_EQ(cdio_get_track_lsn(drive.get(), t), cdio_get_track_lsn(image.get(), t));
    EXPECT_EQ(cdio_get_track_format(drive.get(), t), cdio_get_track_format(image.get(), t));
    // The drive is asked for MSF addresses as well as LSNs; both are turned into an LBA so that a
    // mismatch prints as one number.
    msf_t from_drive{}, from_image{};
    ASSERT_TRUE(cdio_get_track_msf(drive.get(), t, &from_drive));
    ASSERT_TRUE(cdio_get_track_msf(image.get(), t, &from_image));
    EXPECT_EQ(cdio_msf_to_lba(&from_drive), cdio_msf_to_lba(&from_image));
  }
  // The lead-out is not among the numbered tracks of the loop, yet it fixes where the last track
  // ends.
  EXPECT_EQ(cdio_get_track_lsn(drive.get(), CDIO_CDROM_LEADOUT_TRACK),
            cdio_get_track_lsn(image.get(), CDIO_CDROM_LEADOUT_TRACK));
}

INSTANTIATE_TEST_SUITE_P(Discs, TableOfContents, ::testing::ValuesIn(layout_discs()),
                         support::case_name);

// ---- Reading audio.

TEST_F(VirtualDriveTest, ParanoiaReadsEverySampleOfATrack) {
  start_drive({.disc = write_disc("disc", {audio(300), audio(200)})});
  const Cdio cdio = open_drive();
  ASSERT_NE(cdio, nullptr);
  cdrom_drive_t* cdda = cdio_cddap_identify_cdio(cdio.get(), CDDA_MESSAGE_FORGETIT, nullptr);
  ASSERT_NE(cdda, nullptr);
  ASSERT_EQ(cdio_cddap_open(cdda), 0);
  cdrom_paranoia_t* paranoia = cdio_paranoia_init(cdda);
  const lsn_t first = cdio_cddap_track_firstsector(cdda, 2);
  const lsn_t last = cdio_cddap_track_lastsector(cdda, 2);
  ASSERT_EQ(first, 300);
  ASSERT_EQ(last, 499);
  // PARANOIA_MODE_FULL includes NEVERSKIP, and the XOR clears that bit, so paranoia may give up on
  // a sector instead of retrying it without end.
  cdio_paranoia_modeset(paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
  cdio_paranoia_seek(paranoia, first, SEEK_SET);
  int wrong = 0;
  // Each read returns one sector and moves on by one, so lsn has to advance in step with it. The
  // returned samples belong to paranoia and are not freed here.
  for (lsn_t lsn = first; lsn <= last; ++lsn) {
    const int16_t* samples = cdio_paranoia_read(paranoia, nullptr);
    ASSERT_NE(samples, nullptr);
    const auto* pcm = reinterpret_cast<const std::byte*>(samples);
    for (int i = 0; i < platform::disc::samples_per_sector; ++i) {
      // Every sample frame of the image carries a running counter that includes the lead-in gap:
      // sample 0 of LSN 300 must decode to (300 + lead_in_gap_sectors) * samples_per_sector. A
      // dropped, repeated or shifted sample therefore shows up.
      const auto expected = static_cast<platform::disc::FramePosition>(
          (lsn + lead_in_gap_sectors) * platform::disc::samples_per_sector + i);
      if (platform::disc::decode_counter_at(pcm, static_cast<std::size_t>(i)) != expected) ++wrong;
    }
  }
  // paranoia works on top of cdda, so it is freed first. The no_free_cdio variant leaves the
  // libcdio handle to the unique_ptr, which would otherwise destroy it a second time.
  cdio_paranoia_free(paranoia);
  cdio_cddap_close_no_free_cdio(cdda);
  EXPECT_EQ(wrong, 0);
  // Paranoia's reads went through READ CD in CD-DA mode.
  const auto log = drive_->log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const Request& r) {
    return r.opcode == mmc::read_cd && r.error == 0 && r.count > 0;
  }));
}

TEST_F(VirtualDriveTest, UnreadableSectorsFailWithMediumErrorForTheirTries) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  // Sectors 100 and 101 fail twice each, while 200, given no number of tries, fails until cleared.
  drive_->set_unreadable(100, 2, 2);
  drive_->set_unreadable(200, 1);
  const Descriptor drive;
  // The read covers 99 to 102 and so meets both bad sectors. Two failures followed by a success
  // mean that one failed command uses up a try of each; counting only the first bad sector would
  // take four failures.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const ScsiResult result = scsi(drive, read_cd_command(99, 4), 4 * raw_sector_bytes);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(same_sense(result.sense, senses::unrecovered_read_error));
  }
  EXPECT_EQ(scsi(drive, read_cd_command(99, 4), 4 * raw_sector_bytes).status, 0);
  for (int attempt = 0; attempt < 5; ++attempt)
    EXPECT_TRUE(same_sense(scsi(drive, read_cd_command(200, 1), raw_sector_bytes).sense,
                           senses::unrecovered_read_error));
  drive_->clear_unreadable();
  EXPECT_EQ(scsi(drive, read_cd_command(200, 1), raw_sector_bytes).status, 0);
  const auto log = drive_->log();
  ASSERT_FALSE(log.empty());
  // The last log entry is the read just made, with its LBA and count decoded from the command
  // block.
  EXPECT_EQ(log.back().opcode, mmc::read_cd);
  EXPECT_EQ(log.back().lba, 200);
  EXPECT_EQ(log.back().count, 1);
}

// ---- What the drive answers that is not a read.

struct SenseCase {
  std::string name;
  std::vector<uint8_t> cdb;
  // The disc name "disc" is only a marker: parameters are built before any fixture exists to write
  // an image, so the test body swaps in the real path.
  DriveOptions options;
  Sense expected;
  // Makes a failing case print its name instead of a dump of its bytes.
  friend void PrintTo(const SenseCase& c, std::ostream* out) { *out << c.name; }
};

class Senses : public VirtualDriveTest, public ::testing::WithParamInterface<SenseCase> {};

TEST_P(Senses, AreTheDrives) {
  DriveOptions options = GetParam().options;
  // Gives audio in sectors 0 to 299, data in 300 to 599 and the lead-out at 600, the numbers the
  // read cases rely on. An empty disc option is left alone and means no disc.
  if (options.disc == "disc") options.disc = write_disc("disc", {audio(300), data(300)});
  start_drive(options);
  const Descriptor drive;
  const ScsiResult result = scsi(drive, GetParam().cdb, 64);
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(same_sense(result.sense, GetParam().expected))
      << std::hex << int{result.sense.key} << "/" << int{result.sense.asc} << "/"
      << int{result.sense.ascq};
}

// The all-zero command is TEST UNIT READY, which reports only readiness. Sector 300 is the first
// data sector, so a CD-DA read there has the wrong mode. Reading 599 and 600 runs into the
// lead-out; since 599 is also data, that case shows that the range is checked before the track
// mode. The 60 second spin-up outlasts the test.
INSTANTIATE_TEST_SUITE_P(
    Commands, Senses,
    ::testing::Values(SenseCase{"unknown_command",
                                {0xa5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                {.disc = "disc"},
                                senses::invalid_opcode},
                      SenseCase{"tray_open",
                                {0, 0, 0, 0, 0, 0},
                                {.disc = "disc", .tray_open = true},
                                senses::no_medium_tray_open},
                      SenseCase{"no_disc", {0, 0, 0, 0, 0, 0}, {}, senses::no_medium_tray_closed},
                      SenseCase{"spinning_up",
                                {0, 0, 0, 0, 0, 0},
                                {.disc = "disc", .spin_up = milliseconds{60000}},
                                senses::becoming_ready},
                      SenseCase{"cd_text_without_any",
                                {0x43, 0, 5, 0, 0, 0, 0, 0, 64, 0},
                                {.disc = "disc"},
                                senses::invalid_field},
                      SenseCase{"audio_read_of_data",
                                read_cd_command(300, 1),
                                {.disc = "disc"},
                                senses::illegal_mode_for_track},
                      SenseCase{"read_past_the_leadout",
                                read_cd_command(599, 2),
                                {.disc = "disc"},
                                senses::lba_out_of_range}),
    support::case_name);

TEST_F(VirtualDriveTest, UnknownPacketThroughCdromSendPacketIsIllegalRequest) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  const Descriptor drive;
  cdrom_generic_command command{};
  request_sense sense{};
  command.cmd[0] = 0xa5;
  command.sense = &sense;
  command.data_direction = CGC_DATA_NONE;
  // Unlike SG_IO, this ioctl reports a failed command as -1 with EIO, and the details arrive
  // through the sense pointer.
  EXPECT_EQ(::ioctl(drive.fd(), CDROM_SEND_PACKET, &command), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(sense.sense_key, 0x05);
  EXPECT_EQ(sense.asc, 0x20);
}

TEST_F(VirtualDriveTest, TheNodeIsABlockDeviceWithItsSysfsFolder) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  struct stat info {};
  ASSERT_EQ(::stat(device_path, &info), 0);
  EXPECT_TRUE(S_ISBLK(info.st_mode));
  // 11 is Linux's block major for SCSI CD-ROM drives; the sysfs path below is looked up by the
  // same 11:0.
  EXPECT_EQ(major(info.st_rdev), 11u);
  EXPECT_EQ(minor(info.st_rdev), 0u);
  std::ifstream type("/sys/dev/block/11:0/device/type");
  int value = 0;
  EXPECT_TRUE(type >> value);
  // 5 is the SCSI peripheral type of CD and DVD drives.
  EXPECT_EQ(value, 5);
  std::ifstream removable("/sys/block/sr0/removable");
  EXPECT_TRUE(removable >> value);
  EXPECT_EQ(value, 1);
}

TEST_F(VirtualDriveTest, DriveStatusFollowsTheTrayAndTheDisc) {
  const std::string first = write_disc("first", {audio(300)});
  const std::string second = write_disc("second", {audio(100), audio(100), data(300)});
  start_drive({.disc = first});
  const Descriptor drive;
  EXPECT_EQ(drive.ioctl_value(CDROM_DRIVE_STATUS, CDSL_CURRENT), CDS_DISC_OK);
  EXPECT_EQ(drive.ioctl_value(CDROM_DISC_STATUS), CDS_AUDIO);
  drive_->open_tray();
  EXPECT_EQ(drive.ioctl_value(CDROM_DRIVE_STATUS, CDSL_CURRENT), CDS_TRAY_OPEN);
  cdrom_tochdr header{};
  EXPECT_EQ(::ioctl(drive.fd(), CDROMREADTOCHDR, &header), -1);
  EXPECT_EQ(errno, ENOMEDIUM);
  std::string error;
  ASSERT_TRUE(drive_->insert(second, error)) << error;
  drive_->close_tray();
  // The second disc has two audio tracks and a data track, hence mixed. The descriptor opened
  // before the change sees the new disc without being reopened.
  EXPECT_EQ(drive.ioctl_value(CDROM_DISC_STATUS), CDS_MIXED);
  ASSERT_EQ(::ioctl(drive.fd(), CDROMREADTOCHDR, &header), 0);
  EXPECT_EQ(header.cdth_trk1, 3);
  // Taking the disc out is not opening the tray: the status becomes no disc, not tray open.
  drive_->remove_disc();
  EXPECT_EQ(drive.ioctl_value(CDROM_DRIVE_STATUS, CDSL_CURRENT), CDS_NO_DISC);
}

TEST_F(VirtualDriveTest, MediaChangedIsReportedOnce) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  const Descriptor drive;
  drive.ioctl_value(CDROM_MEDIA_CHANGED, CDSL_CURRENT);  // whatever the start left
  EXPECT_EQ(drive.ioctl_value(CDROM_MEDIA_CHANGED, CDSL_CURRENT), 0);
  // The same disc going out and in again counts as a change, and asking clears the flag.
  drive_->open_tray();
  drive_->close_tray();
  EXPECT_EQ(drive.ioctl_value(CDROM_MEDIA_CHANGED, CDSL_CURRENT), 1);
  EXPECT_EQ(drive.ioctl_value(CDROM_MEDIA_CHANGED, CDSL_CURRENT), 0);
  drive_->set_media_changed();
  EXPECT_EQ(drive.ioctl_value(CDROM_MEDIA_CHANGED, CDSL_CURRENT), 1);
}

TEST_F(VirtualDriveTest, LibcdioEjectsAndClosesTheTray) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  // libcdio opens the node itself here. The test holds no descriptor of its own, because
  // CDROMEJECT is refused while another one is open.
  ASSERT_EQ(cdio_eject_media_drive(device_path), DRIVER_OP_SUCCESS);
  EXPECT_TRUE(drive_->tray_open());
  driver_id_t driver = DRIVER_DEVICE;
  ASSERT_EQ(cdio_close_tray(device_path, &driver), DRIVER_OP_SUCCESS);
  EXPECT_FALSE(drive_->tray_open());
}

TEST_F(VirtualDriveTest, EjectIsRefusedWhileAnotherDescriptorIsOpen) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  const Descriptor holder;
  const Descriptor asker;
  // The drive may learn of an open slightly after it returns, so the count is polled; ejecting
  // earlier could find only one holder.
  ASSERT_TRUE(eventually([&] { return drive_->open_descriptors() == 2; }));
  EXPECT_EQ(asker.ioctl_value(CDROMEJECT), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_FALSE(drive_->tray_open());
  // START STOP UNIT is not the kernel's to refuse.
  EXPECT_EQ(scsi(asker, {0x1b, 0, 0, 0, 0x02, 0}, 0).status, 0);
  EXPECT_TRUE(drive_->tray_open());
}

TEST_F(VirtualDriveTest, DescriptorsAreCountedUntilClosed) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  {
    // The inner scope closes the descriptor, and the count must then fall back to 0.
    const Descriptor one;
    EXPECT_TRUE(eventually([&] { return drive_->open_descriptors() == 1; }));
  }
  EXPECT_TRUE(eventually([&] { return drive_->open_descriptors() == 0; }));
}

TEST_F(VirtualDriveTest, SpinsUpThenReportsTheDisc) {
  // Ten minutes is far longer than the test runs, so the not-ready answer does not depend on
  // timing. spin_up_now then shortens the wait to 300 ms, which the polling outlasts.
  start_drive({.disc = write_disc("disc", {audio(300)}), .spin_up = milliseconds{600000}});
  const Descriptor drive;
  EXPECT_EQ(drive.ioctl_value(CDROM_DRIVE_STATUS, CDSL_CURRENT), CDS_DRIVE_NOT_READY);
  drive_->spin_up_now(milliseconds{300});
  EXPECT_TRUE(eventually(
      [&] { return drive.ioctl_value(CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DISC_OK; }));
  EXPECT_EQ(scsi(drive, {0, 0, 0, 0, 0, 0}, 0).status, 0);
  // Every disc change spins up again.
  drive_->open_tray();
  drive_->close_tray();
  EXPECT_EQ(drive.ioctl_value(CDROM_DRIVE_STATUS, CDSL_CURRENT), CDS_DRIVE_NOT_READY);
}

TEST_F(VirtualDriveTest, ASlowAnswerHoldsOnlyItsOwnCaller) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  drive_->set_answer_delay(milliseconds{1500}, CDROMREADTOCHDR);
  // Declared before the future, so it outlives the thread using it: a future from std::async waits
  // for its thread when destroyed, even if an assertion leaves the test early.
  const Descriptor slow_descriptor;
  const auto started = Clock::now();
  auto slow = std::async(std::launch::async, [&] {
    cdrom_tochdr header{};
    const int result = ::ioctl(slow_descriptor.fd(), CDROMREADTOCHDR, &header);
    return std::make_pair(result, Clock::now() - started);
  });
  // The request must be in the log before its answer is due. That proves the slow call is already
  // waiting when the quick one starts.
  ASSERT_TRUE(drive_->wait_for_log(
      [](const std::vector<Request>& log) {
        return std::any_of(log.begin(), log.end(),
                           [](const Request& r) { return r.ioctl == CDROMREADTOCHDR; });
      },
      patience_ms));
  // While that one waits, another descriptor is served at once.
  const Descriptor quick;
  EXPECT_EQ(quick.ioctl_value(CDROM_DRIVE_STATUS, CDSL_CURRENT), CDS_DISC_OK);
  const auto quick_done = Clock::now() - started;
  const auto [result, slow_took] = slow.get();
  EXPECT_EQ(result, 0);
  // The 100 ms below the set delay is slack for timers. Both durations count from the same start,
  // so the next check shows that the quick call finished first.
  EXPECT_GE(slow_took, milliseconds{1400});
  EXPECT_LT(quick_done, slow_took);
}

TEST_F(VirtualDriveTest, AVanishedDriveFailsEveryCallUntilItComesBack) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  const Descriptor drive;
  drive_->vanish(ENODEV);
  EXPECT_EQ(drive.ioctl_value(CDROM_DRIVE_STATUS, CDSL_CURRENT), -1);
  EXPECT_EQ(errno, ENODEV);
  // Here -1 means that SG_IO itself failed, not that the drive answered with a sense.
  EXPECT_EQ(scsi(drive, read_cd_command(0, 1), raw_sector_bytes).status, -1);
  EXPECT_EQ(cdio_get_num_tracks(open_drive().get()), CDIO_INVALID_TRACK);
  drive_->come_back();
  // The descriptor held since before the drive vanished works again without being reopened.
  EXPECT_EQ(drive.ioctl_value(CDROM_DRIVE_STATUS, CDSL_CURRENT), CDS_DISC_OK);
  EXPECT_EQ(cdio_get_num_tracks(open_drive().get()), 1);
}

// A USB drive unplugged: its node is gone, what a client still holds fails as the kernel's does,
// and once plugged in again it is a drive like before.
TEST_F(VirtualDriveTest, AnUnpluggedDriveHasNoNodeUntilPluggedInAgain) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  const Descriptor held;
  drive_->unplug();
  struct stat info {};
  // The two errors differ by route: a path lookup finds no node (ENOENT), while a descriptor still
  // held reports that its device is gone (ENODEV).
  EXPECT_NE(::stat(device_path, &info), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(drive_->plugged_in());
  EXPECT_EQ(held.ioctl_value(CDROM_DRIVE_STATUS, CDSL_CURRENT), -1);
  EXPECT_EQ(errno, ENODEV);
  std::string error;
  ASSERT_TRUE(drive_->plug_in(error)) << error;
  ASSERT_EQ(::stat(device_path, &info), 0);
  EXPECT_TRUE(S_ISBLK(info.st_mode));
  EXPECT_EQ(cdio_get_num_tracks(open_drive().get()), 1);
}

// Two drives in one testbed, each with its own node, device numbers and disc.
TEST_F(VirtualDriveTest, ASecondDriveBesideTheFirst) {
  start_drive({.disc = write_disc("one", {audio(300)})});
  std::string error;
  const auto second = VirtualDrive::create_beside(
      *drive_, {.disc = write_disc("two", {audio(300), audio(300)}), .number = 1}, error);
  ASSERT_NE(second, nullptr) << error;
  EXPECT_EQ(second->path(), "/dev/sr1");
  // With default options, which set no number, the call must give null instead of adding another
  // drive.
  EXPECT_EQ(VirtualDrive::create_beside(*drive_, {}, error), nullptr);
  struct stat info {};
  ASSERT_EQ(::stat("/dev/sr1", &info), 0);
  EXPECT_TRUE(S_ISBLK(info.st_mode));
  EXPECT_EQ(info.st_rdev, makedev(device_major, 1));
  const Cdio first_drive(cdio_open(device_path, DRIVER_DEVICE));
  const Cdio second_drive(cdio_open("/dev/sr1", DRIVER_DEVICE));
  EXPECT_EQ(cdio_get_num_tracks(first_drive.get()), 1);
  EXPECT_EQ(cdio_get_num_tracks(second_drive.get()), 2);
  // Both are drives the system lists.
  char** devices = cdio_get_devices(DRIVER_DEVICE);
  std::vector<std::string> listed;
  // The list ends with a null pointer. The names are copied out because the list is freed before
  // they are searched.
  for (char** device = devices; device != nullptr && *device != nullptr; ++device)
    listed.emplace_back(*device);
  cdio_free_device_list(devices);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "/dev/sr0"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "/dev/sr1"), listed.end());
}

TEST_F(VirtualDriveTest, SpeedIsSetOrRefused) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  {
    const Cdio cdio = open_drive();
    ASSERT_NE(cdio, nullptr);
    EXPECT_EQ(cdio_set_speed(cdio.get(), 4), DRIVER_OP_SUCCESS);
  }
  EXPECT_EQ(drive_->speed(), 4);
  drive_->refuse_speed(true);
  const Cdio cdio = open_drive();
  ASSERT_NE(cdio, nullptr);
  EXPECT_NE(cdio_set_speed(cdio.get(), 8), DRIVER_OP_SUCCESS);
  // A refused request must leave the earlier speed in place.
  EXPECT_EQ(drive_->speed(), 4);
  const auto log = drive_->log();
  // Both attempts are logged, the refused one included.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const Request& r) { return r.is_speed(); }),
            2);
}

TEST_F(VirtualDriveTest, CatalogueNumberAndCdText) {
  // The title has 28 characters, 29 bytes with its terminator. A CD-Text pack holds 12 bytes of
  // text, so it spans three packs and libcdio has to join them again.
  start_drive(
      {.disc = write_disc("disc", {audio(300), audio(300)}, platform::disc::Pattern::silence,
                          "0123456789012", "A Title Longer Than One Pack")});
  const Cdio cdio = open_drive();
  ASSERT_NE(cdio, nullptr);
  char* mcn = cdio_get_mcn(cdio.get());
  ASSERT_NE(mcn, nullptr);
  EXPECT_STREQ(mcn, "0123456789012");
  cdio_free(mcn);
  cdtext_t* text = cdio_get_cdtext(cdio.get());
  ASSERT_NE(text, nullptr);
  // Track 0 stands for the disc as a whole. The const getter returns a pointer into text, so there
  // is nothing to free.
  const char* title = cdtext_get_const(text, CDTEXT_FIELD_TITLE, 0);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "A Title Longer Than One Pack");
}

TEST_F(VirtualDriveTest, PacedReadsTakeRealTime) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  drive_->pace_reads(true);
  const Descriptor drive;
  const auto started = Clock::now();
  EXPECT_EQ(scsi(drive, read_cd_command(0, 25), 25 * raw_sector_bytes).status, 0);
  // 25 / 75 s is about 333 ms; the bound leaves some 13 ms of slack.
  EXPECT_GE(Clock::now() - started, milliseconds{320});  // 25 sectors at 75 a second
}

}  // namespace
}  // namespace virtual_drive
