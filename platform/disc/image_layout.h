#pragma once

// What the image readers share: files opened safely, the layout of a disc over its data files,
// and the source that serves it. Private to platform/disc.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disc/disc_image.h"
#include "platform/disc/disc_source.h"
#include "platform/disc/flac_stream.h"

namespace platform::disc::image {

inline constexpr int max_tracks = 99;
// Every sector lies within 99:59:74; the leadout may sit right after the last of them.
inline constexpr int32_t max_leadout = 100 * 60 * frames_per_second;
// A cue sheet or TOC file is a few kilobytes; anything far larger is no such file.
inline constexpr int64_t max_sheet_bytes = 1 << 20;

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

struct OpenFile {
  UniqueFd fd;
  int64_t size = 0;
};

// Opens `path` for reading without ever waiting: O_NONBLOCK keeps a FIFO or a device from holding
// the open, and anything but a regular file is refused once it is open. `what` names the file in
// the message ("the disc image", "the data file").
std::optional<OpenFile> open_regular(const std::string& path, std::string_view what,
                                     Failure& error);

// Reads up to `limit` bytes from the start of `file`; nullopt when it is larger or unreadable.
std::optional<std::string> read_all(const OpenFile& file, int64_t limit);

// Reads exactly `size` bytes at `offset`; false on a short read.
bool read_at(int fd, int64_t offset, void* out, std::size_t size);

enum class SampleOrder { little_endian, big_endian };

struct DataFile {
  std::string path;
  UniqueFd fd;       // closed when `flac` decodes the file
  int64_t base = 0;  // the first byte of the samples (past a WAVE file's header)
  int64_t size = 0;  // bytes from `base` on (of decoded PCM for FLAC)
  SampleOrder order = SampleOrder::little_endian;
  std::unique_ptr<FlacStream> flac =
      nullptr;  // set for a FLAC file: its samples are decoded, not read
};

// A sound file is WAVE or FLAC, told apart by its first bytes whatever the sheet calls it.
enum class DataFormat { raw_little_endian, raw_big_endian, sound };

// Opens a data file an image names. A WAVE or FLAC file must hold 16-bit stereo PCM at 44.1 kHz.
bool open_data_file(const std::string& path, DataFormat format, DataFile& out, Failure& error);

// Reads `size` bytes of samples from byte `offset` (counted from the file's base), in the file's
// own order; false when they cannot be read.
bool read_samples(DataFile& file, int64_t offset, std::byte* out, std::size_t size);

// A run of sectors on the disc and where they lie: `count` sectors from disc address `address`,
// each `stride` bytes long in data file `file` from byte `offset` (counted from its base), or
// silence when `file` is -1. Only sectors of audio tracks are ever read, and only their first
// bytes_per_sector bytes.
struct Extent {
  int32_t address = 0;
  int32_t count = 0;
  int file = -1;
  int64_t offset = 0;
  int32_t stride = bytes_per_sector;
};

struct ImageLayout {
  std::vector<DataFile> files;
  std::vector<Extent> extents;
  // Each track's number, start and kind, and the leadout, as the reader found them; the lengths
  // are worked out by finish_layout.
  TableOfContents toc;
  std::string media_catalog_number;
  std::string product;
  CdText cd_text;
};

// Checks the table of contents a reader found and gives every track its length: tracks numbered
// N, N + 1, N + 2... in order, each starting after the one before and holding at least one
// sector, the first at 00:02:00 or later, the leadout within 100:00:00. The tracks are then
// numbered 1, 2, 3..., and the titles of the CD-Text with them.
bool finish_layout(ImageLayout& layout, Failure& error);

// The source that serves a finished layout (image_source.cpp); `lock_path` names the image for the
// drive lock.
std::unique_ptr<DiscSource> make_image_source(std::string lock_path, ImageLayout layout);

// The readers. `path` is the image itself; names in a sheet resolve against its folder.
bool read_cue_sheet(const std::string& path, std::string_view text, ImageLayout& layout,
                    Failure& error);
bool read_toc_file(const std::string& path, std::string_view text, ImageLayout& layout,
                   Failure& error);
// True when the last bytes of the file are an NRG footer.
bool has_nrg_footer(const OpenFile& file);
bool read_nrg(const std::string& path, OpenFile file, ImageLayout& layout, Failure& error);
// A FLAC file with a CUESHEET block (flac_image_reader.cpp).
bool read_flac_image(const std::string& path, OpenFile file, ImageLayout& layout, Failure& error);
// True when the file starts as a FLAC stream does.
bool has_flac_magic(const OpenFile& file);

// Shared by the text readers.
// A 13-digit catalogue number; "" for thirteen zeros, which stands for none.
std::optional<std::string> catalog_number(std::string_view text);
// "mm:ss:ff" in sectors, nullopt for anything else (frames under 75, seconds under 60).
std::optional<int32_t> parse_msf(std::string_view text);

}  // namespace platform::disc::image
