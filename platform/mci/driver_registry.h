#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mci/driver/driver.h"

namespace platform::mci {

// The drivers by device type (lower case). The built-in types get their driver on first use;
// tests put in their own. Thread-safe.
class DriverRegistry {
 public:
  bool knows(const std::string& type) const;
  // The driver of `type`, made now if it is a built-in one not yet made; null with `error` set
  // when there is none.
  std::shared_ptr<Driver> get(const std::string& type, MCIERROR& error);
  void install(const std::string& type, std::unique_ptr<Driver> driver);
  std::vector<std::string> types() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Driver>> drivers_;
};

}  // namespace platform::mci
