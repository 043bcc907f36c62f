#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/mci/driver/driver.h"
#include "platform/mci/mci.h"

namespace platform::mci {

// What the runtime does itself; everything else goes to the device's session.
enum class RequestKind { driver, open, close, break_key, sysinfo };

enum class SysinfoQuery { none, quantity, name, installname };

constexpr std::string_view name_of(SysinfoQuery query) {
  switch (query) {
    case SysinfoQuery::none:
      return "none";
    case SysinfoQuery::quantity:
      return "quantity";
    case SysinfoQuery::name:
      return "name";
    case SysinfoQuery::installname:
      return "installname";
  }
  return "?";
}

// One command, from a command string or from a command message, before it runs.
struct Request {
  RequestKind kind = RequestKind::driver;
  DriverCommand command;

  // The device as the command string names it; empty for a command message, which names the
  // device by `device_id`.
  std::string device;
  std::optional<MCIDEVICEID> device_id;

  bool wait = false;
  bool notify = false;
  bool test = false;

  // open: the device word is the element when a type is given.
  std::optional<std::string> alias;
  std::optional<std::string> type;
  bool shareable = false;

  // break: a key (`on N`) or none (`off`).
  std::optional<int> break_key;
  bool break_off = false;

  // sysinfo
  SysinfoQuery sysinfo_query = SysinfoQuery::none;
  bool sysinfo_open = false;
  int32_t sysinfo_number = 0;
};

}  // namespace platform::mci
