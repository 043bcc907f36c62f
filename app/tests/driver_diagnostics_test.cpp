// The drivers' reasons: to standard error exactly as the platform writes them on its own, and the
// cdaudio driver's also to the window's FailureReasons, by the thread that reported them.

#include "app/driver_diagnostics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/mci/driver/diagnostics.h"

namespace app {
namespace {

using ::testing::ElementsAre;

// What reporting writes to standard error.
std::string standard_error_of(const std::function<void()>& report) {
  ::testing::internal::CaptureStderr();
  report();
  return ::testing::internal::GetCapturedStderr();
}

// One reason from each of two sources, so a test can see that both reach standard error while only
// the cdaudio one reaches the window.
void report_some() {
  platform::mci::report_failure("cdaudio", "cannot play: cannot start the sound system");
  platform::mci::report_failure("mci", "MCI_TRACE=/nowhere/trace is not writable");
}

TEST(DriverDiagnosticsTest, StandardErrorReadsAsWithoutIt) {
  // Taken before any DriverDiagnostics exists, as the baseline; the literal text below keeps two
  // empty outputs from passing as equal.
  const std::string without = standard_error_of(report_some);
  ASSERT_EQ(without,
            "cdaudio: cannot play: cannot start the sound system\n"
            "mci: MCI_TRACE=/nowhere/trace is not writable\n");
  const auto reasons = std::make_shared<ui::FailureReasons>();
  const DriverDiagnostics diagnostics(reasons);
  EXPECT_EQ(standard_error_of(report_some), without);
  // Joined inside the capture, so the thread's lines are written before the capture ends.
  EXPECT_EQ(standard_error_of([] { std::thread(report_some).join(); }), without);
}

TEST(DriverDiagnosticsTest, TheCdaudioDriversReasonsReachTheWindowByTheirThread) {
  const auto reasons = std::make_shared<ui::FailureReasons>();
  int announced = 0;
  reasons->on_background([&] { ++announced; });
  const DriverDiagnostics diagnostics(reasons);
  std::string commands_reasons;
  standard_error_of([&] {
    // Still open while the second thread reports: that thread's reason must go to the background,
    // not into this command.
    ui::FailureReasons::Command command(reasons.get());
    report_some();
    commands_reasons = command.take();
    std::thread(report_some).join();
  });
  EXPECT_EQ(commands_reasons, "cannot play: cannot start the sound system");
  // Of four reports two are from mci and one went to the command, which leaves one to announce.
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(reasons->take_background(), "cannot play: cannot start the sound system");
}

TEST(DriverDiagnosticsTest, PutsBackTheSinkItReplaced) {
  std::vector<std::string> heard;
  const platform::mci::DiagnosticsSink before =
      platform::mci::set_diagnostics_sink([&](std::string_view source, std::string_view reason) {
        heard.push_back(std::string(source) + " | " + std::string(reason));
      });
  {
    // The inner scope ends its life before the checks below, which need its destructor to have
    // run.
    const DriverDiagnostics diagnostics(std::make_shared<ui::FailureReasons>());
    standard_error_of(report_some);
    EXPECT_TRUE(heard.empty());
  }
  // Nothing on standard error means the test's own sink is back, not the default one.
  EXPECT_EQ(standard_error_of(report_some), "");
  EXPECT_THAT(heard, ElementsAre("cdaudio | cannot play: cannot start the sound system",
                                 "mci | MCI_TRACE=/nowhere/trace is not writable"));
  // The test's sink holds a reference to the local `heard`, so it must not outlive this test.
  platform::mci::set_diagnostics_sink(before);
}

}  // namespace
}  // namespace app
