// A real drive may take seconds to answer (spinning up, reading a scratched disc). Opening and
// closing it must not wait for that: the caller is often a window's event loop.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/tests/driver_fixture.h"

namespace platform::mci::cdaudio::testing {
namespace {

constexpr milliseconds slow_answer_ms{1500};
// Far below a slow answer, far above a prompt one.
constexpr milliseconds prompt_ms{500};

struct SlowDriveState {
  std::atomic<bool> slow{false};
  std::atomic<int> calls_in_flight{0};
  std::atomic<bool> destroyed{false};
};

// A drive whose probes and table-of-contents reads take seconds while `slow` is set.
class SlowDriveSource final : public disc::DiscSource {
 public:
  SlowDriveSource(std::unique_ptr<disc::DiscSource> inner, std::shared_ptr<SlowDriveState> state)
      : inner_(std::move(inner)), state_(std::move(state)) {}
  ~SlowDriveSource() override { state_->destroyed = true; }

  disc::DriveStatus probe() override { return answer_slowly(), inner_->probe(); }
  std::optional<disc::TableOfContents> read_toc() override {
    return answer_slowly(), inner_->read_toc();
  }
  int read_audio(int32_t start, int count, std::byte* out) override {
    return inner_->read_audio(start, count, out);
  }
  std::string product() override { return inner_->product(); }
  bool set_tray(bool open) override { return inner_->set_tray(open); }
  bool can_eject() const override { return true; }
  bool may_answer_slowly() const override { return true; }
  std::string lock_path() const override { return inner_->lock_path(); }

 private:
  void answer_slowly() {
    if (!state_->slow) return;
    ++state_->calls_in_flight;
    std::this_thread::sleep_for(slow_answer_ms);
    --state_->calls_in_flight;
  }

  std::unique_ptr<disc::DiscSource> inner_;
  std::shared_ptr<SlowDriveState> state_;
};

class SlowDriveTest : public DriverTest {
 protected:
  std::unique_ptr<disc::DiscSource> wrap_source(std::unique_ptr<disc::DiscSource> source) override {
    return std::make_unique<SlowDriveSource>(std::move(source), state_);
  }

  template <typename Action>
  static milliseconds time_of(Action action) {
    const auto began = Clock::now();
    action();
    return std::chrono::duration_cast<milliseconds>(Clock::now() - began);
  }

  std::shared_ptr<SlowDriveState> state_ = std::make_shared<SlowDriveState>();
};

TEST_F(SlowDriveTest, OpensAsNotReadyWhileSpinningUpAndTheDiscComesInByItself) {
  state_->slow = true;
  std::unique_ptr<Session> session;
  EXPECT_LT(time_of([&] { session = open(); }), prompt_ms);
  ASSERT_NE(session, nullptr);
  EXPECT_LT(time_of([&] { EXPECT_EQ(mode(*session), "not ready"); }), prompt_ms);
  // A command that needs the disc waits for the slow first look, and answers as the disc is.
  EXPECT_EQ(text(*session, status(StatusItem::number_of_tracks)), "3");

  state_->slow = false;
  EXPECT_TRUE(becomes(*session, "stopped"));
  EXPECT_EQ(text(*session, status(StatusItem::number_of_tracks)), "3");
}

TEST_F(SlowDriveTest, LastCloseDoesNotWaitForACallInFlight) {
  auto session = open();
  ASSERT_TRUE(becomes(*session, "stopped"));
  state_->slow = true;
  support::eventually([&] { return state_->calls_in_flight != 0; }, worker_timeout_ms);
  ASSERT_GT(state_->calls_in_flight, 0);

  EXPECT_LT(time_of([&] { session.reset(); }), prompt_ms);
  EXPECT_FALSE(state_->destroyed);
  // The drive ends once the call returns.
  support::eventually([&] { return state_->destroyed.load(); }, worker_timeout_ms, milliseconds{5});
  EXPECT_TRUE(state_->destroyed);

  // The drive can be opened again at once, and is seen afresh.
  state_->slow = false;
  auto again = open();
  EXPECT_TRUE(becomes(*again, "stopped"));
}

}  // namespace
}  // namespace platform::mci::cdaudio::testing
