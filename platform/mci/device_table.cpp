/*
 * Keeps the open devices in a map ordered by ID and finds them by number or by lower-cased name.
 * One mutex guards the map, the ID counter and the closed flag, and results leave as shared
 * pointers, so a device outlives its removal while a caller still holds it.
 */
#include "platform/mci/device_table.h"

#include "platform/mci/text.h"

namespace platform::mci {

std::shared_ptr<Device> DeviceTable::find(std::string_view name) const {
  const std::string wanted = to_lower(name);
  std::lock_guard lock(mutex_);
  for (const auto& [id, device] : devices_) {
    if (to_lower(device->name) == wanted) return device;
  }
  return nullptr;
}

std::shared_ptr<Device> DeviceTable::find(MCIDEVICEID id) const {
  std::lock_guard lock(mutex_);
  const auto found = devices_.find(id);
  return found == devices_.end() ? nullptr : found->second;
}

// The answer may be stale once the lock is released, so add() repeats the test itself.
bool DeviceTable::name_taken(std::string_view name) const { return find(name) != nullptr; }

bool DeviceTable::add(const std::shared_ptr<Device>& device) {
  const std::string wanted = to_lower(device->name);
  std::lock_guard lock(mutex_);
  for (const auto& [id, other] : devices_) {
    if (to_lower(other->name) == wanted) return false;
  }
  // Numbered only after the name check: with device 1 open, a refused duplicate uses no number and
  // the next success gets 2.
  device->id = next_id_++;
  devices_.emplace(device->id, device);
  return true;
}

std::shared_ptr<Device> DeviceTable::remove(MCIDEVICEID id) {
  std::lock_guard lock(mutex_);
  const auto found = devices_.find(id);
  if (found == devices_.end()) return nullptr;
  std::shared_ptr<Device> device = std::move(found->second);
  devices_.erase(found);
  // Tells callers that got this pointer from an earlier find() that the device has left the table.
  device->closed = true;
  return device;
}

std::vector<std::shared_ptr<Device>> DeviceTable::remove_all() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Device>> all;
  for (auto& [id, device] : devices_) {
    device->closed = true;
    all.push_back(std::move(device));
  }
  // The ID counter is not reset, so old IDs stay unknown.
  devices_.clear();
  return all;
}

std::vector<std::shared_ptr<Device>> DeviceTable::snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Device>> all;
  for (const auto& [id, device] : devices_) all.push_back(device);
  return all;
}

}  // namespace platform::mci
