/*
 * Writes a request as one line, so that a test can compare a whole parse result at once: the kind,
 * the device, then whatever options are set, in a fixed order.
 */
#include "platform/mci/tests/describe.h"

namespace platform::mci::testing {

std::string describe(const Request& r) {
  std::string out;
  switch (r.kind) {
    // These kinds carry a driver command, whose own description leads the line.
    case RequestKind::driver:
    case RequestKind::open:
    case RequestKind::close:
      out = describe(r.command);
      break;
    case RequestKind::break_key:
      out = "break";
      break;
    case RequestKind::sysinfo:
      out = "sysinfo";
      break;
  }
  out += " dev=" + r.device;
  if (r.wait) out += " wait";
  if (r.notify) out += " notify";
  if (r.test) out += " test";
  if (r.alias) out += " alias=" + *r.alias;
  if (r.type) out += " type=" + *r.type;
  if (r.shareable) out += " shareable";
  if (r.break_key) out += " key=" + std::to_string(*r.break_key);
  if (r.break_off) out += " off";
  if (r.kind == RequestKind::sysinfo) out += " query=" + std::string{name_of(r.sysinfo_query)};
  if (r.sysinfo_open) out += " open";
  // Zero stands for no number given, so it is left out.
  if (r.sysinfo_number != 0) out += " number=" + std::to_string(r.sysinfo_number);
  return out;
}

}  // namespace platform::mci::testing
