#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::disc {

// Addresses are absolute sector numbers counted from 00:00:00, the start of the program area's
// two-second pregap included: the first track of a normal disc starts at address 150 (00:02:00).
// One sector holds 1/75 s of audio: 588 stereo sample frames of 16-bit signed little-endian PCM.
inline constexpr int frames_per_second = 75;
inline constexpr int pregap_frames = 150;
inline constexpr int samples_per_sector = 588;
inline constexpr int bytes_per_sector = 2352;

struct Track {
  int number = 0;      // 1-based, as on the disc
  int32_t start = 0;   // absolute address of the track's first sector
  int32_t length = 0;  // sectors up to the next track's start (or the leadout)
  bool audio = true;   // false for data tracks
  // Recorded with pre-emphasis (50/15 µs), as the track's control field, a cue sheet's FLAGS PRE
  // or a TOC file's PRE_EMPHASIS says: its audio is to be de-emphasised.
  bool pre_emphasis = false;
  friend bool operator==(const Track&, const Track&) = default;
};

struct TableOfContents {
  std::vector<Track> tracks;  // in disc order, numbered consecutively
  int32_t leadout = 0;        // absolute address of the leadout
  friend bool operator==(const TableOfContents&, const TableOfContents&) = default;
};

// A title and a performer from the disc's CD-Text. Text is Latin-1 (CD-Text's usual character
// set), without control characters, at most max_cd_text_bytes bytes; empty when the disc gives
// none.
inline constexpr std::size_t max_cd_text_bytes = 160;
struct CdTextEntry {
  std::string title = {};
  std::string performer = {};
  friend bool operator==(const CdTextEntry&, const CdTextEntry&) = default;
};

struct CdText {
  CdTextEntry disc = {};
  std::vector<CdTextEntry> tracks = {};  // tracks[n - 1] for track n; the last ones may be missing
  friend bool operator==(const CdText&, const CdText&) = default;

  // The entry of track `number`; an empty one for a track it does not name.
  CdTextEntry track(int number) const {
    if (number < 1 || static_cast<std::size_t>(number) > tracks.size()) return {};
    return tracks[static_cast<std::size_t>(number) - 1];
  }
};

// What a probe of the drive found.
enum class DriveStatus {
  tray_open,  // door open: no disc can be read
  no_disc,    // door closed, nothing in it
  not_ready,  // a disc is there but not readable yet (spinning up, reading its table of contents)
  ready,      // a disc is there and its table of contents can be read
};

// One CD drive or disc image. Every operation may block for a long time on a real drive, so the
// cdaudio driver calls them only from its own worker and reader threads, never from the thread of
// an MCI caller. An implementation needs no locking of its own unless it says otherwise: the driver
// serialises calls.
class DiscSource {
 public:
  virtual ~DiscSource() = default;

  // Mandatory. Looks at the door and the media now.
  virtual DriveStatus probe() = 0;

  // Mandatory. The table of contents of the disc now in the drive, or nullopt when there is none
  // that can be read.
  virtual std::optional<TableOfContents> read_toc() = 0;

  // Mandatory. Reads `count` audio sectors from absolute address `start` into `out`
  // (count * bytes_per_sector bytes). Sectors that cannot be read come back as silence; the
  // result is the number of sectors that were read, fewer than `count` past the leadout.
  virtual int read_audio(int32_t start, int count, std::byte* out) = 0;

  // Optional. How many sectors read_audio() has answered with silence since the source was
  // opened because the drive would not read them.
  virtual int64_t unreadable_sectors() const { return 0; }

  // Mandatory. The drive's product text (vendor and model), or what the image is.
  virtual std::string product() = 0;

  // Optional. The media catalogue number (13 digits), empty when the disc has none.
  virtual std::string media_catalog_number() { return {}; }

  // Optional. The CD-Text of the disc now in the drive; empty when it has none.
  virtual CdText cd_text() { return {}; }

  // Optional. Why the disc now in the drive is no disc that can be played, when probe() said
  // no_disc for a disc that is there (a table of contents that cannot be true); empty otherwise.
  virtual std::string disc_problem() const { return {}; }

  // Optional. Opens or closes the tray; false when the source cannot. Images simulate a tray.
  virtual bool set_tray(bool open) {
    (void)open;
    return false;
  }
  virtual bool can_eject() const { return false; }

  // Optional. Whether the drive takes discs from change_disc(): a drive of disc images does, a
  // drive whose discs are put in by hand does not. Fixed for the source's life.
  virtual bool can_change_disc() const { return false; }
  // Optional. Puts `disc` (an opened image) in the drive in place of the disc now in, if any,
  // with the tray closed. False, with `disc` dropped, when the drive cannot.
  virtual bool change_disc(std::unique_ptr<DiscSource> disc) {
    (void)disc;
    return false;
  }

  // Optional. Asks a real drive to read audio no faster than needed, so it stays quiet.
  virtual void prefer_low_speed() {}

  // Optional. False while the drive itself is gone (a USB drive unplugged: its device node went
  // away); it may come back under the same name. Answers from what the system shows, at once.
  virtual bool attached() const { return true; }

  // Optional. True for a real drive, whose answers may take seconds (spinning up, retrying a
  // scratched sector); images and in-memory discs answer at once.
  virtual bool may_answer_slowly() const { return false; }

  // Mandatory. The file that stands for the drive between processes (a device node or an image
  // file), locked with flock while the drive is open; empty when there is nothing to lock (an
  // in-memory disc).
  virtual std::string lock_path() const = 0;
};

}  // namespace platform::disc
