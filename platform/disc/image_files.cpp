// Files opened safely, WAVE headers and the layout check.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/disc/disc_layout.h"
#include "platform/disc/image_layout.h"

namespace platform::disc::image {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left at -1, so its destructor closes nothing and the descriptor keeps one owner.
UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::optional<OpenFile> open_regular(const std::string& path, std::string_view what,
                                     Failure& error) {
  const std::string named = std::string(what) + " " + path;
  if (path.empty()) {
    error = {FailureCode::not_found, std::string(what) + " has no name"};
    return std::nullopt;
  }
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // errno is saved first, because building the message may allocate and change it.
    const int failure = errno;
    const bool missing = failure == ENOENT || failure == ENOTDIR;
    error = {missing ? FailureCode::not_found : FailureCode::invalid_image,
             "cannot open " + named + ": " + std::strerror(failure)};
    return std::nullopt;
  }
  // The descriptor gets its owner before the checks below, so each early return closes it.
  OpenFile file{UniqueFd(fd), 0};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = {FailureCode::invalid_image, "cannot look at " + named + ": " + std::strerror(errno)};
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    error = {FailureCode::invalid_image, named + " is a folder, not a file"};
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    error = {FailureCode::invalid_image, named + " is not a regular file"};
    return std::nullopt;
  }
  file.size = info.st_size;
  return file;
}

// Loops because pread may return less than asked: a 10-byte read answered with 6 goes on for 4
// more at offset + 6. Reaching the end of the file early is a failure, and out may then be partly
// written. A size of 0 succeeds without a read.
bool read_at(int fd, int64_t offset, void* out, std::size_t size) {
  auto* at = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t got = ::pread(fd, at, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    offset += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The size taken at opening decides how much is read, so a file that has shrunk since then fails
// in read_at. An empty file gives an empty string, not nullopt.
std::optional<std::string> read_all(const OpenFile& file, int64_t limit) {
  if (file.size < 0 || file.size > limit) return std::nullopt;
  std::string text(static_cast<std::size_t>(file.size), '\0');
  if (!read_at(file.fd.get(), 0, text.data(), text.size())) return std::nullopt;
  return text;
}

namespace {

uint32_t little32(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}
uint16_t little16(const unsigned char* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// Finds the samples of a RIFF WAVE file: its "fmt " chunk must describe CD audio, and its "data"
// chunk gives where the samples lie. A data chunk that claims more than the file holds ends with
// the file.
bool find_wave_samples(DataFile& file, int64_t file_size, Failure& error) {
  const auto fail = [&](const std::string& why) {
    error = {FailureCode::invalid_image, "the WAVE file " + file.path + " " + why};
    return false;
  };
  unsigned char header[12];
  if (file_size < 12 || !read_at(file.fd.get(), 0, header, sizeof header) ||
      std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
    return fail("has no RIFF WAVE header and is no FLAC file");
  }
  bool format_seen = false;
  int64_t at = 12;
  // Each pass needs room for an 8-byte chunk header; the cap of 64 bounds the walk through a file
  // made of tiny chunks.
  for (int chunks = 0; chunks < 64 && at <= file_size - 8; ++chunks) {
    unsigned char chunk[8];
    if (!read_at(file.fd.get(), at, chunk, sizeof chunk)) break;
    const int64_t length = little32(chunk + 4);
    const int64_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char format[16];
      if (length < 16 || body > file_size - 16 || !read_at(file.fd.get(), body, format, 16)) {
        return fail("has a short format chunk");
      }
      const uint16_t tag = little16(format);
      if ((tag != 1 && tag != 0xfffe) || little16(format + 2) != 2 ||
          little32(format + 4) != 44100 || little16(format + 14) != 16) {
        return fail("is not 16-bit stereo PCM at 44.1 kHz");
      }
      format_seen = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!format_seen) return fail("has its samples before their format");
      file.base = body;
      // The loop condition left room for the chunk header, so body is at most file_size and the
      // size cannot be negative.
      file.size = std::min(length, file_size - body);
      return true;
    }
    // Chunks are padded to an even length. After a 16-byte format chunk at 12, body is 20 and the
    // next chunk is at 36; a length of 17 would lead to 38.
    at = body + length + (length & 1);
  }
  return fail("has no samples");
}

}  // namespace

// Prepares out for read_samples: raw data starts at base 0, WAVE data where find_wave_samples puts
// it, and FLAC data is measured in decoded bytes. On failure out may be partly filled.
bool open_data_file(const std::string& path, DataFormat format, DataFile& out, Failure& error) {
  std::optional<OpenFile> file = open_regular(path, "the data file", error);
  // The image is there but cannot be played: an invalid file, whatever is wrong with its data.
  if (!file) {
    error.code = FailureCode::invalid_image;
    return false;
  }
  out.path = path;
  out.base = 0;
  out.size = file->size;
  out.order =
      format == DataFormat::raw_big_endian ? SampleOrder::big_endian : SampleOrder::little_endian;
  // Tested before the descriptor moves out of file, and only for sound: raw data that happens to
  // begin like FLAC stays raw.
  if (format == DataFormat::sound && has_flac_magic(*file)) {
    out.flac = FlacStream::open(std::move(file->fd), file->size, path, error);
    if (!out.flac) return false;
    out.size = out.flac->pcm_bytes();
    return true;
  }
  out.fd = std::move(file->fd);
  if (format == DataFormat::sound) return find_wave_samples(out, file->size, error);
  return true;
}

bool has_flac_magic(const OpenFile& file) {
  unsigned char magic[4] = {};
  return file.size >= 4 && read_at(file.fd.get(), 0, magic, sizeof magic) &&
         looks_like_flac(magic, sizeof magic);
}

bool read_samples(DataFile& file, int64_t offset, std::byte* out, std::size_t size) {
  if (file.flac) return file.flac->read(offset, out, size);
  return read_at(file.fd.get(), file.base + offset, out, size);
}

// Callers must tell nullopt from an empty string: the first is malformed text, the second a
// well-formed number that means none.
std::optional<std::string> catalog_number(std::string_view text) {
  if (text.size() != 13 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  if (text.find_first_not_of('0') == std::string_view::npos) return std::string();
  return std::string(text);
}

// Each part takes one to three digits, so the result stays far inside 32 bits. 00:02:00 gives (0 *
// 60 + 2) * 75 = 150, and 1:2:3 gives 62 * 75 + 3 = 4653.
std::optional<int32_t> parse_msf(std::string_view text) {
  int32_t parts[3] = {};
  std::size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    const std::size_t begin = at;
    // A fourth digit ends this loop and then fails the test for a colon or for the end of the
    // text.
    while (at < text.size() && at - begin < 3 && text[at] >= '0' && text[at] <= '9') {
      parts[part] = parts[part] * 10 + (text[at] - '0');
      ++at;
    }
    if (at == begin) return std::nullopt;
    if (part < 2) {
      if (at >= text.size() || text[at] != ':') return std::nullopt;
      ++at;
    }
  }
  if (at != text.size() || parts[1] >= 60 || parts[2] >= frames_per_second) return std::nullopt;
  return (parts[0] * 60 + parts[1]) * frames_per_second + parts[2];
}

// Lengths are worked out while the tracks still have their original numbers, which the messages
// quote; renumbering comes after. A failure can leave the layout partly changed.
bool finish_layout(ImageLayout& layout, Failure& error) {
  const auto fail = [&](const std::string& why) {
    error = {FailureCode::invalid_image, why};
    return false;
  };
  std::vector<Track>& tracks = layout.toc.tracks;
  if (tracks.empty()) return fail("it holds no track");
  if (tracks.size() > max_tracks) return fail("it holds more than 99 tracks");
  const int first = tracks.front().number;
  if (first < 1) return fail("its first track is numbered " + std::to_string(first));
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const Track& track = tracks[i];
    const std::string name = "track " + std::to_string(track.number);
    if (track.number != first + static_cast<int>(i)) {
      // At i = 0 the number equals first, so tracks[i - 1] is reached only from the second track
      // on.
      return fail(name + " follows track " + std::to_string(tracks[i - 1].number) +
                  "; tracks are numbered one after another");
    }
    if (track.start < pregap_frames) return fail(name + " starts inside the disc's lead-in");
    // A track runs to the start of the next one, the last to the leadout: starts of 150 and 1150
    // give a length of 1000. The test below also keeps the starts rising.
    const int32_t end = i + 1 < tracks.size() ? tracks[i + 1].start : layout.toc.leadout;
    if (end <= track.start) return fail(name + " holds no sector");
    tracks[i].length = end - track.start;
  }
  // A disc whose first track is numbered N plays its tracks as 1, 2, 3..., titles and all.
  for (std::size_t i = 0; i < tracks.size(); ++i) tracks[i].number = static_cast<int>(i) + 1;
  std::vector<CdTextEntry>& titles = layout.cd_text.tracks;
  // The list begins with the title of track 1. With first = 3 the two leading entries go, so the
  // title of old track 3 lands on new track 1; min() covers a list shorter than that.
  titles.erase(titles.begin(),
               titles.begin() + std::min(titles.size(), static_cast<std::size_t>(first - 1)));
  if (layout.toc.leadout > max_leadout) return fail("it is longer than 99:59:74");
  for (const Extent& extent : layout.extents) {
    // The end is summed in 64 bits, so a huge count cannot wrap around and pass.
    if (extent.count <= 0 || extent.address < 0 ||
        int64_t{extent.address} + extent.count > layout.toc.leadout) {
      return fail("its data does not fit its table of contents");
    }
  }
  return true;
}

}  // namespace platform::disc::image
