#pragma once

#include <memory>
#include <string>

#include "platform/mci/driver/driver.h"

// Hooks for tests that run the real runtime on a driver of their own. The runtime defines them;
// only tests and tools for tests declare them, through this header.
namespace platform::mci {

// Replaces the driver of a device type ("cdaudio"), for example with one on an in-memory disc
// and a test clock. Devices of that type that are open are closed first. A null driver brings
// back the built-in one, made again on first use.
void install_driver(std::string type, std::unique_ptr<Driver> driver);

// Closes every device, the ones opened implicitly for a single command included, at once on the
// calling thread. Yield procedures and break keys go with their devices.
void close_all_devices();

}  // namespace platform::mci
