/*
 * Destroys sessions on a background thread, started by the first dispose, so that a completion
 * callback can give up its session without running the destructor itself.
 */
#include "platform/mci/session_reaper.h"

namespace platform::mci {

SessionReaper::~SessionReaper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SessionReaper::dispose(std::unique_ptr<Session> session) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(session));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_all();
}

void SessionReaper::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void SessionReaper::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    std::vector<std::unique_ptr<Session>> batch = std::move(queue_);
    queue_.clear();
    busy_ = true;
    lock.unlock();
    // Runs without the mutex, so dispose is not held up by a slow destructor; busy_ keeps flush
    // waiting meanwhile.
    batch.clear();
    lock.lock();
    busy_ = false;
    idle_.notify_all();
    if (stopping_ && queue_.empty()) return;
  }
}

}  // namespace platform::mci
