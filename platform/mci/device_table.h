#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mci/driver/driver.h"
#include "platform/mci/mci.h"

namespace platform::mci {

// One open device. The session is used under `session_mutex`; every other field under the
// table's mutex.
struct Device {
  MCIDEVICEID id = 0;
  std::string name;  // the alias, else the device word of the open
  std::string type;  // lower case
  HTASK creator = 0;
  std::mutex session_mutex;
  std::unique_ptr<Session> session;

  bool closed = false;
  YIELDPROC yield_proc = nullptr;
  DWORD yield_data = 0;
  std::optional<int> break_key;
  std::shared_ptr<Completion> pending_notify;
};

// The devices this process has open. IDs count from 1 and are never reused while the process
// runs; names are unique and compared without case. Thread-safe; never calls a driver.
class DeviceTable {
 public:
  std::shared_ptr<Device> find(std::string_view name) const;
  std::shared_ptr<Device> find(MCIDEVICEID id) const;
  bool name_taken(std::string_view name) const;
  // Gives the device its ID and adds it; false (and no ID) when its name is taken by now.
  bool add(const std::shared_ptr<Device>& device);
  // Takes the device out of the table and marks it closed; null when it is not there.
  std::shared_ptr<Device> remove(MCIDEVICEID id);
  std::vector<std::shared_ptr<Device>> remove_all();
  std::vector<std::shared_ptr<Device>> snapshot() const;

  // Runs `f` on the device's table-guarded fields under the table's mutex.
  template <typename F>
  auto with_lock(F&& f) const {
    std::lock_guard lock(mutex_);
    return f();
  }

 private:
  mutable std::mutex mutex_;
  std::map<MCIDEVICEID, std::shared_ptr<Device>> devices_;
  MCIDEVICEID next_id_ = 1;
};

}  // namespace platform::mci
