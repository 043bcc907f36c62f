#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "ui/failure_reasons.h"

namespace app {

// While it lives, the reasons the platform's drivers give for failures go to standard error as they
// always have, one line "SOURCE: REASON" each, and those of the cdaudio driver also to `reasons`,
// where the window hears why a play failed. It takes the place of the diagnostics sink there was
// and puts it back when it goes. Made and ended on one thread, one at a time; its sink is called
// one reason at a time, from whichever thread reports, and reports nothing itself.
class DriverDiagnostics {
 public:
  explicit DriverDiagnostics(std::shared_ptr<ui::FailureReasons> reasons);
  ~DriverDiagnostics();
  DriverDiagnostics(const DriverDiagnostics&) = delete;
  DriverDiagnostics& operator=(const DriverDiagnostics&) = delete;

 private:
  std::function<void(std::string_view source, std::string_view reason)> replaced_;
};

}  // namespace app
