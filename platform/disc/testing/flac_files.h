#pragma once

// FLAC files for tests, made and decoded by the `flac` tool (the reference encoder), so that what
// a test expects comes from outside our reader.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::disc {

// Counter-pattern CD audio for the sectors [first, first + count) of a disc: every stereo frame
// holds its own position.
std::vector<std::byte> counter_pcm(int32_t first, int32_t count);

// Writes `bytes` to `path`; false when it cannot.
bool write_file_bytes(const std::string& path, const std::vector<std::byte>& bytes);
std::optional<std::vector<std::byte>> read_file_bytes(const std::string& path);

struct FlacEncoding {
  int bits = 16;
  int channels = 2;
  int sample_rate = 44100;
  std::string cue_sheet = {};  // a cue sheet to embed as the file's CUESHEET block
};

// The flac tool's path, empty when it is not installed.
std::string flac_tool();

// Encodes raw little-endian PCM into the FLAC file `flac`, read as `encoding` says. Returns why it
// failed, empty on success.
std::string encode_flac(const std::vector<std::byte>& pcm, const std::string& flac,
                        const FlacEncoding& encoding = {});

// What the flac tool decodes `flac` to: raw 16-bit little-endian PCM, nullopt when it fails.
std::optional<std::vector<std::byte>> decode_flac(const std::string& flac);

}  // namespace platform::disc
