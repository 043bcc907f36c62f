#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mci/driver/driver.h"

namespace platform::mci {

// Closes sessions on a thread of its own. A completion listener may run on a driver's thread,
// where destroying that driver's session could wait on the very thread it runs on.
class SessionReaper {
 public:
  ~SessionReaper();
  void dispose(std::unique_ptr<Session> session);
  // Returns once every session handed over so far is closed.
  void flush();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  bool busy_ = false;
  std::vector<std::unique_ptr<Session>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform::mci
