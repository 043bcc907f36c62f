#pragma once

// What the image targets share: a private folder with the data files a sheet may name (a
// counter-pattern image.bin, the same as a WAVE file, and a FIFO), and the checks made on every
// image that opens.

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/disc/disc_image.h"
#include "platform/disc/disc_layout.h"
#include "platform/disc/disc_source.h"
#include "platform/disc/libcdio/libcdio_source.h"
#include "platform/disc/writer/patterns.h"
#include "platform/mci/drivers/cdaudio/disc_identity.h"

namespace image_fuzz {

namespace disc = platform::disc;
namespace fs = std::filesystem;

// Four seconds of counter-pattern audio, enough for a few short tracks.
inline constexpr int image_sectors = 4 * disc::frames_per_second;
// Tracks read per image beyond the last one, which is always read.
inline constexpr std::size_t tracks_read = 4;

// The 44-byte header of a WAVE file of `bytes` bytes of CD audio.
inline std::string wave_header(std::size_t bytes) {
  std::string header(44, '\0');
  const auto put = [&](std::size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) header[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
  };
  header.replace(0, 4, "RIFF");
  put(4, static_cast<uint32_t>(36 + bytes), 4);
  header.replace(8, 8, "WAVEfmt ");
  put(16, 16, 4);
  put(20, 1, 2);  // PCM
  put(22, 2, 2);  // stereo
  put(24, 44100, 4);
  put(28, 44100 * 4, 4);
  put(32, 4, 2);
  put(34, 16, 2);
  header.replace(36, 4, "data");
  put(40, static_cast<uint32_t>(bytes), 4);
  return header;
}

// A private folder holding the data file the sheets name ("image.bin"), removed at exit.
class ImageFolder {
 public:
  ImageFolder() {
    std::string pattern = (fs::temp_directory_path() / "cdplayer-fuzz-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
    std::vector<std::byte> pcm(static_cast<std::size_t>(image_sectors) * disc::bytes_per_sector);
    disc::fill_sectors(disc::Pattern::counter,
                       {.address = disc::pregap_frames, .track_start = disc::pregap_frames},
                       image_sectors, pcm.data());
    std::ofstream bin(file("image.bin"), std::ios::binary);
    bin.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
    FUZZ_CHECK(bin.good());
    std::ofstream wave(file("image.wav"), std::ios::binary);
    wave.write(wave_header(pcm.size()).data(), 44);
    wave.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
    FUZZ_CHECK(wave.good());
    // A sheet naming it, or a lone data file whose sheet it is, must be refused, never waited on.
    FUZZ_CHECK(mkfifo(file("pipe.bin").c_str(), 0600) == 0);
    FUZZ_CHECK(mkfifo(file("lone.cue").c_str(), 0600) == 0);
  }
  ~ImageFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ImageFolder(const ImageFolder&) = delete;
  ImageFolder& operator=(const ImageFolder&) = delete;

  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline const ImageFolder& folder() {
  static const ImageFolder instance;
  return instance;
}

inline void check_toc(const disc::TableOfContents& toc) {
  FUZZ_CHECK(!toc.tracks.empty());
  for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
    const disc::Track& track = toc.tracks[i];
    FUZZ_CHECK(track.start >= 0);
    FUZZ_CHECK(track.length > 0);
    if (i > 0) FUZZ_CHECK(track.number == toc.tracks[i - 1].number + 1);
    const int32_t end = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].start : toc.leadout;
    FUZZ_CHECK(int64_t{track.start} + track.length == end);
  }
}

inline bool is_silence(const std::vector<std::byte>& pcm) {
  return std::all_of(pcm.begin(), pcm.end(), [](std::byte b) { return b == std::byte{0}; });
}

// Reads `count` sectors from `start`: the count stops at the leadout, and a first sector in a data
// track or before the first track is silence.
inline void check_read(disc::DiscSource& source, const disc::TableOfContents& toc, int32_t start,
                       int count) {
  std::vector<std::byte> pcm(static_cast<std::size_t>(count) * disc::bytes_per_sector,
                             std::byte{0x5a});
  const int read = source.read_audio(start, count, pcm.data());
  const int64_t expected =
      start < 0 || start >= toc.leadout ? 0 : std::min<int64_t>(count, toc.leadout - start);
  FUZZ_CHECK(read == expected);
  const disc::Track* track = disc::track_at(toc, start);
  if (read > 0 && (track == nullptr || !track->audio)) {
    pcm.resize(disc::bytes_per_sector);
    FUZZ_CHECK(is_silence(pcm));
  }
}

// Opens `path` as the cdaudio driver opens an element and reads what it can of the disc.
inline void exercise(const std::string& path) {
  disc::Failure error;
  const std::unique_ptr<disc::DiscSource> source = disc::open_disc_image(path, error);
  if (!source) {
    FUZZ_CHECK(!error.reason.empty());
    return;
  }
  // Every address of the disc is a position the driver can show in msf: 99:59:74 at most.
  FUZZ_CHECK(source->read_toc() && source->read_toc()->leadout <= 100 * 60 * 75);
  FUZZ_CHECK(source->probe() == disc::DriveStatus::ready);
  FUZZ_CHECK(!source->product().empty());
  const std::optional<disc::TableOfContents> toc = source->read_toc();
  FUZZ_CHECK(toc.has_value());
  check_toc(*toc);
  FUZZ_CHECK(platform::mci::cdaudio::disc_identity(*toc).size() == 16);
  (void)source->media_catalog_number();

  std::vector<const disc::Track*> tracks;
  for (std::size_t i = 0; i < toc->tracks.size() && i < tracks_read; ++i) {
    tracks.push_back(&toc->tracks[i]);
  }
  tracks.push_back(&toc->tracks.back());
  for (const disc::Track* track : tracks) {
    check_read(*source, *toc, track->start, 2);
    check_read(*source, *toc, track->start + track->length - 1, 2);
  }
  check_read(*source, *toc, 0, 1);
  check_read(*source, *toc, toc->leadout, 1);

  // The simulated tray: no disc while it is open, the same disc once it closes.
  FUZZ_CHECK(source->set_tray(true));
  FUZZ_CHECK(!source->read_toc());
  FUZZ_CHECK(source->set_tray(false));
  const std::optional<disc::TableOfContents> again = source->read_toc();
  FUZZ_CHECK(again && again->leadout == toc->leadout && again->tracks.size() == toc->tracks.size());
}

// Writes the input as the file `name` in the folder and opens it.
inline void open_as(const std::uint8_t* data, std::size_t size, std::string_view name) {
  const std::string path = folder().file(name);
  {
    std::ofstream image(path, std::ios::binary | std::ios::trunc);
    image.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(image.good());
  }
  exercise(path);
}

}  // namespace image_fuzz
