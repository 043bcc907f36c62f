#include "platform/mci/drivers/cdaudio/disc_pcm.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/deemphasis.h"
#include "platform/mci/driver/diagnostics.h"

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
      if (!access_->deemphasised.empty()) deemphasise_locked(position, out + done * 2, available);
      done += available;
    }
    return done;
  }

 private:
  bool buffered_locked(int32_t sector) const {
    return buffer_generation_ == access_->disc_generation && sector >= buffer_first_ &&
           sector < buffer_first_ + buffer_count_;
  }

  // One stretch of de-emphasised frames being played: its filter, and the frame it goes on at.
  struct FilterRun {
    audio::Deemphasis filter;
    int64_t next = -1;
    uint64_t generation = 0;
    uint64_t last_use = 0;
  };

  void deemphasise_locked(int64_t first, int16_t* samples, int64_t frames) {
    for (const FrameRange& range : access_->deemphasised) {
      const int64_t from = std::max(first, range.first);
      const int64_t to = std::min(first + frames, range.end);
      if (from >= to) continue;
      FilterRun& run = run_at_locked(from);
      run.filter.apply(samples + (from - first) * 2, to - from);
      run.next = to;
    }
  }

  // The run that goes on at `from`, else the one used least lately, started afresh. Two, so that
  // the reader of a play being replaced, still finishing a read, does not break the new play's.
  FilterRun& run_at_locked(int64_t from) {
    FilterRun* chosen = &runs_[0];
    for (FilterRun& run : runs_) {
      if (run.next == from && run.generation == access_->disc_generation) {
        chosen = &run;
        chosen->last_use = ++uses_;
        return *chosen;
      }
      if (run.last_use < chosen->last_use) chosen = &run;
    }
    chosen->filter.reset();
    chosen->generation = access_->disc_generation;
    chosen->last_use = ++uses_;
    return *chosen;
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
  std::array<FilterRun, 2> runs_{};
  uint64_t uses_ = 0;
};

}  // namespace

std::vector<FrameRange> pre_emphasis_frames(const disc::TableOfContents& toc) {
  std::vector<FrameRange> ranges;
  for (const disc::Track& track : toc.tracks) {
    if (!track.audio || !track.pre_emphasis) continue;
    const int64_t first = int64_t{track.start} * samples_per_sector;
    const int64_t end = int64_t{track.start + track.length} * samples_per_sector;
    if (!ranges.empty() && ranges.back().end == first) {
      ranges.back().end = end;
    } else {
      ranges.push_back({.first = first, .end = end});
    }
  }
  return ranges;
}

bool deemphasis_configured() {
  const char* configured = std::getenv("MCI_CDAUDIO_DEEMPHASIS");
  const std::string_view value = configured != nullptr ? configured : "";
  if (value == "off") return false;
  if (!value.empty() && value != "on") {
    report_failure("cdaudio", "MCI_CDAUDIO_DEEMPHASIS=" + std::string(value) +
                                  " is neither on nor off; de-emphasis stays on");
  }
  return true;
}

std::shared_ptr<audio::PcmSource> make_disc_pcm(std::shared_ptr<SourceAccess> access) {
  return std::make_shared<DiscPcm>(std::move(access));
}

}  // namespace platform::mci::cdaudio
