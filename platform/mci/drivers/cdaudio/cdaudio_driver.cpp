#include "platform/mci/drivers/cdaudio/cdaudio_driver.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/mci/driver/diagnostics.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/drive.h"
#include "platform/mci/drivers/cdaudio/drive_lock.h"
#include "platform/mci/drivers/cdaudio/drive_retirement.h"

namespace platform::mci::cdaudio {

namespace {

// How long an open waits for the first look at the drive, so that an image answers at once. A
// real drive may take seconds to spin up and read its disc: its open answers "not ready" soon and
// the disc comes in by itself.
constexpr std::chrono::milliseconds first_probe_wait_ms{3000};
constexpr std::chrono::milliseconds first_probe_wait_slow_ms{10};

// How long the last close waits for the drive's worker and output to end. Those of an image end
// at once; a real drive's worker may be inside a call that takes seconds, and ends after the close
// returns.
constexpr std::chrono::milliseconds end_wait_ms{3000};
constexpr std::chrono::milliseconds end_wait_slow_ms{10};

class CdSession final : public Session {
 public:
  CdSession(std::shared_ptr<Drive> drive, DriveLock lock)
      : lock_(std::move(lock)), drive_(std::move(drive)) {}

  DriverReply execute(const DriverCommand& command,
                      const std::shared_ptr<Completion>& done) override {
    return drive_->execute(command, format_, done);
  }

 private:
  DriveLock lock_;  // first member: released after the drive is let go
  std::shared_ptr<Drive> drive_;
  TimeFormat format_ = TimeFormat::msf;
};

class CdAudioDriver final : public Driver {
 public:
  explicit CdAudioDriver(Backends backends) : backends_(std::move(backends)) {}

  std::unique_ptr<Session> open(const std::string& element, bool shareable,
                                MCIERROR& error) override {
    error = 0;
    std::lock_guard lock(mutex_);
    std::erase_if(drives_, [](const Entry& entry) { return entry.drive.expired(); });

    std::shared_ptr<Drive> drive;
    std::unique_ptr<disc::DiscSource> source;
    if (Entry* entry = find_element(element)) drive = entry->drive.lock();
    std::string key;
    if (!drive) {
      OpenedSource opened = backends_.open_source(element);
      if (!opened) {
        const SourceFailure& failure = opened.failure();
        if (!failure.reason.empty()) report_failure("cdaudio", failure.reason);
        error = failure.error != 0 ? failure.error : MCIERR_DEVICE_NOT_INSTALLED;
        return nullptr;
      }
      source = opened.take_source();
      // An in-memory disc has no file; the element then names the drive.
      key = source->lock_path().empty() ? "element:" + element : source->lock_path();
      if (Entry* entry = find_key(key)) {
        drive = entry->drive.lock();
        if (drive) {
          entry->elements.push_back(element);
          source.reset();
        }
      }
    }

    DriveLock drive_lock;
    const std::string& lock_path = drive ? drive->lock_path() : source->lock_path();
    error = DriveLock::acquire(lock_path, shareable ? Sharing::shareable : Sharing::exclusive,
                               drive_lock);
    if (error != 0) return nullptr;

    if (!drive) {
      std::unique_ptr<audio::AudioSink> sink = backends_.open_sink();
      if (!sink) {
        error = MCIERR_CANNOT_LOAD_DRIVER;
        return nullptr;
      }
      const bool slow = source->may_answer_slowly();
      drive = std::shared_ptr<Drive>(
          new Drive(std::move(source), std::move(sink), backends_.probe_interval,
                    backends_.disc_wait, find_again(element)),
          [slow](Drive* ended) {
            retire_drive(std::unique_ptr<Drive>(ended), slow ? end_wait_slow_ms : end_wait_ms);
          });
      drive->wait_for_first_probe(slow ? first_probe_wait_slow_ms : first_probe_wait_ms);
      drives_.push_back(Entry{key, {element}, drive});
    }
    return std::make_unique<CdSession>(std::move(drive), std::move(drive_lock));
  }

 private:
  Drive::FindAgain find_again(const std::string& element) const {
    if (!backends_.find_again) return {};
    return [find = backends_.find_again, element] { return find(element); };
  }

  struct Entry {
    std::string key;
    std::vector<std::string> elements;
    std::weak_ptr<Drive> drive;
  };

  Entry* find_element(const std::string& element) {
    for (Entry& entry : drives_)
      if (std::find(entry.elements.begin(), entry.elements.end(), element) != entry.elements.end())
        return &entry;
    return nullptr;
  }

  Entry* find_key(const std::string& key) {
    for (Entry& entry : drives_)
      if (entry.key == key) return &entry;
    return nullptr;
  }

  Backends backends_;
  std::mutex mutex_;
  std::vector<Entry> drives_;
};

}  // namespace

std::unique_ptr<Driver> make_driver(Backends backends) {
  if (!backends.open_source) {
    Backends defaults = default_backends();
    backends.open_source = std::move(defaults.open_source);
    if (!backends.find_again) backends.find_again = std::move(defaults.find_again);
  }
  if (!backends.clock) backends.clock = audio::steady_clock();
  if (!backends.open_sink)
    backends.open_sink = [clock = backends.clock] { return open_configured_sink(clock); };
  if (backends.probe_interval <= std::chrono::milliseconds{0})
    backends.probe_interval = default_probe_interval_ms;
  if (backends.disc_wait < std::chrono::milliseconds{0}) backends.disc_wait = default_disc_wait_ms;
  return std::make_unique<CdAudioDriver>(std::move(backends));
}

}  // namespace platform::mci::cdaudio
