/*
 * Presents the audio on a disc as a stream of 16-bit stereo frames numbered from disc address 0.
 * Each read is split into whole-sector requests to the shared source, and the wanted frames are
 * then copied out of an internal buffer.
 */
#include "platform/mci/cdaudio/disc_pcm.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace platform::mci::cdaudio {

namespace {

using disc::bytes_per_sector;
using disc::samples_per_sector;

// Sectors read under one hold of the source lock, so that the worker's probes get their turn.
constexpr int sectors_per_read = 27;

class DiscPcm final : public audio::PcmSource {
 public:
  explicit DiscPcm(std::shared_ptr<SourceAccess> access)
      : access_(std::move(access)),
        buffer_(static_cast<size_t>(sectors_per_read) * bytes_per_sector) {}

  // Returns the number of frames delivered, which is less than asked for when the source fails or
  // runs short.
  int64_t read(int64_t first, int16_t* out, int64_t frames) override {
    int64_t done = 0;
    while (done < frames) {
      const int64_t position = first + done;
      const auto sector = static_cast<int32_t>(position / samples_per_sector);
      const int64_t skip = position % samples_per_sector;
      // Rounds up to cover the skipped part too: with skip 100 and 1000 frames left, (1100 + 587)
      // / 588 gives 2 sectors.
      const int64_t wanted_sectors = std::min<int64_t>(
          sectors_per_read, (skip + frames - done + samples_per_sector - 1) / samples_per_sector);
      int got = 0;
      {
        // Held for the disc read alone; the samples are converted after it is released.
        std::lock_guard lock(access_->mutex);
        got = access_->source->read_audio(sector, static_cast<int>(wanted_sectors), buffer_.data());
      }
      if (got <= 0) break;
      const int64_t available =
          std::min<int64_t>(got * int64_t{samples_per_sector} - skip, frames - done);
      const std::byte* bytes = buffer_.data() + skip * 4;
      for (int64_t i = 0; i < available * 2; ++i) {
        const auto low = static_cast<uint16_t>(bytes[2 * i]);
        const auto high = static_cast<uint16_t>(bytes[2 * i + 1]);
        out[(done * 2) + i] = static_cast<int16_t>(low | high << 8);
      }
      done += available;
      // A short read ends the loop, and what was obtained still counts.
      if (got < wanted_sectors) break;
    }
    return done;
  }

 private:
  std::shared_ptr<SourceAccess> access_;
  // Reused by each read and accessed outside the lock, so one object must not be read from two
  // threads at once.
  std::vector<std::byte> buffer_;
};

}  // namespace

std::shared_ptr<audio::PcmSource> make_disc_pcm(std::shared_ptr<SourceAccess> access) {
  return std::make_shared<DiscPcm>(std::move(access));
}

}  // namespace platform::mci::cdaudio
