/*
 * Maps a device type to its driver, looking first among the drivers already made or installed and
 * then in a fixed table of makers. A driver made on demand is stored, so later requests share it.
 * Type strings are compared exactly, so callers must pass them in lower case.
 */
#include "platform/mci/driver_registry.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/cdaudio_driver.h"

namespace platform::mci {
namespace {

struct BuiltIn {
  std::string_view type;
  std::unique_ptr<Driver> (*make)();
};

std::unique_ptr<Driver> make_cdaudio() { return cdaudio::make_driver(cdaudio::default_backends()); }

constexpr auto built_in = std::to_array<BuiltIn>({
    {.type = "cdaudio", .make = make_cdaudio},
});

const BuiltIn* find_built_in(const std::string& type) {
  const auto* found = std::ranges::find(built_in, type, &BuiltIn::type);
  return found == built_in.end() ? nullptr : found;
}

}  // namespace

bool DriverRegistry::knows(const std::string& type) const {
  std::lock_guard lock(mutex_);
  return drivers_.contains(type) || find_built_in(type) != nullptr;
}

std::shared_ptr<Driver> DriverRegistry::get(const std::string& type, MCIERROR& error) {
  // Held while the driver is made too, so two threads asking at once cannot make two drivers for
  // one type.
  std::lock_guard lock(mutex_);
  if (const auto found = drivers_.find(type); found != drivers_.end()) return found->second;
  const BuiltIn* maker = find_built_in(type);
  if (maker == nullptr) {
    error = MCIERR_INVALID_DEVICE_NAME;
    return nullptr;
  }
  std::shared_ptr<Driver> driver = maker->make();
  if (!driver) {
    // Nothing is stored on failure, so the next request tries again.
    error = MCIERR_CANNOT_LOAD_DRIVER;
    return nullptr;
  }
  drivers_.emplace(type, driver);
  return driver;
}

void DriverRegistry::install(const std::string& type, std::unique_ptr<Driver> driver) {
  // Declared outside the locked block so that, if this is the last reference, the old driver is
  // destroyed after the mutex is released.
  std::shared_ptr<Driver> old;
  {
    std::lock_guard lock(mutex_);
    auto& slot = drivers_[type];
    old = std::move(slot);
    slot = std::move(driver);
    // Installing null removes the entry; a built-in type is then made afresh by the next get().
    if (!slot) drivers_.erase(type);
  }
}

std::vector<std::string> DriverRegistry::types() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> all;
  for (const auto& [type, driver] : drivers_) all.push_back(type);
  for (const BuiltIn& b : built_in) {
    // Skips built-in types already listed from the map, so no type appears twice.
    if (!drivers_.contains(std::string(b.type))) all.emplace_back(b.type);
  }
  std::ranges::sort(all);
  return all;
}

}  // namespace platform::mci
