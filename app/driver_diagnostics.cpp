#include "app/driver_diagnostics.h"

#include <cstdio>
#include <utility>

#include "platform/mci/driver/diagnostics.h"

namespace app {
namespace {

// The source whose reasons the window tells: the driver of the window's device.
constexpr std::string_view window_device_source = "cdaudio";

}  // namespace

DriverDiagnostics::DriverDiagnostics(std::shared_ptr<ui::FailureReasons> reasons)
    : replaced_(platform::mci::set_diagnostics_sink(
          [reasons = std::move(reasons)](std::string_view source, std::string_view reason) {
            // The line the platform writes when no sink is installed.
            std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(source.size()), source.data(),
                         static_cast<int>(reason.size()), reason.data());
            if (reasons && source == window_device_source) reasons->reported(reason);
          })) {}

DriverDiagnostics::~DriverDiagnostics() {
  platform::mci::set_diagnostics_sink(std::move(replaced_));
}

}  // namespace app
