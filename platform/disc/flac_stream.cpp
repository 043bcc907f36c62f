/*
 * Decodes a FLAC file on demand so that callers can read it by PCM byte offset. Opening reads the
 * metadata, checks the format and length, and decodes the last sample as a proof that the file is
 * whole. A read then walks its byte range block by block, asking decode_frame_at for the block
 * that holds each position. libFLAC works through the static callbacks of Decoder, which leave the
 * latest block, its first frame number and any error text there for the calling method to inspect.
 */
#include "platform/disc/flac_stream.h"

#include <FLAC/format.h>
#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/disc/image_layout.h"

namespace platform::disc::image {

namespace {

constexpr unsigned cd_sample_rate = 44100;
constexpr unsigned cd_channels = 2;
constexpr unsigned cd_bits = 16;
// Two channels of two bytes each.
constexpr int64_t bytes_per_frame = 4;
// More than a disc holds is no disc's audio.
constexpr int64_t max_frames = int64_t{max_leadout} * samples_per_sector;
// libFLAC answers one frame, or a metadata block, per step: a step that writes no frame is
// metadata or the stream's end, and a few of them in a row mean there is nothing more to decode.
constexpr int max_steps_without_frame = 8;

}  // namespace

// The state shared between FlacStream and libFLAC's callbacks, which get its address as their data
// pointer. It must therefore stay at one address for as long as the decoder lives.
struct FlacStream::Decoder {
  FLAC__StreamDecoder* flac = nullptr;
  UniqueFd fd;
  int64_t file_size = 0;
  // The callbacks keep their own file position: a seek merely changes this number, and read passes
  // it to read_at.
  int64_t position = 0;

  bool stream_info_seen = false;
  FLAC__StreamMetadata_StreamInfo info{};
  std::optional<FlacCueSheet> cue_sheet;
  std::string cue_sheet_refused;
  std::string broken;  // why a frame could not be taken, for the message

  // The last frame decoded: PCM bytes of the sample frames from `first`.
  int64_t first = 0;
  // Empty when no block is held; decode_frame_at clears it to drop a block it can no longer vouch
  // for.
  std::vector<std::byte> pcm;
  // Never reset; comparing it before and after a step tells whether that step delivered audio.
  int64_t frames_written = 0;

  ~Decoder() {
    if (flac != nullptr) FLAC__stream_decoder_delete(flac);
  }

  int64_t block_frames() const { return static_cast<int64_t>(pcm.size()) / bytes_per_frame; }
  // With first = 4096 and 16384 bytes of PCM, the block has 4096 frames and holds 4096 to 8191.
  // With no PCM the range is empty and the answer is false.
  bool holds(int64_t frame) const { return frame >= first && frame < first + block_frames(); }
  std::string state() const {
    return FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(flac)];
  }

  static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                            size_t* bytes, void* data) {
    auto& self = *static_cast<Decoder*>(data);
    const int64_t left = std::max<int64_t>(0, self.file_size - self.position);
    // Limits the request to what is left: at position 8192 of a 10000-byte file, a 4096-byte
    // buffer gets 1808 bytes.
    const std::size_t wanted = static_cast<std::size_t>(std::min<int64_t>(left, *bytes));
    if (wanted == 0) {
      *bytes = 0;
      return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    // The position moves on only after a successful read; a failed one aborts decoding rather than
    // passing for the end of the file.
    if (!read_at(self.fd.get(), self.position, buffer, wanted)) {
      *bytes = 0;
      return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    self.position += static_cast<int64_t>(wanted);
    *bytes = wanted;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }

  static FLAC__StreamDecoderSeekStatus seek(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                            void* data) {
    auto& self = *static_cast<Decoder*>(data);
    // An offset equal to the file size is allowed; the next read there reports the end of the
    // stream.
    if (offset > static_cast<FLAC__uint64>(self.file_size)) {
      return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }
    self.position = static_cast<int64_t>(offset);
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
  }

  static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                            void* data) {
    *offset = static_cast<FLAC__uint64>(static_cast<Decoder*>(data)->position);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }

  static FLAC__StreamDecoderLengthStatus length(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                void* data) {
    *length = static_cast<FLAC__uint64>(static_cast<Decoder*>(data)->file_size);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
  }

  static FLAC__bool eof(const FLAC__StreamDecoder*, void* data) {
    const auto& self = *static_cast<Decoder*>(data);
    return self.position >= self.file_size;
  }

  static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                              const FLAC__int32* const channels[], void* data) {
    auto& self = *static_cast<Decoder*>(data);
    const FLAC__FrameHeader& header = frame->header;
    // STREAMINFO was checked on opening, but each frame has a header of its own. The copy below
    // depends on this test, since it reads two channels and keeps 16 bits of every sample.
    if (header.channels != cd_channels || header.bits_per_sample != cd_bits ||
        header.sample_rate != cd_sample_rate) {
      self.broken = "a frame is not 16-bit stereo at 44.1 kHz";
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // libFLAC numbers every frame by its first sample (a seek's first frame by its target).
    self.first = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                     ? static_cast<int64_t>(header.number.sample_number)
                     : self.first + self.block_frames();
    // Resizing must wait until first is set, because a frame without a sample number is placed by
    // the length of the block before it.
    self.pcm.resize(static_cast<std::size_t>(header.blocksize) * bytes_per_frame);
    for (unsigned i = 0; i < header.blocksize; ++i) {
      for (unsigned c = 0; c < cd_channels; ++c) {
        // Going through uint16_t makes the shift below work on plain bits: -2 becomes 0xFFFE and
        // is stored as FE, then FF.
        const auto sample = static_cast<uint16_t>(static_cast<int16_t>(channels[c][i]));
        // Left and right alternate, two bytes each: frame 3, channel 1 lands at byte (3 * 2 + 1) *
        // 2 = 14.
        const std::size_t at = (std::size_t{i} * cd_channels + c) * 2;
        self.pcm[at] = static_cast<std::byte>(sample & 0xff);
        self.pcm[at + 1] = static_cast<std::byte>(sample >> 8);
      }
    }
    ++self.frames_written;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }

  // Called while open processes the metadata. The block belongs to libFLAC and is valid only
  // during the call, so the cue sheet is copied in full. The first legal CUESHEET block is kept
  // and later ones are ignored.
  static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data) {
    auto& self = *static_cast<Decoder*>(data);
    if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
      self.info = block->data.stream_info;
      self.stream_info_seen = true;
    } else if (block->type == FLAC__METADATA_TYPE_CUESHEET && !self.cue_sheet) {
      const FLAC__StreamMetadata_CueSheet& sheet = block->data.cue_sheet;
      const char* why = nullptr;
      // The argument true asks for the stricter CD rules as well. A refused block leaves cue_sheet
      // empty and keeps the reason, so the reader can tell a bad block from a missing one.
      if (!FLAC__format_cuesheet_is_legal(&sheet, true, &why)) {
        self.cue_sheet_refused = why != nullptr ? why : "it breaks the format";
        return;
      }
      FlacCueSheet ours;
      const std::string_view mcn(
          sheet.media_catalog_number,
          strnlen(sheet.media_catalog_number, sizeof sheet.media_catalog_number));
      ours.media_catalog_number = std::string(mcn);
      for (unsigned t = 0; t < sheet.num_tracks; ++t) {
        const FLAC__StreamMetadata_CueSheet_Track& track = sheet.tracks[t];
        FlacCueSheet::Track kept{.number = track.number,
                                 .offset = track.offset,
                                 .audio = track.type == 0,
                                 .pre_emphasis = track.pre_emphasis != 0,
                                 .indices = {}};
        for (unsigned i = 0; i < track.num_indices; ++i) {
          kept.indices.push_back(
              {.number = track.indices[i].number, .offset = track.indices[i].offset});
        }
        ours.tracks.push_back(std::move(kept));
      }
      self.cue_sheet = std::move(ours);
    }
  }

  // Only notes the latest error; libFLAC carries on looking for the next frame, and
  // decode_frame_at judges the outcome by the block it holds.
  static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data) {
    static_cast<Decoder*>(data)->broken = FLAC__StreamDecoderErrorStatusString[status];
  }
};

// The size test comes first, so neither comparison reads past the bytes given.
bool looks_like_flac(const unsigned char* magic, std::size_t size) {
  return size >= 4 && (std::memcmp(magic, "fLaC", 4) == 0 || std::memcmp(magic, "ID3", 3) == 0);
}

// Sets up the decoder, reads the metadata, then checks the format, the length and the last sample
// in that order. A failed return destroys the stream, and with it the Decoder and its libFLAC
// object.
std::unique_ptr<FlacStream> FlacStream::open(UniqueFd fd, int64_t file_size,
                                             const std::string& path, Failure& error) {
  const auto fail = [&](const std::string& why) {
    error = {FailureCode::invalid_image, "the FLAC file " + path + " " + why};
    return nullptr;
  };
  std::unique_ptr<FlacStream> stream(new FlacStream());
  stream->decoder_ = std::make_unique<Decoder>();
  Decoder& decoder = *stream->decoder_;
  decoder.fd = std::move(fd);
  decoder.file_size = file_size;
  decoder.flac = FLAC__stream_decoder_new();
  if (decoder.flac == nullptr) return fail("cannot be decoded: out of memory");
  // The MD5 sum covers the whole stream decoded in order, whereas reads here jump about.
  FLAC__stream_decoder_set_md5_checking(decoder.flac, false);
  // By default libFLAC passes on STREAMINFO alone, so CUESHEET blocks must be asked for, and that
  // has to happen before the decoder is initialised.
  FLAC__stream_decoder_set_metadata_respond(decoder.flac, FLAC__METADATA_TYPE_CUESHEET);
  if (FLAC__stream_decoder_init_stream(decoder.flac, Decoder::read, Decoder::seek, Decoder::tell,
                                       Decoder::length, Decoder::eof, Decoder::write,
                                       Decoder::metadata, Decoder::error,
                                       &decoder) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    return fail("cannot be decoded: " + decoder.state());
  }
  // Stops ahead of the first audio frame. A stream without STREAMINFO is refused here, as the
  // checks below would otherwise run on a zeroed info.
  if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder.flac) ||
      !decoder.stream_info_seen) {
    return fail("is no FLAC stream it can read (" +
                (decoder.broken.empty() ? decoder.state() : decoder.broken) + ")");
  }
  const FLAC__StreamMetadata_StreamInfo& info = decoder.info;
  if (info.bits_per_sample != cd_bits || info.channels != cd_channels ||
      info.sample_rate != cd_sample_rate) {
    return fail("holds " + std::to_string(info.bits_per_sample) + "-bit audio in " +
                std::to_string(info.channels) + " channels at " + std::to_string(info.sample_rate) +
                " Hz; only 16-bit stereo at 44.1 kHz plays");
  }
  // In STREAMINFO a total of 0 means that the length is unknown.
  if (info.total_samples == 0) return fail("does not say how long it is");
  // Compared as unsigned before the conversion to int64_t, so the later products with the frame
  // size stay in range.
  if (info.total_samples > static_cast<FLAC__uint64>(max_frames)) {
    return fail("is longer than 100 minutes");
  }
  if (!decoder.broken.empty()) return fail(decoder.broken);
  // Must be set before the trial decode, because decode_frame_at refuses any frame at or past
  // frames_, which starts at 0.
  stream->frames_ = static_cast<int64_t>(info.total_samples);
  // A file cut short, or broken on the way, does not decode to the end its header gives.
  if (!stream->decode_frame_at(stream->frames_ - 1)) {
    return fail("does not decode up to its last sample; it is cut short or broken (" +
                (decoder.broken.empty() ? decoder.state() : decoder.broken) + ")");
  }
  stream->cue_sheet_ = std::move(decoder.cue_sheet);
  stream->cue_sheet_refused_ = std::move(decoder.cue_sheet_refused);
  return stream;
}

// Defined here because destroying decoder_ needs the complete Decoder, which the header only
// declares.
FlacStream::~FlacStream() = default;

// Makes the held block one that contains the given sample frame, decoding only if it does not
// already. On success decoder_->pcm and first describe that block, which need not begin at the
// frame asked for.
bool FlacStream::decode_frame_at(int64_t frame) {
  Decoder& decoder = *decoder_;
  if (frame < 0 || frame >= frames_) return false;
  if (decoder.holds(frame)) return true;
  // Any message found afterwards then belongs to this attempt.
  decoder.broken.clear();
  // Playing on decodes the next frame; anything else seeks, and the seek decodes the frame that
  // holds its target (from the target on) or leaves it to the next step.
  const bool next =
      !decoder.pcm.empty() && frame == decoder.first + decoder.block_frames() &&
      FLAC__stream_decoder_get_state(decoder.flac) == FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC;
  // After a block of 4096 frames from 4096, frame 8192 is simply the next one and needs no seek.
  // Clearing the PCM before a seek keeps the old block from being taken for its result.
  if (!next) {
    decoder.pcm.clear();
    if (!FLAC__stream_decoder_seek_absolute(decoder.flac, static_cast<FLAC__uint64>(frame))) {
      // A failed seek leaves libFLAC in an error state that it does not leave without a flush or
      // reset; without this, later reads would fail too.
      FLAC__stream_decoder_flush(decoder.flac);
      decoder.pcm.clear();
      return false;
    }
    if (decoder.holds(frame)) return true;
  }
  // The bound keeps a damaged stream that yields no audio from holding the caller in this loop.
  for (int step = 0; step < max_steps_without_frame; ++step) {
    const int64_t written = decoder.frames_written;
    if (!FLAC__stream_decoder_process_single(decoder.flac)) break;
    if (decoder.frames_written != written) {
      // A block that arrives but lacks the frame means the stream does not run on as expected, so
      // stepping further is pointless.
      if (decoder.holds(frame)) return true;
      break;
    }
    if (FLAC__stream_decoder_get_state(decoder.flac) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
  }
  // Whatever was decoded is not what was asked for: the next read seeks afresh.
  FLAC__stream_decoder_flush(decoder.flac);
  decoder.pcm.clear();
  return false;
}

// Copies from as many blocks as the range touches. A failure partway leaves the earlier part of
// out already written.
bool FlacStream::read(int64_t offset, std::byte* out, std::size_t size) {
  // Subtracting offset avoids the overflow that offset + size could bring. An offset past the end
  // makes the right side negative, so even a size of 0 is refused there.
  if (offset < 0 || static_cast<int64_t>(size) > pcm_bytes() - offset) return false;
  int64_t at = offset;
  const int64_t end = offset + static_cast<int64_t>(size);
  while (at < end) {
    if (!decode_frame_at(at / bytes_per_frame)) return false;
    const Decoder& decoder = *decoder_;
    // Where the wanted byte lies in the block: at = 16390 with first = 4096 gives 16390 - 16384 =
    // 6, the third byte of the block's second frame.
    const int64_t from = at - decoder.first * bytes_per_frame;
    const int64_t count =
        std::min<int64_t>(end - at, static_cast<int64_t>(decoder.pcm.size()) - from);
    std::memcpy(out + (at - offset), decoder.pcm.data() + from, static_cast<std::size_t>(count));
    // The block holds the frame of at, so count is at least 1 and the loop always moves on.
    at += count;
  }
  return true;
}

}  // namespace platform::disc::image
