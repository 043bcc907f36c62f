#include "platform/mci/drivers/cdaudio/disc_pcm.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace platform::mci::cdaudio {

namespace {

using disc::bytes_per_sector;
using disc::samples_per_sector;

// Sectors read under one hold of the source lock, so that the worker's probes get their turn.
constexpr int sectors_per_read = 27;
// Unreadable sectors in a row (two seconds of sound) after which the disc counts as unreadable
// and the play fails. A scratch costs a few sectors; a disc that cannot be read at all would
// otherwise play silence to its end as if all were well.
constexpr int64_t unreadable_run_limit_sectors = 150;

class DiscPcm final : public audio::PcmSource {
 public:
  explicit DiscPcm(std::shared_ptr<SourceAccess> access)
      : access_(std::move(access)),
        buffer_(static_cast<size_t>(sectors_per_read) * bytes_per_sector) {}

  // Readers of plays that were replaced may still be reading: the buffer and the run of
  // unreadable sectors are used under the source lock too.
  int64_t read(int64_t first, int16_t* out, int64_t frames) override {
    int64_t done = 0;
    while (done < frames) {
      std::lock_guard lock(access_->mutex);
      const int64_t position = first + done;
      const auto sector = static_cast<int32_t>(position / samples_per_sector);
      // Reads of the sink end inside a sector: the next one starts from what is buffered, so
      // that the drive reads on in order and never reads a sector twice.
      if (!buffered_locked(sector)) {
        const int64_t wanted_sectors = std::min<int64_t>(
            sectors_per_read,
            (position + frames - done + samples_per_sector - 1) / samples_per_sector - sector);
        if (!fill_locked(sector, static_cast<int>(wanted_sectors))) return -1;
        if (!buffered_locked(sector)) break;  // past the leadout
      }
      const int64_t buffered_end = int64_t{buffer_first_ + buffer_count_} * samples_per_sector;
      const int64_t available = std::min(buffered_end - position, frames - done);
      const std::byte* bytes =
          buffer_.data() + (position - int64_t{buffer_first_} * samples_per_sector) * 4;
      for (int64_t i = 0; i < available * 2; ++i) {
        const auto low = static_cast<uint16_t>(bytes[2 * i]);
        const auto high = static_cast<uint16_t>(bytes[2 * i + 1]);
        out[(done * 2) + i] = static_cast<int16_t>(low | high << 8);
      }
      done += available;
    }
    return done;
  }

 private:
  bool buffered_locked(int32_t sector) const {
    return buffer_generation_ == access_->disc_generation && sector >= buffer_first_ &&
           sector < buffer_first_ + buffer_count_;
  }

  // False once the disc counts as unreadable.
  bool fill_locked(int32_t sector, int count) {
    disc::DiscSource& source = *access_->source;
    const int64_t unreadable_before = source.unreadable_sectors();
    const int got = std::max(0, source.read_audio(sector, count, buffer_.data()));
    const int64_t unreadable = source.unreadable_sectors() - unreadable_before;
    buffer_first_ = sector;
    buffer_count_ = got;
    buffer_generation_ = access_->disc_generation;
    unreadable_run_ = got > 0 && unreadable >= got ? unreadable_run_ + got : 0;
    return unreadable_run_ < unreadable_run_limit_sectors;
  }

  std::shared_ptr<SourceAccess> access_;
  std::vector<std::byte> buffer_;
  int32_t buffer_first_ = 0;  // the sectors in buffer_
  int buffer_count_ = 0;
  uint64_t buffer_generation_ = 0;
  int64_t unreadable_run_ = 0;  // sectors in a row the drive would not read
};

}  // namespace

std::shared_ptr<audio::PcmSource> make_disc_pcm(std::shared_ptr<SourceAccess> access) {
  return std::make_shared<DiscPcm>(std::move(access));
}

}  // namespace platform::mci::cdaudio
