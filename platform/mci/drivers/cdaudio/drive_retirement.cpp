#include "platform/mci/drivers/cdaudio/drive_retirement.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::mci::cdaudio {

namespace {

struct Ended {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
};

}  // namespace

void retire_drive(std::unique_ptr<Drive> drive, std::chrono::milliseconds wait) {
  if (!drive) return;
  // The worker itself ends only once this returns.
  if (drive->on_worker_thread()) wait = std::chrono::milliseconds{0};
  drive->shut_down();
  auto ended = std::make_shared<Ended>();
  // Detached: a drive that never answers again must not keep the process from ending.
  std::thread([drive = std::move(drive), ended]() mutable {
    drive.reset();
    std::lock_guard lock(ended->mutex);
    ended->ended = true;
    ended->changed.notify_all();
  }).detach();
  std::unique_lock lock(ended->mutex);
  ended->changed.wait_for(lock, wait, [&] { return ended->ended; });
}

}  // namespace platform::mci::cdaudio
