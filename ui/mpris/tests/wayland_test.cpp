// The real program on a Wayland compositor (weston, headless, on a socket of its own in a private
// runtime folder) with Qt's Wayland platform: it opens its window there, plays through the media
// player interface, and Quit closes the device.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>
#include <chrono>
#include <optional>
#include <string>

#include "testing/support/child_process.h"
#include "ui/mpris/tests/session_rig.h"

namespace ui::mpris::testing {
namespace {

using ::testing::HasSubstr;

class WaylandTest : public SessionRig {
 protected:
  void TearDown() override {
    SessionRig::TearDown();
    compositor_.reset();
  }

  void start_compositor() {
    std::string error;
    compositor_ = support::ChildProcess::spawn(
        {"weston", "--backend=headless-backend.so", "--socket=" + socket_.toStdString(),
         "--idle-time=0", "--no-config"},
        {.environment = desktop::child_environment(environment(std::nullopt)),
         .output = support::Output::file,
         .output_file = path("weston.log").toStdString(),
         .errors = support::Errors::with_output,
         .grace_ms = std::chrono::milliseconds{wait_timeout_ms}},
        error);
    ASSERT_TRUE(compositor_) << error;
    ASSERT_TRUE(eventually([&] { return QFileInfo::exists(path(socket_)); }, start_timeout_ms))
        << compositor_said();
  }

  std::string compositor_said() const { return read_file("weston.log").toStdString(); }

  const QString socket_ = QStringLiteral("cdplayer-wayland");
  std::optional<support::ChildProcess> compositor_;
};

TEST_F(WaylandTest, ThePlayerRunsOnAWaylandCompositor) {
  ASSERT_NO_FATAL_FAILURE(start_compositor());
  ASSERT_NO_FATAL_FAILURE(start_bus());
  const QString disc = path("disc.cue");
  ASSERT_TRUE(make_disc(disc, {"0:30", "0:30"}));
  QProcessEnvironment wayland;
  wayland.insert("QT_QPA_PLATFORM", "wayland");
  wayland.insert("WAYLAND_DISPLAY", socket_);
  // The client's side of the protocol on standard error: proof of the window on the compositor.
  wayland.insert("WAYLAND_DEBUG", "client");
  QProcessEnvironment sanitizers = environment(std::nullopt);
  desktop::add_sanitizer_option(sanitizers, "LSAN_OPTIONS",
                                "suppressions=" WAYLAND_LSAN_SUPPRESSIONS
                                ":fast_unwind_on_malloc=0");
  wayland.insert("LSAN_OPTIONS", sanitizers.value("LSAN_OPTIONS"));
  support::ChildProcess& player = start_player(bus_address_, {.device = disc, .extra = wayland});
  ASSERT_TRUE(eventually([&] { return track_number() == 1; }, start_timeout_ms)) << said(player);

  const std::size_t mark = commands().size();
  invoke(player_interface, "Play");
  EXPECT_TRUE(eventually([&] { return status() == "'Playing'"; }));
  EXPECT_TRUE(sent_since(mark, "play <ID>"));
  EXPECT_TRUE(eventually([&] { return position_us() > 0; }));

  ASSERT_NO_FATAL_FAILURE(quit_and_expect_closed(player));
  const std::string said = this->said(player);
  // The window was a toplevel surface of this compositor, titled as the window is.
  EXPECT_THAT(said, HasSubstr("xdg_toplevel@"));
  EXPECT_THAT(said, HasSubstr("set_title(\"CD Player - "));
  EXPECT_TRUE(compositor_->running()) << compositor_said();
}

}  // namespace
}  // namespace ui::mpris::testing
