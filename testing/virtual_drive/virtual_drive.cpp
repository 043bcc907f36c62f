/*
 * Serves a simulated optical drive inside a umockdev testbed: ioctls on its node are answered from
 * a DriveModel while a test moves the tray, swaps discs or sets up failures. An ioctl enters at
 * on_ioctl, is worked out and logged by Core::handle, and goes back through Core::finish, at once
 * or later from the timer thread. Test calls and ioctls meet in the same Core, guarded by its
 * mutex, and a condition variable wakes tests that wait on the log or the tray. Signal closures
 * and connected clients co-own Core, so it can outlive its VirtualDrive.
 */
#include "testing/virtual_drive/virtual_drive.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "testing/virtual_drive/mmc_answers.h"
#include "testing/virtual_drive/preload.h"

namespace virtual_drive {
namespace {

// Linux's SCSI ioctls that libcdio asks about the host adapter.
constexpr unsigned long scsi_ioctl_get_idlun = 0x5382;
constexpr unsigned long scsi_ioctl_get_bus_number = 0x5386;
constexpr int sg_version = 30527;
// Length of fixed-format sense data; CDROM_SEND_PACKET maps this much of the client's sense
// buffer, because its command struct carries no length for it.
constexpr std::size_t sense_bytes = 18;

// A reference to client memory that umockdev gave us; unreferenced when done.
class ClientData {
 public:
  ClientData() = default;
  explicit ClientData(UMockdevIoctlData* data) : data_(data) {}
  ~ClientData() {
    if (data_ != nullptr) g_object_unref(data_);
  }
  // The source is left null, so that exactly one of the two objects drops the reference. Move
  // assignment is deleted because it would first have to release what the target holds.
  ClientData(ClientData&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
  ClientData& operator=(ClientData&&) = delete;
  ClientData(const ClientData&) = delete;

  explicit operator bool() const { return data_ != nullptr; }
  UMockdevIoctlData* get() const { return data_; }
  std::size_t size() const { return data_ ? static_cast<std::size_t>(data_->data_len) : 0; }
  // Needs a non-null object: unlike size(), this dereferences data_ unchecked, so test the object
  // first, as sg_io does with the command block.
  const uint8_t* bytes() const { return data_->data; }

  // Copies the block out as a T. A missing or too short block gives a zeroed T instead of a
  // partial one, so callers that must tell the two apart test the object beforehand.
  template <typename T>
  T read() const {
    T value{};
    if (size() >= sizeof(T)) std::memcpy(&value, data_->data, sizeof(T));
    return value;
  }
  template <typename T>
  void write(const T& value) {
    write_bytes(0, reinterpret_cast<const uint8_t*>(&value), sizeof(T));
  }
  // Writes all of `count` bytes or nothing: a range past the end is dropped, not shortened, so
  // callers cut their length to the buffer first. Doing nothing on an empty object lets callers
  // write through a follow() that found a null pointer.
  void write_bytes(std::size_t offset, const uint8_t* bytes, std::size_t count) {
    if (data_ == nullptr || offset + count > size() || count == 0) return;
    umockdev_ioctl_data_update(data_, offset, const_cast<uint8_t*>(bytes),
                               static_cast<gint>(count));
  }

  // Follows the pointer at `offset` inside this data to `length` bytes of client memory; empty for
  // a null pointer.
  ClientData follow(std::size_t offset, std::size_t length) const {
    if (data_ == nullptr || length == 0 || offset + sizeof(void*) > size()) return {};
    uint64_t pointer = 0;
    std::memcpy(&pointer, data_->data + offset, sizeof pointer);
    // A null pointer is an ordinary case, such as a client that passes no sense buffer, so it is
    // sorted out before umockdev is asked to resolve it.
    if (pointer == 0) return {};
    GError* error = nullptr;
    UMockdevIoctlData* resolved = umockdev_ioctl_data_resolve(data_, offset, length, &error);
    // A failed resolve ends as an empty ClientData, the same as a null pointer; the error's text
    // is dropped because callers only test for emptiness.
    if (error != nullptr) g_error_free(error);
    return ClientData(resolved);
  }

 private:
  UMockdevIoctlData* data_ = nullptr;
};

// The argument of an ioctl: a plain value, or a pointer to follow.
struct IoctlArg {
  // Borrowed from the client: this struct has no destructor and never drops a reference, unlike
  // the ClientData objects that follow() returns.
  UMockdevIoctlData* data;
  // Reads the argument itself as a number, for requests that pass no pointer, such as
  // CDROM_SELECT_SPEED. Missing or short data reads as 0.
  unsigned long value() const {
    unsigned long v = 0;
    if (data != nullptr && data->data_len >= static_cast<gint>(sizeof v))
      std::memcpy(&v, data->data, sizeof v);
    return v;
  }
  // The argument is itself the pointer, hence offset 0 in the resolve. An argument of 0 is a null
  // pointer and gives an empty result, which several requests turn into EFAULT.
  ClientData follow(std::size_t length) const {
    if (data == nullptr || value() == 0) return {};
    GError* error = nullptr;
    UMockdevIoctlData* resolved = umockdev_ioctl_data_resolve(data, 0, length, &error);
    if (error != nullptr) g_error_free(error);
    return ClientData(resolved);
  }
};

// What one ioctl gives back: its return value, the errno that goes with a negative one, and how
// long finish() holds the answer back.
struct Outcome {
  long result = 0;
  int error = 0;
  milliseconds delay{0};
};

// Turns a sector number into the address form the client asked for. MSF counts 75 frames a second
// and includes the lead-in gap: with 4651 frames after adding the gap, minute is 4651 / 4500 = 1,
// second is 62 % 60 = 2 and frame is 4651 % 75 = 1.
cdrom_addr address_of(int32_t lba, int format) {
  cdrom_addr address{};
  if (format == CDROM_MSF) {
    const int32_t frames = lba + lead_in_gap_sectors;
    address.msf.minute = static_cast<uint8_t>(frames / (60 * 75));
    address.msf.second = static_cast<uint8_t>(frames / 75 % 60);
    address.msf.frame = static_cast<uint8_t>(frames % 75);
  } else {
    address.lba = lba;
  }
  return address;
}

}  // namespace

// A client can set the speed by the ioctl or by a packet command, so a test that looks for speed
// changes in the log has to match both.
bool Request::is_speed() const {
  return ioctl == CDROM_SELECT_SPEED || opcode == mmc::set_cd_speed;
}

// What the handler and the scripting share. Signal closures hold it through a shared_ptr, so it
// lives until the last call into it has returned.
struct Core {
  // Guards the model, the settings below and the log. It isn't recursive, so code that holds it
  // must log through done_locked(), not done(). It is never held together with late_mutex.
  mutable std::mutex mutex;
  // Wakes wait_for_log() and wait_for_tray(). Code that changes what either of them looks at has
  // to notify it, or the waiter sleeps on until its timeout.
  mutable std::condition_variable changed;
  DriveModel model;  // under mutex
  milliseconds delay{0};
  // The one ioctl number that `delay` applies to; empty means that it applies to all of them.
  std::optional<unsigned long> delay_only;
  // An errno that every request gets while the drive counts as gone; 0 means that it is there.
  int vanished_error = 0;
  bool pace = false;
  // Clients connected now: raised in on_client_connected, lowered when the client object is
  // finalized. CDROMEJECT decides by it.
  int descriptors = 0;
  std::vector<Request> log;

  // Answers to send later, by the timer thread.
  struct Late {
    UMockdevIoctlClient* client;
    long result;
    int error;
  };
  std::mutex late_mutex;
  std::condition_variable late_wake;
  // Ordered by due time, so the first entry is always the next to send. A multimap, because two
  // answers may fall due at the same moment.
  std::multimap<Clock::time_point, Late> late;
  // Under late_mutex, like the queue, so that the timer thread can't miss it between its check and
  // its wait.
  bool quit = false;
  std::thread timer;

  // Body of the timer thread: sleeps until the earliest answer is due, sends it and looks again.
  // Once quit is set it stops waiting for due times, sends what is still queued and returns only
  // when the queue is empty, so that no queued client is left hanging.
  void run_timer() {
    std::unique_lock lock(late_mutex);
    while (true) {
      if (late.empty()) {
        if (quit) return;
        late_wake.wait(lock);
        continue;
      }
      const auto first = late.begin();
      if (!quit && Clock::now() < first->first) {
        // Waits for the due time or a notification, whichever comes first, then starts over: an
        // answer queued meanwhile may be due earlier than this one.
        late_wake.wait_until(lock, first->first);
        continue;
      }
      // Copied and erased while the lock is held, then sent without it, so that finish() can queue
      // further answers while umockdev is at work.
      const Late answer = first->second;
      late.erase(first);
      lock.unlock();
      umockdev_ioctl_client_complete(answer.client, answer.result, answer.error);
      // Drops the reference that finish() took when it queued this answer.
      g_object_unref(answer.client);
      lock.lock();
    }
  }

  // Sends the answer on the calling thread if there is no delay, otherwise hands it to the timer,
  // so a slow answer to one client doesn't hold up the thread that serves the others. Runs after
  // handle() has released the mutex.
  void finish(UMockdevIoctlClient* client, const Outcome& outcome) {
    if (outcome.delay <= milliseconds{0}) {
      umockdev_ioctl_client_complete(client, outcome.result, outcome.error);
      return;
    }
    // The client must stay alive until the timer has answered it, which can be long after this
    // signal handler returned.
    g_object_ref(client);
    {
      std::lock_guard lock(late_mutex);
      late.emplace(Clock::now() + outcome.delay, Late{client, outcome.result, outcome.error});
    }
    late_wake.notify_all();
  }

  // Needs the mutex held, since it appends to the log that tests read from other threads.
  void record(Request request) {
    log.push_back(request);
    changed.notify_all();
  }

  // Adds up the fixed delay and, with pacing on, the time a drive at single speed needs for the
  // sectors: 75 a second, rounded down to milliseconds. 27 sectors give 27 * 1000 / 75 = 360 ms,
  // one sector gives 13 ms.
  milliseconds delay_for(unsigned long request, int32_t sectors_read) const {
    milliseconds total{0};
    if (delay > milliseconds{0} && (!delay_only || *delay_only == request)) total += delay;
    if (pace && sectors_read > 0) total += milliseconds{sectors_read * 1000 / 75};
    return total;
  }

  // Logs the request and gives its outcome; done_locked with the mutex already held.
  Outcome done_locked(Request& entry, long result, int error = 0, int32_t sectors_read = 0) {
    // The errno counts only with a negative result, so a request that succeeded is logged and
    // answered with 0.
    entry.error = result < 0 ? error : 0;
    record(entry);
    return Outcome{result, entry.error, delay_for(entry.ioctl, sectors_read)};
  }
  // For callers that don't hold the mutex; calling it with the mutex held would deadlock.
  Outcome done(Request& entry, long result, int error = 0, int32_t sectors_read = 0) {
    std::lock_guard lock(mutex);
    return done_locked(entry, result, error, sectors_read);
  }

  Outcome handle(UMockdevIoctlClient* client);
  // A packet command through either of the two ways the kernel takes one.
  Outcome send_packet(const IoctlArg& arg, Request& entry);
  Outcome sg_io(const IoctlArg& arg, Request& entry);
  Outcome packet(const uint8_t* cdb, std::size_t cdb_length, std::size_t buffer_length,
                 PacketAnswer& answer, Request& entry);
  Outcome read_toc_entry(const IoctlArg& arg, Request& entry);
};

// Runs one command block against the model and notes opcode, range and sense in the log entry. It
// takes the mutex itself and lets go before returning, so callers must not hold it. It neither
// logs nor answers: the two callers pass `answer` on in their own ioctl's form and then call
// done(), which is why the Outcome returned here is empty and ignored.
Outcome Core::packet(const uint8_t* cdb, std::size_t cdb_length, std::size_t buffer_length,
                     PacketAnswer& answer, Request& entry) {
  if (cdb_length == 0) {
    answer.sense = senses::invalid_field;
  } else {
    std::lock_guard lock(mutex);
    answer = model.answer(cdb, cdb_length, buffer_length, Clock::now());
  }
  // -1 marks an empty command block, which has no first byte to log.
  entry.opcode = cdb_length > 0 ? cdb[0] : -1;
  entry.lba = answer.lba;
  entry.count = answer.count;
  if (answer.sense) {
    entry.error = EIO;
    entry.sense_key = answer.sense->key;
    entry.asc = answer.sense->asc;
    entry.ascq = answer.sense->ascq;
  }
  return {};
}

// Answers CDROM_SEND_PACKET. A command that ends with sense data fails the ioctl itself with EIO,
// where sg_io reports the same thing inside its header and returns 0.
Outcome Core::send_packet(const IoctlArg& arg, Request& entry) {
  ClientData command = arg.follow(sizeof(cdrom_generic_command));
  if (!command) return done(entry, -1, EFAULT);
  const auto cgc = command.read<cdrom_generic_command>();
  PacketAnswer answer;
  packet(cgc.cmd, CDROM_PACKET_SIZE, cgc.buflen, answer, entry);
  // The client's buffer is followed only when there is data for it, and the copy is cut to buflen,
  // since write_bytes() would drop a longer one whole.
  if (!answer.data.empty()) {
    ClientData buffer = command.follow(offsetof(cdrom_generic_command, buffer), cgc.buflen);
    buffer.write_bytes(0, answer.data.data(),
                       std::min<std::size_t>(answer.data.size(), cgc.buflen));
  }
  if (!answer.sense) return done(entry, 0, 0, answer.count);
  const int status = 2;  // CHECK CONDITION
  command.write_bytes(offsetof(cdrom_generic_command, stat),
                      reinterpret_cast<const uint8_t*>(&status), sizeof status);
  // A client may leave the sense pointer null; the result is then empty and the write below does
  // nothing.
  ClientData sense = command.follow(offsetof(cdrom_generic_command, sense), sense_bytes);
  const auto bytes = fixed_sense(*answer.sense, answer.information);
  sense.write_bytes(0, bytes.data(), bytes.size());
  return done(entry, -1, EIO, answer.count);
}

// Answers SG_IO: reads the header, follows its pointers to the command, data and sense buffers,
// and writes the results back into the header. The ioctl fails only for a header it can't use; a
// command refused by the drive returns 0 with the reason in status and sense.
Outcome Core::sg_io(const IoctlArg& arg, Request& entry) {
  ClientData header = arg.follow(sizeof(sg_io_hdr_t));
  if (!header) return done(entry, -1, EFAULT);
  auto hdr = header.read<sg_io_hdr_t>();
  // 'S' marks the header layout read here. Scatter lists are turned away because dxferp is treated
  // below as one flat buffer.
  if (hdr.interface_id != 'S' || hdr.iovec_count != 0) return done(entry, -1, EINVAL);
  ClientData cdb = header.follow(offsetof(sg_io_hdr_t, cmdp), hdr.cmd_len);
  if (!cdb) return done(entry, -1, EFAULT);
  PacketAnswer answer;
  packet(cdb.bytes(), cdb.size(), hdr.dxfer_len, answer, entry);
  std::size_t written = 0;
  if (!answer.data.empty() && hdr.dxfer_direction == SG_DXFER_FROM_DEV) {
    ClientData buffer = header.follow(offsetof(sg_io_hdr_t, dxferp), hdr.dxfer_len);
    written = std::min<std::size_t>(answer.data.size(), hdr.dxfer_len);
    buffer.write_bytes(0, answer.data.data(), written);
  }
  // The part of the buffer that was not filled: with 2048 bytes asked for and 36 answered, resid
  // is 2012.
  hdr.resid = static_cast<int>(hdr.dxfer_len - written);
  hdr.status = 0;
  hdr.masked_status = 0;
  hdr.driver_status = 0;
  hdr.sb_len_wr = 0;
  if (answer.sense) {
    hdr.status = 2;
    // The same status shifted right by one bit: 2 becomes 1.
    hdr.masked_status = 1;
    hdr.driver_status = 0x08;  // DRIVER_SENSE
    const auto bytes = fixed_sense(*answer.sense, answer.information);
    // Cut to the room the client offers. With mx_sb_len 0, follow() gives an empty object, nothing
    // is written and sb_len_wr stays 0.
    const std::size_t length = std::min<std::size_t>(bytes.size(), hdr.mx_sb_len);
    ClientData sense = header.follow(offsetof(sg_io_hdr_t, sbp), length);
    sense.write_bytes(0, bytes.data(), length);
    hdr.sb_len_wr = static_cast<unsigned char>(length);
  }
  // Only the fields after the pointers: writing those back would clobber them.
  const std::size_t from = offsetof(sg_io_hdr_t, status);
  header.write_bytes(from, reinterpret_cast<const uint8_t*>(&hdr) + from, sizeof hdr - from);
  return done(entry, 0, 0, answer.count);
}

// Looks up one track's start and kind in the disc image. The entry is read first because it is
// both question and answer: it carries the track number and address format asked for, and gets the
// result written over it.
Outcome Core::read_toc_entry(const IoctlArg& arg, Request& entry) {
  ClientData out = arg.follow(sizeof(cdrom_tocentry));
  if (!out) return done(entry, -1, EFAULT);
  auto toc_entry = out.read<cdrom_tocentry>();
  std::lock_guard lock(mutex);
  const auto image = model.readable_disc(Clock::now());
  int error = 0;
  if (!image) {
    error = ENOMEDIUM;
  } else {
    const int number = toc_entry.cdte_track;
    const auto& tracks = image->tracks();
    const auto found = std::find_if(tracks.begin(), tracks.end(),
                                    [&](const ImageTrack& t) { return t.number == number; });
    int32_t lba = 0;
    bool audio = true;
    bool pre_emphasis = false;
    // The lead-out is no entry in the track list. It takes its start from the image and its audio
    // or data kind from the last track.
    if (number == CDROM_LEADOUT) {
      lba = image->leadout_lba();
      audio = tracks.back().audio;
    } else if (found != tracks.end()) {
      lba = found->lba;
      audio = found->audio;
      pre_emphasis = found->pre_emphasis;
    } else {
      // Without such a track the client's struct is left untouched, as the write happens only when
      // no error is set.
      error = EINVAL;
    }
    if (error == 0) {
      // Anything other than MSF is answered as LBA, and the format actually used is written back
      // with the address.
      const int format = toc_entry.cdte_format == CDROM_MSF ? CDROM_MSF : CDROM_LBA;
      toc_entry.cdte_adr = 1;
      // The control field's bits as a drive gives them: 0x04 data, 0x01 pre-emphasis.
      toc_entry.cdte_ctrl =
          static_cast<uint8_t>((audio ? 0 : CDROM_DATA_TRACK) | (pre_emphasis ? 0x01 : 0));
      toc_entry.cdte_format = static_cast<uint8_t>(format);
      toc_entry.cdte_addr = address_of(lba, format);
      toc_entry.cdte_datamode = audio ? 0 : 1;
      out.write(toc_entry);
    }
  }
  return done_locked(entry, error != 0 ? -1 : 0, error);
}

// Answers one ioctl from the model. Each path logs the request exactly once, through record(),
// done() or done_locked(), and returns the Outcome for finish() to send.
Outcome Core::handle(UMockdevIoctlClient* client) {
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  const IoctlArg arg{umockdev_ioctl_client_get_arg(client)};
  Request entry;
  entry.at = Clock::now();
  entry.ioctl = request;

  {
    std::lock_guard lock(mutex);
    // Checked before the request is looked at, so a vanished drive fails them all alike, without
    // any delay. The lock covers only this block because the cases below take the mutex again.
    if (vanished_error != 0) {
      entry.error = vanished_error;
      record(entry);
      return {-1, vanished_error, milliseconds{0}};
    }
  }

  switch (request) {
    case CDROM_SEND_PACKET:
      return send_packet(arg, entry);
    case SG_IO:
      return sg_io(arg, entry);
    case CDROMREADTOCENTRY:
      return read_toc_entry(arg, entry);
    case CDROMREADTOCHDR: {
      ClientData out = arg.follow(sizeof(cdrom_tochdr));
      // Taken after the client's pointer was followed and held until the request is logged, so the
      // disc can't change between reading it and logging the answer.
      std::lock_guard lock(mutex);
      const auto image = model.readable_disc(Clock::now());
      if (!image) {
        return done_locked(entry, -1, ENOMEDIUM);
      }
      cdrom_tochdr header{};
      header.cdth_trk0 = static_cast<uint8_t>(image->tracks().front().number);
      header.cdth_trk1 = static_cast<uint8_t>(image->tracks().back().number);
      out.write(header);
      return done_locked(entry, 0);
    }
    case CDROM_DRIVE_STATUS: {
      std::lock_guard lock(mutex);
      // The status is the ioctl's own return value; nothing is written to client memory.
      return done_locked(entry, model.drive_status(Clock::now()));
    }
    case CDROM_DISC_STATUS: {
      std::lock_guard lock(mutex);
      return done_locked(entry, model.disc_status(Clock::now()));
    }
    case CDROM_MEDIA_CHANGED: {
      std::lock_guard lock(mutex);
      // Reading the flag clears it: after one change the first request gets 1 and the next gets 0,
      // until the flag is set again.
      return done_locked(entry, std::exchange(model.media_changed, false) ? 1 : 0);
    }
    case CDROMEJECT: {
      std::lock_guard lock(mutex);
      // As the kernel does: only the one descriptor that asks may be open.
      if (descriptors > 1) return done_locked(entry, -1, EBUSY);
      model.open_tray();
      changed.notify_all();
      return done_locked(entry, 0);
    }
    case CDROMCLOSETRAY: {
      std::lock_guard lock(mutex);
      model.close_tray(Clock::now());
      changed.notify_all();
      return done_locked(entry, 0);
    }
    case CDROM_SELECT_SPEED: {
      std::lock_guard lock(mutex);
      // The speed is the argument's value, not a pointer to it. It is logged in the entry's lba
      // field before the refusal check, so a refused attempt shows its speed too.
      entry.lba = static_cast<int32_t>(arg.value());
      if (model.refuse_speed) return done_locked(entry, -1, EIO);
      model.speed = entry.lba;
      return done_locked(entry, 0);
    }
    case CDROM_GET_MCN: {
      ClientData out = arg.follow(sizeof(cdrom_mcn));
      std::lock_guard lock(mutex);
      const auto image = model.readable_disc(Clock::now());
      if (!image) {
        return done_locked(entry, -1, ENOMEDIUM);
      }
      cdrom_mcn mcn{};
      // At most 13 characters are copied into the zeroed struct, which leaves its last byte as the
      // terminator.
      std::memcpy(mcn.medium_catalog_number, image->catalog().data(),
                  std::min<std::size_t>(image->catalog().size(), 13));
      out.write(mcn);
      return done_locked(entry, 0);
    }
    case CDROMMULTISESSION: {
      ClientData out = arg.follow(sizeof(cdrom_multisession));
      if (!out) return done(entry, -1, EFAULT);
      auto session = out.read<cdrom_multisession>();
      std::lock_guard lock(mutex);
      if (!model.readable_disc(Clock::now())) {
        return done_locked(entry, -1, ENOMEDIUM);
      }
      const int format = session.addr_format == CDROM_MSF ? CDROM_MSF : CDROM_LBA;
      // Reports sector 0 with no XA flag, which is the answer for a disc with a single session.
      session.addr = address_of(0, format);
      session.xa_flag = 0;
      session.addr_format = static_cast<uint8_t>(format);
      out.write(session);
      return done_locked(entry, 0);
    }
    case CDROMSUBCHNL: {
      ClientData out = arg.follow(sizeof(cdrom_subchnl));
      if (!out) return done(entry, -1, EFAULT);
      auto sub = out.read<cdrom_subchnl>();
      std::lock_guard lock(mutex);
      if (!model.readable_disc(Clock::now())) {
        return done_locked(entry, -1, ENOMEDIUM);
      }
      const int format = sub.cdsc_format == CDROM_MSF ? CDROM_MSF : CDROM_LBA;
      sub.cdsc_audiostatus = CDROM_AUDIO_NO_STATUS;
      sub.cdsc_adr = 1;
      sub.cdsc_ctrl = 0;
      sub.cdsc_trk = 1;
      sub.cdsc_ind = 1;
      // Always reports the start of track 1 with no audio status; the model has no part in it
      // beyond having a readable disc.
      sub.cdsc_absaddr = address_of(0, format);
      // address_of() adds the lead-in gap for MSF, which is right for the absolute address but not
      // for one relative to the track. Passing the negative gap cancels it: the relative address
      // comes out as 00:00:00.
      sub.cdsc_reladdr =
          format == CDROM_MSF ? address_of(-lead_in_gap_sectors, format) : address_of(0, format);
      out.write(sub);
      return done_locked(entry, 0);
    }
    case CDROMVOLREAD: {
      ClientData out = arg.follow(sizeof(cdrom_volctrl));
      cdrom_volctrl volume{};
      volume.channel0 = volume.channel1 = volume.channel2 = volume.channel3 = 0xff;
      out.write(volume);
      return done(entry, 0);
    }
    case CDROM_GET_CAPABILITY:
      return done(entry, CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MCN |
                             CDC_MEDIA_CHANGED | CDC_PLAY_AUDIO | CDC_RESET | CDC_DRIVE_STATUS |
                             CDC_GENERIC_PACKET | CDC_MULTI_SESSION);
    // Accepted and logged, but nothing in the model changes: locking the door, for one, doesn't
    // stop a later CDROMEJECT.
    case CDROM_LOCKDOOR:
    case CDROMSTART:
    case CDROMSTOP:
    case CDROMRESET:
    case CDROMVOLCTRL:
    case CDROM_DEBUG:
    case CDROM_CLEAR_OPTIONS:
      return done(entry, 0);
    case CDROM_SET_OPTIONS:
      // The options aren't stored; the mask that was passed in comes back as the return value.
      return done(entry, static_cast<long>(arg.value()));
    case scsi_ioctl_get_bus_number: {
      ClientData out = arg.follow(sizeof(int));
      out.write(0);
      return done(entry, 0);
    }
    case scsi_ioctl_get_idlun: {
      ClientData out = arg.follow(2 * sizeof(int));
      const int idlun[2] = {0, 0};
      out.write(idlun);
      return done(entry, 0);
    }
    case SG_GET_VERSION_NUM: {
      ClientData out = arg.follow(sizeof(int));
      out.write(sg_version);
      return done(entry, 0);
    }
    default:
      // ENOTTY is the usual errno for an ioctl that a device doesn't know. The request is logged
      // all the same, so a test can see that it was asked.
      return done(entry, -1, ENOTTY);
  }
}

namespace {

// A request never answered would leave its client waiting for good: whatever goes wrong, the
// client gets EIO.
Outcome guarded(Core& core, UMockdevIoctlClient* client) noexcept {
  try {
    return core.handle(client);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "virtual drive: request failed: %s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "virtual drive: request failed\n");
  }
  return Outcome{-1, EIO, milliseconds{0}};
}

// Handler of the "handle-ioctl" signal. TRUE tells umockdev that the request is taken care of,
// even if finish() has only queued the answer.
gboolean on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  Core& core = **static_cast<std::shared_ptr<Core>*>(data);
  core.finish(client, guarded(core, client));
  return TRUE;
}

// Runs when a signal closure is freed, and gives up that closure's share of Core.
void release_core(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Core>*>(data); }

// A descriptor closed: umockdev lets go of its client once the connection has ended.
void on_client_finalized(gpointer data, GObject*) {
  auto* core = static_cast<std::shared_ptr<Core>*>(data);
  {
    std::lock_guard lock((*core)->mutex);
    --(*core)->descriptors;
    (*core)->changed.notify_all();
  }
  // After the lock's scope has ended: this may be the last reference, and Core must not be
  // destroyed while its mutex is held.
  delete core;
}

void on_client_connected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto& core = *static_cast<std::shared_ptr<Core>*>(data);
  {
    std::lock_guard lock(core->mutex);
    ++core->descriptors;
  }
  // Each client gets its own heap copy of the shared_ptr, so Core is still there for the finalizer
  // even if the drive has been destroyed by then. on_client_finalized deletes it.
  g_object_weak_ref(G_OBJECT(client), on_client_finalized, new std::shared_ptr<Core>(core));
}

// Cuts or fills with spaces to a fixed width: "ACME" at width 8 gets four spaces, a longer name
// loses its end.
std::string padded(const std::string& text, std::size_t width) {
  std::string value = text.substr(0, width);
  value.resize(width, ' ');
  return value;
}

}  // namespace

// The testbed: its root, with sys/ and dev/, shared by every drive in it.
struct Testbed {
  UMockdevTestbed* testbed = umockdev_testbed_new();
  std::string root;

  Testbed() {
    gchar* dir = umockdev_testbed_get_root_dir(testbed);
    root = dir;
    g_free(dir);
  }
  ~Testbed() {
    // The last reference: finalizing the testbed removes its root.
    g_object_unref(testbed);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  Testbed(const Testbed&) = delete;
  Testbed& operator=(const Testbed&) = delete;
};

// Everything one drive owns. The testbed is shared between drives, while Core, handler, node and
// number belong to this one alone.
struct VirtualDrive::State {
  std::shared_ptr<Core> core = std::make_shared<Core>();
  std::shared_ptr<Testbed> testbed;
  UMockdevIoctlBase* handler = nullptr;
  std::string path;  // the node, as clients name it
  int number = 0;    // srN
  bool attached = false;
};

namespace {

// The drive's node: a file whose sticky bit tells the preload it stands for a block device, and
// the link that names its device numbers.
bool make_node(const std::string& root, int number, std::string& error) {
  const std::string name = "sr" + std::to_string(number);
  const std::string node = root + "/dev/" + name;
  std::error_code ignored;
  std::filesystem::create_directories(root + "/dev/.node", ignored);
  // Neither O_EXCL nor O_TRUNC, so a node that is already there is accepted, as when plug_in() is
  // called on a drive that is still plugged in.
  const int fd = ::open(node.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0660);
  // The mode is set again by chmod because the umask cuts what open() is given, and the sticky bit
  // has to be there.
  if (fd < 0 || ::close(fd) != 0 || ::chmod(node.c_str(), 01660) != 0) {
    error = "cannot make " + node + ": " + std::strerror(errno);
    return false;
  }
  const std::string node_link = root + "/dev/.node/" + name;
  const std::string dev = std::to_string(device_major) + ":" + std::to_string(number);
  if (!std::filesystem::is_symlink(node_link, ignored))
    std::filesystem::create_symlink(dev, node_link, ignored);
  return true;
}

// Errors are ignored, so removing a node twice does no harm: the destructor does so after
// unplug().
void remove_node(const std::string& root, int number) {
  std::error_code ignored;
  std::filesystem::remove(root + "/dev/sr" + std::to_string(number), ignored);
  std::filesystem::remove(root + "/dev/.node/sr" + std::to_string(number), ignored);
}

}  // namespace

VirtualDrive::VirtualDrive() : state_(std::make_unique<State>()) {}

std::unique_ptr<VirtualDrive> VirtualDrive::create(const DriveOptions& options,
                                                   std::string& error) {
  return add_drive(std::make_shared<Testbed>(), options, error);
}

std::unique_ptr<VirtualDrive> VirtualDrive::create_beside(const VirtualDrive& first,
                                                          const DriveOptions& options,
                                                          std::string& error) {
  // Both drives would share one node and one sysfs folder, so the second is turned down before
  // anything is built.
  if (options.number == first.state_->number) {
    error = "a drive at " + first.path() + " is already there";
    return nullptr;
  }
  return add_drive(first.state_->testbed, options, error);
}

// Builds the drive step by step: model, timer thread, sysfs entries, node, ioctl handler. Each
// early return destroys the half-built drive, and the destructor copes by checking what exists:
// whether the timer is joinable, the handler is set and the drive is attached.
std::unique_ptr<VirtualDrive> VirtualDrive::add_drive(std::shared_ptr<Testbed> testbed,
                                                      const DriveOptions& options,
                                                      std::string& error) {
  std::unique_ptr<VirtualDrive> drive(new VirtualDrive());
  State& state = *drive->state_;
  state.testbed = std::move(testbed);
  state.number = options.number;
  state.path = node_path(options.number);
  Core& core = *state.core;
  // The model holds these at fixed widths of 8, 16 and 4 characters, as a SCSI INQUIRY reply does;
  // the sysfs attributes below take the unpadded text.
  core.model.vendor = padded(options.vendor, 8);
  core.model.model = padded(options.model, 16);
  core.model.revision = padded(options.revision, 4);
  core.model.tray_is_open = options.tray_open;
  core.model.spin_up = options.spin_up;
  if (!options.disc.empty()) {
    core.model.disc = DiscImage::load(options.disc, error);
    if (!core.model.disc) return nullptr;
    if (!options.tray_open) core.model.ready_at = Clock::now() + options.spin_up;
  }
  // The thread uses Core by plain reference. That holds because the destructor joins it before
  // State, and with it this share of Core, goes away.
  core.timer = std::thread([&core] { core.run_timer(); });

  UMockdevTestbed* bed = state.testbed->testbed;
  const std::string& root = state.testbed->root;
  const std::string name = "sr" + std::to_string(options.number);
  // The drive's number takes the target's place, so drives in one testbed get separate folders:
  // number 1 becomes 0:0:1:0. SCSI type 5 below is a CD/DVD device.
  const std::string scsi_name = "0:0:" + std::to_string(options.number) + ":0";
  const std::string vendor = options.vendor + "\n";
  const std::string model = options.model + "\n";
  const std::string revision = options.revision + "\n";
  const gchar* scsi_attributes[] = {"type",        "5\n", "vendor",         vendor.c_str(), "model",
                                    model.c_str(), "rev", revision.c_str(), nullptr};
  const gchar* scsi_properties[] = {"DEVTYPE", "scsi_device", nullptr};
  gchar* scsi = umockdev_testbed_add_devicev(bed, "scsi", scsi_name.c_str(), nullptr,
                                             const_cast<gchar**>(scsi_attributes),
                                             const_cast<gchar**>(scsi_properties));
  const std::string minor = std::to_string(options.number);
  const std::string dev = std::to_string(device_major) + ":" + minor;
  const std::string dev_line = dev + "\n";
  const std::string major = std::to_string(device_major);
  const gchar* block_attributes[] = {"dev", dev_line.c_str(), "removable", "1\n",  "ro",
                                     "0\n", "size",           "0\n",       nullptr};
  const gchar* block_properties[] = {
      "DEVNAME",     state.path.c_str(), "DEVTYPE", "disk",        "MAJOR", major.c_str(), "MINOR",
      minor.c_str(), "ID_CDROM",         "1",       "ID_CDROM_CD", "1",     nullptr};
  // Named by its full path, not through its parent: umockdev checks a parent in the real /sys
  // unless this process runs under the preload.
  const std::string block_name = scsi_name + "/block/" + name;
  gchar* block = scsi == nullptr
                     ? nullptr
                     : umockdev_testbed_add_devicev(bed, "block", block_name.c_str(), nullptr,
                                                    const_cast<gchar**>(block_attributes),
                                                    const_cast<gchar**>(block_properties));
  if (block == nullptr) {
    g_free(scsi);
    error = "cannot add the drive to the umockdev testbed";
    return nullptr;
  }
  const std::string block_folder = root + block;
  std::error_code ignored;
  // Completes the sysfs layout with the link from the block device to its SCSI device. From
  // 0:0:1:0/block/sr1, two levels up is 0:0:1:0.
  if (!std::filesystem::exists(block_folder + "/device", ignored))
    std::filesystem::create_directory_symlink("../..", block_folder + "/device", ignored);
  g_free(scsi);
  g_free(block);

  if (!make_node(root, options.number, error)) return nullptr;

  // Both signals are connected before the handler is attached, so the first client to arrive is
  // already counted and answered. Each connection gets its own shared_ptr, which release_core
  // frees.
  state.handler = umockdev_ioctl_base_new();
  g_signal_connect_data(state.handler, "handle-ioctl", G_CALLBACK(on_ioctl),
                        new std::shared_ptr<Core>(state.core), release_core, GConnectFlags{});
  g_signal_connect_data(state.handler, "client-connected", G_CALLBACK(on_client_connected),
                        new std::shared_ptr<Core>(state.core), release_core, GConnectFlags{});
  GError* attach_error = nullptr;
  if (!umockdev_testbed_attach_ioctl(bed, state.path.c_str(), state.handler, &attach_error)) {
    error = std::string("cannot attach the drive's ioctl handler: ") +
            (attach_error ? attach_error->message : "unknown error");
    if (attach_error != nullptr) g_error_free(attach_error);
    return nullptr;
  }
  state.attached = true;
  return drive;
}

// Ends the timer first, then detaches the handler and drops its closures, and removes the node
// last. Core itself may live on for clients that are still connected.
VirtualDrive::~VirtualDrive() {
  State& state = *state_;
  Core& core = *state.core;
  {
    std::lock_guard lock(core.late_mutex);
    core.quit = true;
  }
  core.late_wake.notify_all();
  // Returns once the queued answers have been sent; with quit set they go out without waiting for
  // their due time.
  if (core.timer.joinable()) core.timer.join();
  if (state.attached)
    umockdev_testbed_detach_ioctl(state.testbed->testbed, state.path.c_str(), nullptr);
  if (state.handler != nullptr) {
    // Disconnecting frees the closures and so their shares of Core, even if something else still
    // holds a reference to the handler.
    g_signal_handlers_disconnect_matched(state.handler, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(on_ioctl), nullptr);
    g_signal_handlers_disconnect_matched(state.handler, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(on_client_connected), nullptr);
    g_object_unref(state.handler);
  }
  // The testbed goes with the last drive in it.
  if (state.testbed) remove_node(state.testbed->root, state.number);
}

const std::string& VirtualDrive::path() const { return state_->path; }

// Leaves the model alone, so disc, tray and settings are still there after plug_in(). vanish()
// differs in that it keeps the node.
void VirtualDrive::unplug() {
  {
    std::lock_guard lock(state_->core->mutex);
    // What clients still hold answers as a drive that is gone; new opens find no node.
    state_->core->vanished_error = ENODEV;
    state_->core->changed.notify_all();
  }
  remove_node(state_->testbed->root, state_->number);
}

bool VirtualDrive::plug_in(std::string& error) {
  // The node comes first: if it can't be made, the drive goes on answering as gone.
  if (!make_node(state_->testbed->root, state_->number, error)) return false;
  std::lock_guard lock(state_->core->mutex);
  state_->core->vanished_error = 0;
  state_->core->changed.notify_all();
  return true;
}

// Goes by the node in the testbed, not by vanished_error, so it stays true after vanish().
bool VirtualDrive::plugged_in() const {
  std::error_code ignored;
  return std::filesystem::exists(state_->testbed->root + state_->path, ignored);
}

const std::string& VirtualDrive::root() const { return state_->testbed->root; }

// Copies `base` with the two preload variables replaced. An existing LD_PRELOAD isn't lost: its
// value goes to preload_value(), which builds the new one; if `base` has none, that gets null.
// With several, the last one counts.
std::vector<std::string> VirtualDrive::preloaded_environment(
    const std::vector<std::string>& base) const {
  std::vector<std::string> environment;
  const char* current = nullptr;
  for (const std::string& entry : base) {
    if (entry.rfind("LD_PRELOAD=", 0) == 0) {
      current = entry.c_str() + std::strlen("LD_PRELOAD=");
      continue;
    }
    if (entry.rfind("UMOCKDEV_DIR=", 0) == 0) continue;
    environment.push_back(entry);
  }
  environment.push_back("LD_PRELOAD=" + preload_value(current));
  environment.push_back("UMOCKDEV_DIR=" + state_->testbed->root);
  return environment;
}

void VirtualDrive::open_tray() {
  Core& core = *state_->core;
  std::lock_guard lock(core.mutex);
  core.model.open_tray();
  core.changed.notify_all();
}

void VirtualDrive::close_tray() {
  Core& core = *state_->core;
  std::lock_guard lock(core.mutex);
  core.model.close_tray(Clock::now());
  core.changed.notify_all();
}

bool VirtualDrive::insert(const std::string& cue, std::string& error) {
  // Loaded before the lock is taken, so reading files doesn't hold up clients, and a disc that
  // fails to load leaves the present one in place.
  auto image = DiscImage::load(cue, error);
  if (!image) return false;
  Core& core = *state_->core;
  std::lock_guard lock(core.mutex);
  core.model.insert(std::move(image), Clock::now());
  core.changed.notify_all();
  return true;
}

void VirtualDrive::remove_disc() {
  Core& core = *state_->core;
  std::lock_guard lock(core.mutex);
  core.model.insert(nullptr, Clock::now());
  core.changed.notify_all();
}

bool VirtualDrive::tray_open() const {
  std::lock_guard lock(state_->core->mutex);
  return state_->core->model.tray_is_open;
}

// Returns a copy, since the image may be replaced as soon as the lock is gone; empty without a
// disc.
std::string VirtualDrive::disc_path() const {
  std::lock_guard lock(state_->core->mutex);
  const auto& disc = state_->core->model.disc;
  return disc ? disc->cue_path() : std::string();
}

void VirtualDrive::set_media_changed() {
  std::lock_guard lock(state_->core->mutex);
  state_->core->model.media_changed = true;
}

void VirtualDrive::spin_up_now(milliseconds duration) {
  Core& core = *state_->core;
  std::lock_guard lock(core.mutex);
  core.model.ready_at = Clock::now() + duration;
  core.changed.notify_all();
}

// Applies to requests handled from now on; answers already queued keep their due time. Time added
// by pace_reads() comes on top.
void VirtualDrive::set_answer_delay(milliseconds delay, std::optional<unsigned long> only) {
  std::lock_guard lock(state_->core->mutex);
  state_->core->delay = delay;
  state_->core->delay_only = only;
}

void VirtualDrive::set_unreadable(int32_t first_lba, int32_t count, std::optional<int> failures) {
  std::lock_guard lock(state_->core->mutex);
  // Marks `count` sectors from first_lba: 100 and 3 mark 100, 101 and 102. A sector marked before
  // takes the new value, and a count of 0 marks none.
  for (int32_t lba = first_lba; lba < first_lba + count; ++lba)
    state_->core->model.unreadable[lba] = failures;
}

void VirtualDrive::clear_unreadable() {
  std::lock_guard lock(state_->core->mutex);
  state_->core->model.unreadable.clear();
}

void VirtualDrive::vanish(int error) {
  std::lock_guard lock(state_->core->mutex);
  // 0 would mean that the drive is there, so it is replaced by ENODEV.
  state_->core->vanished_error = error != 0 ? error : ENODEV;
}

void VirtualDrive::come_back() {
  std::lock_guard lock(state_->core->mutex);
  state_->core->vanished_error = 0;
}

void VirtualDrive::refuse_speed(bool refuse) {
  std::lock_guard lock(state_->core->mutex);
  state_->core->model.refuse_speed = refuse;
}

void VirtualDrive::pace_reads(bool pace) {
  std::lock_guard lock(state_->core->mutex);
  state_->core->pace = pace;
}

int VirtualDrive::open_descriptors() const {
  std::lock_guard lock(state_->core->mutex);
  return state_->core->descriptors;
}

int VirtualDrive::speed() const {
  std::lock_guard lock(state_->core->mutex);
  return state_->core->model.speed;
}

// A copy, so the caller can go through it while clients keep adding requests.
std::vector<Request> VirtualDrive::log() const {
  std::lock_guard lock(state_->core->mutex);
  return state_->core->log;
}

void VirtualDrive::clear_log() {
  std::lock_guard lock(state_->core->mutex);
  state_->core->log.clear();
}

bool VirtualDrive::wait_for_log(const std::function<bool(const std::vector<Request>&)>& done,
                                milliseconds timeout) const {
  Core& core = *state_->core;
  std::unique_lock lock(core.mutex);
  // `done` is tested before the first wait, so requests already logged count; call clear_log()
  // first to wait for new ones. It runs with the mutex held and must not call this drive's other
  // methods that lock it. False means that the time ran out first.
  return core.changed.wait_for(lock, timeout, [&] { return done(core.log); });
}

bool VirtualDrive::wait_for_tray(bool open, milliseconds timeout) const {
  Core& core = *state_->core;
  std::unique_lock lock(core.mutex);
  // Returns at once if the tray is already as asked, and is woken by tray moves from clients and
  // tests alike.
  return core.changed.wait_for(lock, timeout, [&] { return core.model.tray_is_open == open; });
}

}  // namespace virtual_drive
