/*
 * Answers SCSI packet commands for a modelled CD drive. DriveModel::answer picks the command by
 * its first byte, refuses medium commands while not_ready gives a sense, and passes the rest to a
 * builder whose PacketAnswer holds data or a sense. The state of the medium is not stored:
 * medium() works it out from the tray flag, the disc and ready_at at the time passed in, so the
 * tray and insert calls need only update those. READ(10) and READ CD share read_sectors, which
 * runs its checks and the planned read errors before it touches the image.
 */
#include "testing/virtual_drive/mmc_answers.h"

#include <linux/cdrom.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace virtual_drive {
namespace {

uint32_t be16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t be24(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]); }
uint32_t be32(const uint8_t* p) {
  // Each byte is widened before the shift, since a first byte of 0x80 or more moved up 24 bits
  // would not fit in a signed int.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Byte by byte: GCC 12 at -O3 takes vector::insert of a list into a vector it has just grown
// for an overflow (-Wstringop-overflow), which it is not.
void append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
  for (const uint8_t byte : bytes) out.push_back(byte);
}

void push16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}
void push32(std::vector<uint8_t>& out, uint32_t value) {
  push16(out, value >> 16);
  push16(out, value & 0xffff);
}
// Overwrites two bytes that must already exist. The builders use it to fill in a length field once
// the rest of the reply is known.
void set16(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value >> 8);
  out[at + 1] = static_cast<uint8_t>(value);
}

struct Msf {
  uint8_t minute, second, frame;
};
// Plain binary values, not BCD: LBA 1050 is 1200 frames from the start of the gap, so 0:16:00.
Msf msf_of(int32_t lba) {
  const int32_t frames = lba + lead_in_gap_sectors;
  return {static_cast<uint8_t>(frames / (60 * 75)), static_cast<uint8_t>(frames / 75 % 60),
          static_cast<uint8_t>(frames % 75)};
}

// A track address as READ TOC and READ SUB-CHANNEL give it: LBA, or 0 M S F.
void push_address(std::vector<uint8_t>& out, int32_t lba, bool msf) {
  if (!msf) {
    push32(out, static_cast<uint32_t>(lba));
    return;
  }
  const Msf m = msf_of(lba);
  append(out, {0, m.minute, m.second, m.frame});
}

uint8_t control_of(const ImageTrack& track) {
  return static_cast<uint8_t>((track.audio ? 0x00 : 0x04) | (track.pre_emphasis ? 0x01 : 0x00));
}
// The high half is ADR 1, for an entry that gives a position. A plain audio track yields 0x10 and
// a data track 0x14.
uint8_t adr_control(const ImageTrack& track) { return 0x10 | control_of(track); }

PacketAnswer failed(const Sense& sense) {
  PacketAnswer answer;
  answer.sense = sense;
  return answer;
}

PacketAnswer with_data(std::vector<uint8_t> data) {
  PacketAnswer answer;
  answer.data = std::move(data);
  return answer;
}

// CRC-16 of CD-Text packs: CCITT polynomial, no initial value, sent inverted.
uint16_t cd_text_crc(const uint8_t* bytes, std::size_t length) {
  uint16_t crc = 0;
  for (std::size_t i = 0; i < length; ++i) {
    // Each byte enters at the top of the register, so its highest bit is worked off first.
    crc ^= static_cast<uint16_t>(bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<uint16_t>(~crc);
}

}  // namespace

std::array<uint8_t, 18> fixed_sense(const Sense& sense, std::optional<uint32_t> information) {
  std::array<uint8_t, 18> bytes{};
  bytes[0] = 0x70;
  if (information) {
    // This bit marks the information field as valid; without it the four bytes stay zero and mean
    // nothing to the reader.
    bytes[0] |= 0x80;
    bytes[3] = static_cast<uint8_t>(*information >> 24);
    bytes[4] = static_cast<uint8_t>(*information >> 16);
    bytes[5] = static_cast<uint8_t>(*information >> 8);
    bytes[6] = static_cast<uint8_t>(*information);
  }
  bytes[2] = sense.key;
  // Additional length: the bytes that follow byte 7, 18 - 8 = 10.
  bytes[7] = 10;
  bytes[12] = sense.asc;
  bytes[13] = sense.ascq;
  return bytes;
}

// Builds 18-byte packs: a 4-byte header, 12 bytes of text and a CRC. Titles (0x80) come first,
// then performers (0x81), then the size information (0x8f), with one sequence number running
// through them all. Empty when the disc has no CD-Text.
std::vector<uint8_t> cd_text_packs(const DiscImage& image) {
  if (!image.has_cd_text()) return {};
  std::vector<uint8_t> packs;
  int sequence = 0;
  int pack_counts[16] = {};
  const auto add_pack = [&](uint8_t type, uint8_t track, uint8_t position, const uint8_t* text) {
    uint8_t pack[18] = {type, track, static_cast<uint8_t>(sequence++), position};
    std::memcpy(pack + 4, text, 12);
    // The CRC covers the header as well as the text, so it must be taken after all 16 bytes are in
    // place.
    const uint16_t crc = cd_text_crc(pack, 16);
    pack[16] = static_cast<uint8_t>(crc >> 8);
    pack[17] = static_cast<uint8_t>(crc);
    packs.insert(packs.end(), pack, pack + 18);
    ++pack_counts[type & 0x0f];
  };
  const int first = image.tracks().front().number;
  const int last = image.tracks().back().number;
  for (const uint8_t type : {uint8_t{0x80}, uint8_t{0x81}}) {
    std::vector<std::string> texts{type == 0x80 ? image.title() : image.performer()};
    for (const ImageTrack& track : image.tracks())
      texts.push_back(type == 0x80 ? track.title : track.performer);
    // A type with no text at all gets no packs. If just some strings are empty they still add
    // their NUL below, because a reader counts terminators to tell which track a string belongs
    // to.
    if (std::all_of(texts.begin(), texts.end(), [](const std::string& t) { return t.empty(); }))
      continue;
    // Every string ends with NUL; packs carry 12 characters each, running across strings.
    std::vector<uint8_t> stream;
    std::vector<std::pair<int, int>> owner;  // for each character: its string and its index in it
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Runs one past the last character so that the terminator also has an owner, needed when a
      // pack begins on it.
      for (std::size_t c = 0; c <= texts[i].size(); ++c) {
        stream.push_back(c < texts[i].size() ? static_cast<uint8_t>(texts[i][c]) : 0);
        owner.emplace_back(static_cast<int>(i), static_cast<int>(c));
      }
    }
    for (std::size_t at = 0; at < stream.size(); at += 12) {
      uint8_t text[12] = {};
      std::memcpy(text, stream.data() + at, std::min<std::size_t>(12, stream.size() - at));
      // The header describes the pack's first character. With disc title "Album" (6 bytes with
      // NUL) and track 1 "First Song", the second pack starts at stream byte 12, which is index 6
      // of track 1's string. String 0 is the disc, hence the - 1 on the track index.
      const int string_index = owner[at].first;
      const int track = string_index == 0 ? 0 : image.tracks()[string_index - 1].number;
      add_pack(type, static_cast<uint8_t>(track),
               static_cast<uint8_t>(std::min(owner[at].second, 15)), text);
    }
  }
  // Three size-information packs: character set, tracks, pack counts, last sequence numbers and
  // the language of block 0.
  pack_counts[0x0f] = 3;
  // Filled in full before the three packs are added, since the counts must include those packs
  // themselves.
  uint8_t info[36] = {};
  info[0] = 0x00;  // ISO 8859-1
  info[1] = static_cast<uint8_t>(first);
  info[2] = static_cast<uint8_t>(last);
  for (int i = 0; i < 16; ++i) info[4 + i] = static_cast<uint8_t>(pack_counts[i]);
  // `sequence` is the next free number and three packs are still to come: after 5 text packs (0 to
  // 4) they take 5, 6 and 7, so the last is 5 + 2.
  info[20] = static_cast<uint8_t>(sequence + 2);
  info[28] = 0x09;  // English
  // For this type the track byte holds the pack's place among the three, not a track number.
  for (int i = 0; i < 3; ++i) add_pack(0x8f, static_cast<uint8_t>(i), 0, info + 12 * i);
  return packs;
}

// The order of the tests matters: an open tray hides a disc lying in it, and ready_at counts only
// when there is a disc behind a closed tray.
DriveModel::Medium DriveModel::medium(Clock::time_point now) const {
  if (tray_is_open) return Medium::tray_open;
  if (!disc) return Medium::no_disc;
  if (now < ready_at) return Medium::becoming_ready;
  return Medium::ready;
}

std::shared_ptr<const DiscImage> DriveModel::readable_disc(Clock::time_point now) const {
  return medium(now) == Medium::ready ? disc : nullptr;
}

int DriveModel::drive_status(Clock::time_point now) const {
  switch (medium(now)) {
    case Medium::tray_open:
      return CDS_TRAY_OPEN;
    case Medium::no_disc:
      return CDS_NO_DISC;
    case Medium::becoming_ready:
      return CDS_DRIVE_NOT_READY;
    case Medium::ready:
      break;
  }
  return CDS_DISC_OK;
}

int DriveModel::disc_status(Clock::time_point now) const {
  const int drive = drive_status(now);
  // Past this test the medium is ready, which implies that `disc` is set, so it can be
  // dereferenced below.
  if (drive != CDS_DISC_OK) return drive;
  if (disc->has_audio() && disc->has_data()) return CDS_MIXED;
  return disc->has_audio() ? CDS_AUDIO : CDS_DATA_1;
}

void DriveModel::open_tray() {
  // Opening a tray that is already open, or an empty one, does not count as a media change.
  if (!tray_is_open && disc) media_changed = true;
  tray_is_open = true;
}

// Closing a closed tray does nothing, so a repeated load command does not restart the spin-up of a
// disc that is already turning.
void DriveModel::close_tray(Clock::time_point now) {
  if (!tray_is_open) return;
  tray_is_open = false;
  if (disc) {
    media_changed = true;
    ready_at = now + spin_up;
  }
}

// A null image empties the drive and still counts as a change. With the tray open the spin-up is
// not started here; close_tray does that when the disc goes in.
void DriveModel::insert(std::shared_ptr<const DiscImage> image, Clock::time_point now) {
  disc = std::move(image);
  media_changed = true;
  if (!tray_is_open && disc) ready_at = now + spin_up;
}

// Turns the same states as drive_status into sense data. No value means the disc can be read now.
std::optional<Sense> DriveModel::not_ready(Clock::time_point now) const {
  switch (medium(now)) {
    case Medium::tray_open:
      return senses::no_medium_tray_open;
    case Medium::no_disc:
      return senses::no_medium_tray_closed;
    case Medium::becoming_ready:
      return senses::becoming_ready;
    case Medium::ready:
      break;
  }
  return std::nullopt;
}

PacketAnswer DriveModel::answer(const uint8_t* cdb, std::size_t length, std::size_t allocation,
                                Clock::time_point now) {
  (void)allocation;
  // Six bytes is the shortest command block, so bytes 0 to 5 may be read freely below; cases that
  // look further check for 10 or 12 first.
  if (length < 6) return failed(senses::invalid_field);
  // Uses the same `now` as the not_ready check before it, so once that check has passed the disc
  // is not null, even if the spin-up ends in between.
  const auto needs_disc = [&]() -> std::shared_ptr<const DiscImage> { return readable_disc(now); };
  switch (cdb[0]) {
    case 0x00:  // TEST UNIT READY
      if (const auto sense = not_ready(now)) return failed(*sense);
      return {};
    case 0x03: {  // REQUEST SENSE
      const auto sense = not_ready(now);
      // Reports the state of the medium at this moment, not the error of an earlier command. When
      // the disc is ready the sense is a default one.
      const auto bytes = fixed_sense(sense.value_or(Sense{}), std::nullopt);
      return with_data({bytes.begin(), bytes.end()});
    }
    case 0x12:  // INQUIRY
      // The EVPD bit asks for vital product data pages, which this drive does not offer.
      if (cdb[1] & 0x01) return failed(senses::invalid_field);
      return inquiry();
    case 0x1a:  // MODE SENSE(6)
      return mode_sense(cdb, false);
    case 0x5a:  // MODE SENSE(10)
      if (length < 10) return failed(senses::invalid_field);
      return mode_sense(cdb, true);
    case 0x1b: {  // START STOP UNIT
      const bool start = cdb[4] & 0x01;
      const bool load_eject = cdb[4] & 0x02;
      // Without the load/eject bit the command succeeds and changes nothing. With it, the start
      // bit closes the tray and its absence opens it.
      if (load_eject) {
        if (start)
          close_tray(now);
        else
          open_tray();
      }
      return {};
    }
    case 0x1e:  // PREVENT ALLOW MEDIUM REMOVAL
      // Accepted but not recorded, so a later eject still opens the tray.
      return {};
    case 0x25: {  // READ CAPACITY
      if (const auto sense = not_ready(now)) return failed(*sense);
      std::vector<uint8_t> data;
      // The reply gives the last address, not the number of sectors: a leadout at 1050 gives 1049.
      push32(data, static_cast<uint32_t>(disc->leadout_lba() - 1));
      push32(data, data_sector_bytes);
      return with_data(std::move(data));
    }
    case 0x28: {  // READ(10)
      if (const auto sense = not_ready(now)) return failed(*sense);
      if (length < 10) return failed(senses::invalid_field);
      return read_10(cdb, *needs_disc());
    }
    case 0x42: {  // READ SUB-CHANNEL
      if (const auto sense = not_ready(now)) return failed(*sense);
      if (length < 10) return failed(senses::invalid_field);
      return read_sub_channel(cdb, *needs_disc());
    }
    case 0x43: {  // READ TOC/PMA/ATIP
      if (const auto sense = not_ready(now)) return failed(*sense);
      if (length < 10) return failed(senses::invalid_field);
      return read_toc(cdb, *needs_disc());
    }
    case 0x46:  // GET CONFIGURATION
      if (length < 10) return failed(senses::invalid_field);
      return get_configuration(cdb, now);
    case 0x51: {  // READ DISC INFORMATION
      if (const auto sense = not_ready(now)) return failed(*sense);
      std::vector<uint8_t> data(34, 0);
      // The length leaves out its own two bytes: 34 - 2 = 32.
      set16(data, 0, 32);
      data[2] = 0x0e;  // last session and disc complete
      data[3] = static_cast<uint8_t>(disc->tracks().front().number);
      data[4] = 1;
      data[5] = data[3];
      data[6] = static_cast<uint8_t>(disc->tracks().back().number);
      data[7] = 0x20;  // unrestricted use
      return with_data(std::move(data));
    }
    case 0xbb: {  // SET CD SPEED
      if (length < 12) return failed(senses::invalid_field);
      PacketAnswer answer;
      const uint32_t kbytes_per_second = be16(cdb + 2);
      // The rate becomes a multiple of 176 kB/s, rounded down: 8467 gives 48. 0xffff asks for the
      // maximum and becomes 0, which mode_sense reports as 48. The answer carries this factor in
      // `lba` even when the command is refused.
      answer.lba = kbytes_per_second == 0xffff ? 0 : static_cast<int32_t>(kbytes_per_second / 176);
      // A refusal leaves `speed` as it was.
      if (refuse_speed) {
        answer.sense = senses::invalid_field;
        return answer;
      }
      speed = answer.lba;
      return answer;
    }
    case 0xbe: {  // READ CD
      if (const auto sense = not_ready(now)) return failed(*sense);
      if (length < 12) return failed(senses::invalid_field);
      return read_cd(cdb, *needs_disc());
    }
    default:
      return failed(senses::invalid_opcode);
  }
}

PacketAnswer DriveModel::inquiry() const {
  std::vector<uint8_t> data(36, 0);
  data[0] = 0x05;  // CD/DVD device
  data[1] = 0x80;  // removable medium
  data[2] = 0x05;  // SPC-3
  data[3] = 0x02;  // response data format
  // Counts the bytes after byte 4: 36 - 5 = 31.
  data[4] = 31;    // additional length
  // Names longer than their field (8, 16 and 4 characters) are cut; shorter ones leave zeros
  // behind them.
  std::memcpy(&data[8], vendor.data(), std::min<std::size_t>(vendor.size(), 8));
  std::memcpy(&data[16], model.data(), std::min<std::size_t>(model.size(), 16));
  std::memcpy(&data[32], revision.data(), std::min<std::size_t>(revision.size(), 4));
  return with_data(std::move(data));
}

PacketAnswer DriveModel::mode_sense(const uint8_t* cdb, bool ten) const {
  // The top two bits, which choose current, changeable or default values, are dropped, so all of
  // these get the same answer. Page 0x3f collects every page.
  const int page = cdb[2] & 0x3f;
  std::vector<uint8_t> pages;
  const auto want = [&](int code) { return page == code || page == 0x3f; };
  if (want(0x01)) {  // read error recovery
    append(pages, {0x01, 0x0a, 0x00, 0x05, 0, 0, 0, 0, 0x05, 0, 0, 0});
  }
  if (want(0x0e)) {  // CD audio control: both channels on at full volume
    append(pages, {0x0e, 0x0e, 0x04, 0, 0, 0, 0, 0, 0x01, 0xff, 0x02, 0xff, 0, 0, 0, 0});
  }
  if (want(0x2a)) {  // capabilities and mechanical status
    std::vector<uint8_t> caps(22, 0);
    caps[0] = 0x2a;
    caps[1] = 0x14;
    caps[2] = 0x03;  // reads CD-R and CD-RW
    caps[4] = 0x71;  // audio play, mode 2 form 1 and 2, multi-session
    caps[5] = 0x63;  // CD-DA commands, accurate CD-DA stream, ISRC, UPC
    caps[6] = 0x29;  // lock, eject, tray loading
    caps[7] = 0x03;  // separate volume and mute per channel
    set16(caps, 8, 48 * 176);
    set16(caps, 10, 256);
    set16(caps, 12, 512);
    set16(caps, 14, static_cast<uint32_t>((speed > 0 ? speed : 48) * 176));
    pages.insert(pages.end(), caps.begin(), caps.end());
  }
  if (pages.empty()) return failed(senses::invalid_field);
  std::vector<uint8_t> data;
  if (ten) {
    // The length excludes itself. The long header is 8 bytes with a 2-byte length (+ 6), the short
    // one 4 bytes with a 1-byte length (+ 3): the 22-byte capabilities page gives 28 or 25.
    push16(data, static_cast<uint32_t>(pages.size() + 6));
    append(data, {0, 0, 0, 0, 0, 0});
  } else {
    data.push_back(static_cast<uint8_t>(pages.size() + 3));
    append(data, {0, 0, 0});
  }
  data.insert(data.end(), pages.begin(), pages.end());
  return with_data(std::move(data));
}

PacketAnswer DriveModel::get_configuration(const uint8_t* cdb, Clock::time_point now) const {
  const uint32_t starting = be16(cdb + 2);
  // Works without a disc too: the profile and the CD read feature are then listed but not marked
  // current, and the current profile is 0.
  const bool current = readable_disc(now) != nullptr;
  std::vector<uint8_t> features;
  // `starting` is the lowest feature code wanted, so each feature is added when its own code is
  // not below it.
  if (starting <= 0x0000) {  // profile list: CD-ROM
    append(features, {0x00, 0x00, 0x03, 0x04, 0x00, 0x08, static_cast<uint8_t>(current), 0x00});
  }
  if (starting <= 0x0001) {  // core: ATAPI
    append(features, {0x00, 0x01, 0x0b, 0x08, 0, 0, 0, 0x02, 0x01, 0, 0, 0});
  }
  if (starting <= 0x001e) {  // CD read, with CD-Text
    append(features,
           {0x00, 0x1e, static_cast<uint8_t>(0x08 | (current ? 1 : 0)), 0x04, 0x01, 0, 0, 0});
  }
  std::vector<uint8_t> data;
  // Counts the four header bytes after this field as well: all three features take 28 bytes,
  // giving 32.
  push32(data, static_cast<uint32_t>(features.size() + 4));
  append(data, {0, 0});
  push16(data, current ? 0x0008 : 0x0000);
  data.insert(data.end(), features.begin(), features.end());
  return with_data(std::move(data));
}

PacketAnswer DriveModel::read_toc(const uint8_t* cdb, const DiscImage& image) const {
  const bool msf = cdb[1] & 0x02;
  int format = cdb[2] & 0x0f;
  // Some callers put the format in the top two bits of the last byte instead, so a zero in byte 2
  // falls back to it: 0x80 there selects the full TOC.
  if (format == 0) format = cdb[9] >> 6;
  const int start = cdb[6];
  const auto& tracks = image.tracks();
  // Room for the length, set after the switch when the size is known.
  std::vector<uint8_t> data = {0, 0};
  switch (format) {
    case 0: {
      data.push_back(static_cast<uint8_t>(tracks.front().number));
      data.push_back(static_cast<uint8_t>(tracks.back().number));
      // The leadout number is higher than any track's, so asking for it skips every track in the
      // loop and returns the leadout alone. A start of 0 lists the whole disc.
      if (start > tracks.back().number && start != CDROM_LEADOUT)
        return failed(senses::invalid_field);
      for (const ImageTrack& track : tracks) {
        if (track.number < start) continue;
        append(data, {0, adr_control(track), static_cast<uint8_t>(track.number), 0});
        push_address(data, track.lba, msf);
      }
      append(data, {0, adr_control(tracks.back()), CDROM_LEADOUT, 0});
      push_address(data, image.leadout_lba(), msf);
      break;
    }
    case 1: {  // session information: one session
      append(data, {1, 1, 0, adr_control(tracks.front()),
                    static_cast<uint8_t>(tracks.front().number), 0});
      push_address(data, tracks.front().lba, msf);
      break;
    }
    case 2: {  // full TOC: the A0, A1 and A2 points, then every track
      append(data, {1, 1});
      // Entries here are 11 bytes with minute, second and frame, whatever the MSF bit says. For A0
      // and A1 the minute byte carries the first or last track number instead of a time.
      const auto point = [&](uint8_t control, uint8_t which, Msf p) {
        append(data, {1, static_cast<uint8_t>(0x10 | control), 0, which, 0, 0, 0, 0, p.minute,
                      p.second, p.frame});
      };
      point(control_of(tracks.front()), 0xa0,
            {static_cast<uint8_t>(tracks.front().number), 0x00, 0});
      point(control_of(tracks.back()), 0xa1, {static_cast<uint8_t>(tracks.back().number), 0, 0});
      point(control_of(tracks.back()), 0xa2, msf_of(image.leadout_lba()));
      for (const ImageTrack& track : tracks)
        point(control_of(track), static_cast<uint8_t>(track.number), msf_of(track.lba));
      break;
    }
    case 5: {
      const std::vector<uint8_t> packs = cd_text_packs(image);
      // A disc without CD-Text refuses the format rather than returning an empty list.
      if (packs.empty()) return failed(senses::invalid_field);
      append(data, {0, 0});
      data.insert(data.end(), packs.begin(), packs.end());
      break;
    }
    default:
      return failed(senses::invalid_field);
  }
  // With three tracks, format 0 has a 4-byte header and four 8-byte entries, 36 bytes in all, so
  // the length is 34.
  set16(data, 0, static_cast<uint32_t>(data.size() - 2));
  return with_data(std::move(data));
}

PacketAnswer DriveModel::read_sub_channel(const uint8_t* cdb, const DiscImage& image) const {
  const bool msf = cdb[1] & 0x02;
  const bool sub_q = cdb[2] & 0x40;
  const int format = cdb[3];
  std::vector<uint8_t> data = {0, CDROM_AUDIO_NO_STATUS, 0, 0};
  // Without the SubQ bit the reply is the 4-byte header alone, with a length of 0, and the format
  // is not looked at.
  if (sub_q) {
    switch (format) {
      case 1: {
        // No playback is modelled, so the position is fixed at the start of the first track, index
        // 1.
        const ImageTrack& track = image.tracks().front();
        append(data, {1, adr_control(track), static_cast<uint8_t>(track.number), 1});
        push_address(data, track.lba, msf);
        // The offset within the track is written as an LBA on purpose: as MSF, push_address would
        // add the lead-in gap and turn 0 into two seconds.
        push_address(data, 0, false);
        break;
      }
      case 2: {
        append(data, {2, 0, 0, 0});
        std::vector<uint8_t> number(16, 0);
        // Only a 13-character number fits the field and sets the valid bit; otherwise all 16 bytes
        // stay zero, meaning no catalogue number.
        if (image.catalog().size() == 13) {
          number[0] = 0x80;
          std::memcpy(&number[1], image.catalog().data(), 13);
        }
        data.insert(data.end(), number.begin(), number.end());
        break;
      }
      case 3: {
        const int wanted = cdb[6];
        const auto& tracks = image.tracks();
        if (std::none_of(tracks.begin(), tracks.end(),
                         [&](const ImageTrack& t) { return t.number == wanted; }))
          return failed(senses::invalid_field);
        append(data, {3, 0x10, static_cast<uint8_t>(wanted), 0});
        data.insert(data.end(), 16, 0);  // no ISRC
        break;
      }
      default:
        return failed(senses::invalid_field);
    }
  }
  set16(data, 2, static_cast<uint32_t>(data.size() - 4));
  return with_data(std::move(data));
}

// `unreadable` maps a sector to the failures it has left; no count means it fails for good. A
// sector marked with 2 fails two reads and then succeeds. The loop goes on past the first hit, so
// one read uses up a failure on every marked sector in its range, while `first_failed` keeps the
// lowest.
std::optional<Sense> DriveModel::failing_read(int32_t lba, int32_t count, uint32_t& first_failed) {
  std::optional<Sense> sense;
  for (auto it = unreadable.lower_bound(lba); it != unreadable.end() && it->first < lba + count;
       ++it) {
    if (it->second && *it->second <= 0) continue;
    if (!sense) first_failed = static_cast<uint32_t>(it->first);
    sense = senses::unrecovered_read_error;
    if (it->second) --*it->second;
  }
  return sense;
}

std::optional<std::vector<std::byte>> DriveModel::read_sectors(
    int32_t lba, int32_t count, const DiscImage& image, PacketAnswer& answer,
    const std::function<bool(const ImageTrack&)>& readable) {
  // Set before any check, so a refused read still tells which sectors were asked for.
  answer.lba = lba;
  answer.count = count;
  if (lba < 0 || count < 0 || lba + count > image.leadout_lba()) {
    answer.sense = senses::lba_out_of_range;
    return std::nullopt;
  }
  // Every sector is checked, so a read that crosses from a track of the right kind into one of the
  // wrong kind is refused as a whole.
  for (int32_t i = 0; i < count; ++i) {
    const ImageTrack* track = image.track_at(lba + i);
    if (track == nullptr || !readable(*track)) {
      answer.sense = senses::illegal_mode_for_track;
      return std::nullopt;
    }
  }
  uint32_t first_failed = 0;
  // Comes after the range and track checks, so that a request refused by those does not use up a
  // planned failure.
  if (const auto sense = failing_read(lba, count, first_failed)) {
    answer.sense = sense;
    answer.information = first_failed;
    return std::nullopt;
  }
  std::vector<std::byte> raw(static_cast<std::size_t>(count) * raw_sector_bytes);
  if (!image.read_raw(lba, count, raw.data())) {
    answer.sense = senses::unrecovered_read_error;
    return std::nullopt;
  }
  return raw;
}

PacketAnswer DriveModel::read_cd(const uint8_t* cdb, const DiscImage& image) {
  const int expected = (cdb[1] >> 2) & 0x07;  // 0 any, 1 CD-DA, 2 mode 1
  const auto lba = static_cast<int32_t>(be32(cdb + 2));
  const auto count = static_cast<int32_t>(be24(cdb + 6));
  const uint8_t fields = cdb[9];
  const int sub_channel = cdb[10] & 0x07;
  PacketAnswer answer;
  const auto raw = read_sectors(lba, count, image, answer, [expected](const ImageTrack& track) {
    // Type 1 refuses data tracks, 2 and above refuse audio, and 0 takes both, so such a read may
    // span the two kinds.
    return !(expected == 1 && !track.audio) && !(expected >= 2 && track.audio);
  });
  if (!raw) return answer;
  // Sub-channel data is sent as zeros after each sector: 96 bytes for selection 1, 16 for 2, none
  // for the others.
  const std::size_t sub_bytes = sub_channel == 1 ? 96 : sub_channel == 2 ? 16 : 0;
  for (int32_t i = 0; i < count; ++i) {
    const auto* sector = reinterpret_cast<const uint8_t*>(raw->data()) +
                         static_cast<std::size_t>(i) * raw_sector_bytes;
    // read_sectors has found a track for each of these sectors, so the pointer is not null.
    if (image.track_at(lba + i)->audio) {
      // Audio has no inner parts, so any of the field bits returns the whole sector.
      if (fields & 0xf8) answer.data.insert(answer.data.end(), sector, sector + raw_sector_bytes);
    } else {
      // Sync, header, user data and EDC/ECC of a Mode 1 sector, as the fields ask.
      if (fields & 0x80) answer.data.insert(answer.data.end(), sector, sector + 12);
      if (fields & 0x20) answer.data.insert(answer.data.end(), sector + 12, sector + 16);
      // 0x10 alone gives 2048 bytes; 0xf8 gives 12 + 4 + 2048 + 288, the full 2352.
      if (fields & 0x10)
        answer.data.insert(answer.data.end(), sector + 16, sector + 16 + data_sector_bytes);
      if (fields & 0x08)
        answer.data.insert(answer.data.end(), sector + 16 + data_sector_bytes,
                           sector + raw_sector_bytes);
    }
    answer.data.insert(answer.data.end(), sub_bytes, 0);
  }
  return answer;
}

PacketAnswer DriveModel::read_10(const uint8_t* cdb, const DiscImage& image) {
  const auto lba = static_cast<int32_t>(be32(cdb + 2));
  const auto count = static_cast<int32_t>(be16(cdb + 7));
  PacketAnswer answer;
  const auto raw =
      read_sectors(lba, count, image, answer, [](const ImageTrack& track) { return !track.audio; });
  if (!raw) return answer;
  for (int32_t i = 0; i < count; ++i) {
    const auto* sector = reinterpret_cast<const uint8_t*>(raw->data()) +
                         static_cast<std::size_t>(i) * raw_sector_bytes;
    // Skips the 12-byte sync and 4-byte header, and leaves out the error correction after the user
    // data.
    answer.data.insert(answer.data.end(), sector + 16, sector + 16 + data_sector_bytes);
  }
  return answer;
}

}  // namespace virtual_drive
