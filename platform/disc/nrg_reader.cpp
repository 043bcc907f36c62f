// NRG images: the sectors first, then a list of chunks found through the footer ("NERO" and a
// 32-bit offset, or "NER5" and a 64-bit one). The tracks come from the disc-at-once chunk (DAOI,
// DAOX) or the track-at-once one (TINF, ETNF, ETN2), the titles from the CD-Text packs of CDTX;
// every other chunk (CUEX, SINF, ...) is stepped over by its length. Every length and offset is
// checked against the file.

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/disc/cd_text.h"
#include "platform/disc/image_layout.h"

namespace platform::disc::image {
namespace {

// Bounds the walk in read(): chunks may be empty, so a large file could hold one per eight bytes.
// END! counts too, so 256 chunks including it pass.
constexpr int max_chunks = 256;
// The largest chunk read into memory: 99 tracks of the largest entry and a header, with room.
constexpr int64_t max_track_chunk_bytes = 8192;

// Reads size bytes, most significant first: 00 00 08 00 gives 2048. size must not exceed 8. A
// value of eight bytes can be larger than INT64_MAX, so callers clamp it before the cast to
// int64_t; four bytes always fit.
uint64_t big(const unsigned char* bytes, int size) {
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | bytes[i];
  return value;
}

struct Footer {
  int64_t chunks = 0;  // where the chunks begin
  int64_t end = 0;     // where the footer begins
  bool v2 = false;
};

// Looks for both footers in the last 12 bytes. The long one fills them, with its tag at 0; the
// short one has 8 bytes, so its tag is at 4. In a file of 1000 bytes end is 988 or 992. Whether
// the offset lies inside the file is left to read().
std::optional<Footer> footer_of(const OpenFile& file) {
  unsigned char tail[12];
  if (file.size < 12 || !read_at(file.fd.get(), file.size - 12, tail, sizeof tail)) {
    return std::nullopt;
  }
  if (std::memcmp(tail, "NER5", 4) == 0) {
    return Footer{static_cast<int64_t>(std::min<uint64_t>(big(tail + 4, 8), INT64_MAX)),
                  file.size - 12, true};
  }
  if (std::memcmp(tail + 4, "NERO", 4) == 0) {
    return Footer{static_cast<int64_t>(big(tail + 8, 4)), file.size - 8, false};
  }
  return std::nullopt;
}

// One track as byte offsets into the file: index0 to index1 is its stored pregap, index1 to end
// its sectors, both in steps of stride bytes. Both kinds of track chunk are brought into this
// form, so add() and lay_out() treat them alike.
struct Entry {
  int64_t index0 = 0;
  int64_t index1 = 0;
  int64_t end = 0;
  int32_t stride = 0;
  bool audio = false;
};

// Walks the chunk list, collects the tracks in entries_ and gives them disc addresses only once
// END! is found. An instance serves one file, as its members are not reset, and layout and error
// must outlive it.
class NrgReader {
 public:
  NrgReader(const std::string& path, ImageLayout& layout, Failure& error)
      : path_(path), layout_(layout), error_(error) {}

  bool read(OpenFile file) {
    const std::optional<Footer> footer = footer_of(file);
    if (!footer) return fail("it has no NRG footer");
    if (footer->chunks < 0 || footer->chunks > footer->end) {
      return fail("its footer points past the end of the file");
    }
    // The sectors end where the chunks begin. add() holds the tracks to this limit, so it must be
    // set before a track chunk is parsed.
    data_end_ = footer->chunks;
    int64_t at = footer->chunks;
    bool ended = false;
    for (int chunks = 0; !ended; ++chunks) {
      if (chunks >= max_chunks) return fail("it has too many chunks");
      if (at > footer->end - 8) return fail("its chunk list has no END!");
      unsigned char head[8];
      if (!read_at(file.fd.get(), at, head, sizeof head)) return fail("its chunks cannot be read");
      const std::string id(reinterpret_cast<const char*>(head), 4);
      const int64_t length = static_cast<int64_t>(big(head + 4, 4));
      const int64_t body = at + 8;
      if (length > footer->end - body) {
        return fail("its chunk " + printable(id) + " runs past the end of the file");
      }
      if (id == "END!") {
        ended = true;
      } else if (id == "DAOI" || id == "DAOX" || id == "TINF" || id == "ETNF" || id == "ETN2") {
        // A second track chunk of whichever kind is refused; its tracks would otherwise be
        // appended to those of the first.
        if (!entries_.empty() || seen_tracks_) return fail("it holds more than one session");
        seen_tracks_ = true;
        if (length > max_track_chunk_bytes) return fail("its chunk " + id + " is too long");
        std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
        if (!read_at(file.fd.get(), body, bytes.data(), bytes.size())) {
          return fail("its chunks cannot be read");
        }
        const bool read =
            id.starts_with("DAO") ? disc_at_once(bytes, id == "DAOX") : track_at_once(bytes, id);
        if (!read) return false;
      } else if (id == "CDTX" && length <= static_cast<int64_t>(max_cd_text_file_bytes)) {
        // The titles are no part of the layout: packs that cannot be read give none.
        std::vector<std::byte> bytes(static_cast<std::size_t>(length));
        if (read_at(file.fd.get(), body, bytes.data(), bytes.size())) {
          layout_.cd_text = cd_text_from_packs(bytes).value_or(CdText());
        }
      }
      at = body + length;
    }
    if (entries_.empty()) return fail("it describes no track");
    // The descriptor moves out only here, after the last chunk is read. The size leaves out the
    // chunk list, so it does not count as sectors. lay_out() refers to this file as number 0, so
    // the layout must come in without files.
    layout_.files.push_back(DataFile{.path = path_, .fd = std::move(file.fd), .size = data_end_});
    return lay_out();
  }

 private:
  // The id comes raw from the file and goes into an error message, so control and non-ASCII bytes
  // become '?', one for one.
  static std::string printable(const std::string& id) {
    std::string text;
    for (const char c : id) text += c >= 0x20 && c < 0x7f ? c : '?';
    return text;
  }

  bool fail(const std::string& why) {
    error_ = {FailureCode::invalid_image, why};
    return false;
  }

  // Accepts the listed sizes alone, which also keeps out zero, by which add() and lay_out() would
  // divide.
  static std::optional<int32_t> stride_of(uint64_t size) {
    switch (size) {
      case 2048:
      case 2324:
      case 2336:
      case 2352:
      case 2448:
        return static_cast<int32_t>(size);
      default:
        return std::nullopt;
    }
  }

  // Header: size, catalogue number (13 characters and a pad), TOC type, first and last track;
  // then per track: ISRC, sector size, mode, three more bytes, and the offsets of index 0, index 1
  // and the end, 32 bits each in DAOI and 64 in DAOX.
  bool disc_at_once(const std::vector<unsigned char>& bytes, bool wide) {
    constexpr std::size_t header = 22;
    const std::size_t offset_size = wide ? 8 : 4;
    const std::size_t entry = 18 + 3 * offset_size;
    if (bytes.size() < header) return fail("its DAO chunk is too short");
    const int first = bytes[20];
    const int last = bytes[21];
    if (first != 1) return fail("its first track is numbered " + std::to_string(first) + ", not 1");
    if (last < first || last - first + 1 > max_tracks) {
      return fail("its DAO chunk gives tracks " + std::to_string(first) + " to " +
                  std::to_string(last) + "; a disc holds 1 to 99");
    }
    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    // Checked before the loop so that the entry pointers stay inside the chunk. Entries take 30
    // bytes, or 42 when wide: two narrow tracks need 22 + 2 * 30 = 82 bytes. Bytes after the last
    // entry are ignored.
    if (bytes.size() < header + count * entry)
      return fail("its DAO chunk is shorter than its tracks");
    if (auto mcn =
            catalog_number(std::string_view(reinterpret_cast<const char*>(bytes.data()) + 4, 13))) {
      layout_.media_catalog_number = *mcn;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned char* at = bytes.data() + header + i * entry;
      const std::optional<int32_t> stride = stride_of(big(at + 12, 2));
      if (!stride) return fail("track " + std::to_string(i + 1) + " has no known sector size");
      const auto offset = [&](int n) {
        return static_cast<int64_t>(std::min<uint64_t>(
            big(at + 18 + n * offset_size, static_cast<int>(offset_size)), INT64_MAX));
      };
      Entry track{.index0 = offset(0),
                  .index1 = offset(1),
                  .end = offset(2),
                  .stride = *stride,
                  .audio = at[14] == 7};
      if (!add(track, i + 1)) return false;
    }
    return true;
  }

  // Entries of offset, length and mode: TINF 32-bit fields, ETNF 32-bit ones with a start address
  // and a spare, ETN2 64-bit offset and length.
  bool track_at_once(const std::vector<unsigned char>& bytes, const std::string& id) {
    const bool wide = id == "ETN2";
    // Only the offset, length and mode at the front of an entry are read. In ETN2 they sit at 0, 8
    // and 16, and the last 12 of its 32 bytes are skipped.
    const std::size_t entry = id == "TINF" ? 12 : wide ? 32 : 20;
    if (bytes.empty() || bytes.size() % entry != 0) return fail("its " + id + " chunk is broken");
    const std::size_t count = bytes.size() / entry;
    if (count > max_tracks) return fail("its " + id + " chunk holds more than 99 tracks");
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned char* at = bytes.data() + i * entry;
      const int size = wide ? 8 : 4;
      const auto field = [&](int offset, int width) {
        // Clamped to half the range so that offset + length below cannot overflow. A clamped value
        // then fails in add() as lying past the sectors.
        return static_cast<int64_t>(std::min<uint64_t>(big(at + offset, width), INT64_MAX / 2));
      };
      const int64_t offset = field(0, size);
      const int64_t length = field(size, size);
      const uint64_t mode = big(at + 2 * size, 4);
      int32_t stride = 0;
      bool audio = false;
      switch (mode) {
        case 7:
          stride = 2352;
          audio = true;
          break;
        case 0:
          stride = 2048;
          break;
        case 2:
        case 3:
          stride = 2336;
          break;
        case 6:
          stride = 2352;
          break;
        default:
          return fail("track " + std::to_string(i + 1) + " has an unknown mode");
      }
      // Equal indexes mean no stored pregap, so lay_out() starts the track right where the
      // previous one ended.
      if (!add({.index0 = offset,
                .index1 = offset,
                .end = offset + length,
                .stride = stride,
                .audio = audio},
               i + 1)) {
        return false;
      }
    }
    return true;
  }

  // Tracks must come in file order. Gaps between them are allowed, overlaps are not: after a track
  // ending at byte 235200 the next may begin there or later. One with less than a whole stride of
  // data is refused, as it would get no address.
  bool add(const Entry& track, std::size_t number) {
    const std::string name = "track " + std::to_string(number);
    const int64_t previous_end = entries_.empty() ? 0 : entries_.back().end;
    if (track.index0 < previous_end || track.index1 < track.index0 || track.end <= track.index1) {
      return fail(name + " has offsets out of order");
    }
    if (track.end > data_end_) return fail(name + " lies past the end of the file's sectors");
    if ((track.end - track.index1) / track.stride == 0) return fail(name + " holds no sector");
    entries_.push_back(track);
    return true;
  }

  // Turns byte offsets into disc addresses, one track after the other. A stored pregap takes the
  // addresses before its track: if the previous track ended at 1150, a pregap of 75 sectors puts
  // the start at 1225. The divisions drop a remainder shorter than a sector.
  bool lay_out() {
    int64_t address = pregap_frames;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& track = entries_[i];
      const int64_t pregap = (track.index1 - track.index0) / track.stride;
      const int64_t sectors = (track.end - track.index1) / track.stride;
      // The first track's stored pregap stands for the disc's own two seconds.
      const int64_t start = i == 0 ? std::max<int64_t>(pregap_frames, pregap) : address + pregap;
      // Must come before the casts below: start, pregap and sectors are each no larger than this
      // sum, so they fit 32 bits once it passes.
      if (start + sectors > max_leadout) return fail("it is longer than 99:59:74");
      if (pregap > 0) {
        // Not negative for the first track, whose start is at least its pregap: 200 stored sectors
        // give start 200 and address 0.
        layout_.extents.push_back({.address = static_cast<int32_t>(start - pregap),
                                   .count = static_cast<int32_t>(pregap),
                                   .file = 0,
                                   .offset = track.index0,
                                   .stride = track.stride});
      }
      layout_.extents.push_back({.address = static_cast<int32_t>(start),
                                 .count = static_cast<int32_t>(sectors),
                                 .file = 0,
                                 .offset = track.index1,
                                 .stride = track.stride});
      layout_.toc.tracks.push_back({.number = static_cast<int>(i) + 1,
                                    .start = static_cast<int32_t>(start),
                                    .length = 0,
                                    .audio = track.audio});
      address = start + sectors;
    }
    layout_.toc.leadout = static_cast<int32_t>(address);
    return true;
  }

  std::string path_;
  ImageLayout& layout_;
  Failure& error_;
  int64_t data_end_ = 0;
  bool seen_tracks_ = false;
  std::vector<Entry> entries_;
};

}  // namespace

bool has_nrg_footer(const OpenFile& file) { return footer_of(file).has_value(); }

// Takes over the open file. The layout may be partly filled when this returns false, so its
// contents count only on true.
bool read_nrg(const std::string& path, OpenFile file, ImageLayout& layout, Failure& error) {
  layout.product = "CD image (NRG)";
  NrgReader reader(path, layout, error);
  return reader.read(std::move(file));
}

}  // namespace platform::disc::image
