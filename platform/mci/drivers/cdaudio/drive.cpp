#include "platform/mci/drivers/cdaudio/drive.h"

#include <algorithm>
#include <utility>

#include "platform/mci/driver/diagnostics.h"
#include "platform/mci/drivers/cdaudio/disc_pcm.h"

namespace platform::mci::cdaudio {

namespace {

using disc::samples_per_sector;
using std::chrono::milliseconds;

// While playing the worker wakes near the end of the range, but never busier than this.
constexpr milliseconds min_play_wait_ms{2};

}  // namespace

Drive::Drive(std::unique_ptr<disc::DiscSource> source, std::unique_ptr<audio::AudioSink> sink,
             milliseconds probe_interval, milliseconds disc_wait, FindAgain find_again)
    : access_(std::make_shared<SourceAccess>()),
      lock_path_(source->lock_path()),
      may_answer_slowly_(source->may_answer_slowly()),
      deemphasis_on_(deemphasis_configured()),
      probe_interval_(probe_interval),
      disc_wait_(disc_wait),
      find_again_(std::move(find_again)),
      can_change_disc_(source->can_change_disc()),
      sink_(std::move(sink)) {
  access_->source = std::move(source);
  pcm_ = make_disc_pcm(access_);
  worker_ = std::thread([this] { run(); });
}

Drive::~Drive() {
  shut_down();
  worker_.join();
  // A reader of the sink still at work holds the disc through its PCM source, never the drive.
  sink_.reset();
}

void Drive::shut_down() {
  Finishes finishes;
  {
    std::lock_guard lock(mutex_);
    if (quit_) return;
    stop_play_locked(CompletionReason::aborted, finishes);
    for (auto& done : door_done_) finishes.emplace_back(done, CompletionReason::aborted);
    door_done_.clear();
    quit_ = true;
  }
  wake_.notify_all();
  probed_.notify_all();  // a command waiting for a disc answers now
  run_finishes(finishes);
}

void Drive::wait_for_first_probe(milliseconds timeout) {
  std::unique_lock lock(mutex_);
  probed_.wait_for(lock, timeout, [this] { return first_probe_done_; });
}

void Drive::wait_for_disc(std::unique_lock<std::mutex>& lock) {
  if (on_worker_thread() || !disc_coming_locked()) return;
  probed_.wait_for(lock, disc_wait_, [this] { return quit_ || !disc_coming_locked(); });
}

void Drive::run() {
  std::string product;
  bool can_eject = false;
  {
    std::lock_guard source_lock(access_->mutex);
    product = access_->source->product();
    can_eject = access_->source->can_eject();
  }
  // Never the state lock while holding the source's: a sink being stopped under the state lock
  // may wait for its reader, which waits for the source.
  std::unique_lock lock(mutex_);
  product_ = std::move(product);
  can_eject_ = can_eject;
  while (!quit_) {
    const std::optional<bool> door = std::exchange(door_request_, std::nullopt);
    std::unique_ptr<disc::DiscSource> door_disc = std::move(door_disc_);
    std::vector<std::shared_ptr<Completion>> door_done = std::move(door_done_);
    door_done_.clear();
    const bool low_speed = std::exchange(low_speed_wanted_, false);
    const bool have_toc = toc_.has_value();
    wake_requested_ = false;
    lock.unlock();

    if (low_speed) {
      std::lock_guard source_lock(access_->mutex);
      access_->source->prefer_low_speed();
    }
    Probe probe = probe_source(door, std::move(door_disc), have_toc);
    Finishes finishes;
    for (auto& done : door_done)
      finishes.emplace_back(
          done, probe.tray_moved ? CompletionReason::successful : CompletionReason::failure);

    lock.lock();
    // A door command that came in while the drive was being probed has already set the state the
    // door is heading for; this probe saw the door before it moved.
    if (!door_request_) apply_probe(std::move(probe), finishes);
    refresh_play_locked(finishes);
    first_probe_done_ = true;
    probed_.notify_all();
    const std::string play_failure = std::exchange(play_failure_, std::string());
    if (!finishes.empty() || !play_failure.empty()) {
      lock.unlock();
      if (!play_failure.empty()) report_failure("cdaudio", "the play stopped: " + play_failure);
      run_finishes(finishes);
      lock.lock();
    }
    if (quit_) break;
    wake_.wait_for(lock, next_wait_locked(), [this] { return quit_ || wake_requested_; });
  }
}

Drive::Probe Drive::probe_source(std::optional<bool> door,
                                 std::unique_ptr<disc::DiscSource> next_disc, bool have_toc) {
  Probe probe;
  std::lock_guard source_lock(access_->mutex);
  if (door) probe.tray_moved = access_->source->set_tray(*door);
  if (next_disc) access_->source->change_disc(std::move(next_disc));
  probe.status = access_->source->probe();
  if (probe.status != disc::DriveStatus::ready && find_again_ && !access_->source->attached()) {
    // Unplugged: a drive that is there now (plugged in again, perhaps under another name) is used
    // in its place, without a new open.
    if (std::unique_ptr<disc::DiscSource> other = find_again_()) {
      access_->source = std::move(other);
      ++access_->disc_generation;
      probe.product = access_->source->product();
      probe.can_eject = access_->source->can_eject();
      probe.status = access_->source->probe();
      have_toc = false;
    }
  }
  disc::DiscSource& source = *access_->source;
  // A disc that stayed ready is the same disc: another disc only comes in through an open tray
  // or an empty drive. Reading its TOC again would cost a real drive a new handle (and its read
  // speed) on every pass.
  if (probe.status == disc::DriveStatus::ready && have_toc && !door) {
    probe.same_disc = true;
    return probe;
  }
  if (probe.status == disc::DriveStatus::ready) {
    ++access_->disc_generation;
    probe.toc = source.read_toc();
    if (probe.toc && probe.toc->tracks.empty()) probe.toc.reset();
    access_->deemphasised =
        probe.toc && deemphasis_on_ ? pre_emphasis_frames(*probe.toc) : std::vector<FrameRange>{};
    if (probe.toc) {
      probe.media_catalog_number = source.media_catalog_number();
      probe.cd_text = source.cd_text();
    } else {
      // A disc that is ready but has no table of contents to read is no audio disc: nothing is
      // coming that a command could wait for.
      probe.status = disc::DriveStatus::no_disc;
    }
  }
  if (probe.status == disc::DriveStatus::no_disc) probe.disc_problem = source.disc_problem();
  return probe;
}

void Drive::apply_probe(Probe probe, Finishes& finishes) {
  drive_status_ = probe.status;
  disc_problem_ = std::move(probe.disc_problem);
  if (probe.product) {
    product_ = std::move(*probe.product);
    can_eject_ = probe.can_eject;
  }
  if (probe.same_disc) return;
  if (!probe.toc) {
    // The disc went away (door, eject by hand, read failure) under whatever was playing.
    if (toc_) stop_play_locked(CompletionReason::failure, finishes);
    toc_.reset();
    media_catalog_number_.clear();
    cd_text_ = {};
    return;
  }
  // "door closed" on a drive already closed finds the same disc, which keeps its place; a disc
  // that comes in anew starts at its beginning.
  if (toc_ && *toc_ == *probe.toc) return;
  stop_play_locked(CompletionReason::failure, finishes);
  toc_ = std::move(probe.toc);
  media_catalog_number_ = std::move(probe.media_catalog_number);
  cd_text_ = std::move(probe.cd_text);
  place_locked(toc_->tracks.front().start);
}

milliseconds Drive::next_wait_locked() const {
  if (!playing_) return probe_interval_;
  const int64_t left_frames = int64_t{play_to_} * samples_per_sector - sink_->position();
  const milliseconds left_ms{left_frames * 1000 / audio::sample_rate_hz + 1};
  return std::clamp(left_ms, min_play_wait_ms, std::max(min_play_wait_ms, probe_interval_));
}

void Drive::wake_worker_locked() {
  wake_requested_ = true;
  wake_.notify_all();
}

int32_t Drive::position_locked() const {
  if (!playing_) return position_;
  return static_cast<int32_t>(sink_->position() / samples_per_sector);
}

void Drive::place_locked(int32_t address) {
  position_ = address;
  resume_sample_.reset();
}

int64_t Drive::play_start_locked(int32_t from) const {
  const std::optional<int64_t> here = playing_ ? sink_->position() : resume_sample_;
  if (here && *here / samples_per_sector == from) return *here;
  return int64_t{from} * samples_per_sector;
}

void Drive::refresh_play_locked(Finishes& finishes) {
  if (!playing_) return;
  if (sink_->failed()) {
    // The output is gone for good, or the disc cannot be read: the disc stops where it was last
    // heard.
    play_failure_ = sink_->failure_reason();
    if (play_failure_.empty()) play_failure_ = "the sound output failed";
    stop_play_locked(CompletionReason::failure, finishes);
    wake_worker_locked();
    return;
  }
  if (!sink_->finished()) return;
  sink_->stop();
  playing_ = false;
  place_locked(play_to_);
  finish_play_done_locked(CompletionReason::successful, finishes);
}

void Drive::stop_play_locked(CompletionReason reason, Finishes& finishes) {
  if (playing_) {
    sink_->stop();
    resume_sample_ = sink_->position();
    position_ = static_cast<int32_t>(*resume_sample_ / samples_per_sector);
    playing_ = false;
  }
  finish_play_done_locked(reason, finishes);
}

void Drive::finish_play_done_locked(CompletionReason reason, Finishes& finishes) {
  for (auto& done : play_done_) finishes.emplace_back(done, reason);
  play_done_.clear();
}

void Drive::run_finishes(Finishes& finishes) {
  for (auto& [done, reason] : finishes)
    if (done) done->finish(reason);
  finishes.clear();
}

void Drive::apply_output_locked() {
  sink_->set_channel_enabled(audio::Channel::left, left_on_);
  sink_->set_channel_enabled(audio::Channel::right, right_on_);
  sink_->set_gain(volume_);
}

}  // namespace platform::mci::cdaudio
