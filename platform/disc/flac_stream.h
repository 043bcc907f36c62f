#pragma once

// A FLAC file decoded through libFLAC as if it were raw CD audio: 16-bit little-endian stereo
// PCM at 44.1 kHz, four bytes per sample frame. The decoder reads the file through the descriptor
// the image readers opened (a regular file, never waited on); every size it reports is checked
// before the layout uses it. Private to platform/disc.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/disc/failure.h"

namespace platform::disc::image {

class UniqueFd;

// A FLAC file's CUESHEET block, as far as a disc needs it: sample offsets from the file's start.
struct FlacCueSheet {
  struct Index {
    int number = 0;
    uint64_t offset = 0;  // from the track's offset
  };
  struct Track {
    int number = 0;
    uint64_t offset = 0;
    bool audio = true;
    bool pre_emphasis = false;
    std::vector<Index> indices;
  };
  std::string media_catalog_number;
  std::vector<Track> tracks;  // the last one is the lead-out
};

// Whether `magic` (the first bytes of a file) starts a FLAC stream: "fLaC", or an ID3v2 tag,
// which libFLAC skips.
bool looks_like_flac(const unsigned char* magic, std::size_t size);

class FlacStream {
 public:
  // Opens the FLAC data in `fd` (`file_size` bytes), named `path` in messages. It must be 16-bit
  // stereo at 44.1 kHz with its length given, within 100 minutes, and decode up to its last
  // sample (a cut-off file does not); null otherwise, with the reason in `error`.
  static std::unique_ptr<FlacStream> open(UniqueFd fd, int64_t file_size, const std::string& path,
                                          Failure& error);
  ~FlacStream();
  FlacStream(const FlacStream&) = delete;
  FlacStream& operator=(const FlacStream&) = delete;

  // Sample frames in the file.
  int64_t frames() const { return frames_; }
  // Bytes of PCM the file decodes to: frames() * 4.
  int64_t pcm_bytes() const { return frames_ * 4; }
  // The CUESHEET block, if the file has one that describes a CD; else why the one it has does
  // not (empty when it has none).
  const std::optional<FlacCueSheet>& cue_sheet() const { return cue_sheet_; }
  const std::string& cue_sheet_refused() const { return cue_sheet_refused_; }

  // Decodes `size` bytes of PCM from byte `offset` into `out`; false (and `out` unspecified)
  // when the file will not decode there.
  bool read(int64_t offset, std::byte* out, std::size_t size);

  struct Decoder;

 private:
  FlacStream() = default;
  bool decode_frame_at(int64_t frame);

  std::unique_ptr<Decoder> decoder_;
  int64_t frames_ = 0;
  std::optional<FlacCueSheet> cue_sheet_;
  std::string cue_sheet_refused_;
};

}  // namespace platform::disc::image
