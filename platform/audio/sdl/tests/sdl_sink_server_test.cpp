// The SDL sink on real sound servers of the test's own, recorded through the null sink's monitor:
// what the recording holds is what a listener would have heard.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/sdl/sdl_device.h"
#include "platform/audio/sdl/sdl_sink.h"
#include "platform/audio/testing/counter_source.h"
#include "platform/audio/testing/disk_output.h"
#include "platform/audio/testing/server_output.h"
#include "testing/sound_server/sound_server.h"
#include "testing/support/case_name.h"
#include "testing/support/eventually.h"

namespace platform::audio {
namespace {

using std::chrono::milliseconds;
using testing::CounterSource;
using testing::PcmRun;
using testing::ServerCase;
using testing::time_of;
using Runs = std::vector<PcmRun>;

constexpr milliseconds generous_timeout{20'000};
// The caller of a control operation is never kept waiting for the server; far below this.
constexpr milliseconds control_bound{250};
constexpr int64_t first_track = 150 * 588;
constexpr int64_t second_frames = sample_rate_hz;

class SdlSinkOnServer : public ::testing::TestWithParam<ServerCase> {
 protected:
  static void TearDownTestSuite() {
    sdl::wait_closed(generous_timeout);
    servers_.clear();
  }

  void SetUp() override {
    const ServerCase& c = GetParam();
    if (const std::string missing = testing::missing_server(c.server); !missing.empty())
      GTEST_SKIP() << missing;
    if (const std::string slow = testing::too_slow_for(c); !slow.empty()) GTEST_SKIP() << slow;
    // A device of an earlier test still closing would keep SDL on its driver.
    ASSERT_TRUE(sdl::wait_closed(generous_timeout));
    server_ = servers_.get(c.server);
    ASSERT_NE(server_, nullptr);
    environment_.emplace(server_->client_environment());
    environment_->set("SDL_AUDIODRIVER", c.sdl_driver);
    std::string error;
    if (c.low_latency_client) {
      companion_ = server_->add_low_latency_client(error);
      ASSERT_TRUE(companion_.has_value()) << error << server_->log_tail();
    }
    recorder_ = server_->record(error);
    ASSERT_NE(recorder_, nullptr) << error << server_->log_tail();
    sink_ = make_sdl_sink();
  }

  void TearDown() override {
    sink_.reset();
    sdl::wait_closed(generous_timeout);
    recorder_.reset();
    companion_.reset();
    environment_.reset();
  }

  // The first start of a sink opens its device, connecting to the server, without keeping the
  // caller for it either.
  void start(int64_t from, int64_t to) {
    std::string error;
    bool started = false;
    const milliseconds took = time_of(
        [&] { started = sink_->start(from, to, std::make_shared<CounterSource>(), error); });
    ASSERT_TRUE(started) << error;
    EXPECT_LT(took, control_bound) << "start(" << from << ", " << to << ")";
  }

  int64_t stop() {
    const milliseconds took = time_of([&] { sink_->stop(); });
    EXPECT_LT(took, control_bound) << "stop()";
    return sink_->position();
  }

  // Waits until the position has passed `frame`, polling.
  bool played_past(int64_t frame) {
    return support::eventually([&] { return sink_->position() > frame; }, generous_timeout,
                               milliseconds{2});
  }

  Runs recorded_up_to(int64_t end) {
    return testing::recorded_up_to(*recorder_, end, generous_timeout);
  }

  static inline testing::SharedServers servers_;
  sound_server::SoundServer* server_ = nullptr;
  std::optional<sound_server::ClientEnvironment> environment_;
  std::optional<sound_server::ChildProcess> companion_;
  std::unique_ptr<sound_server::Recorder> recorder_;
  std::unique_ptr<SdlSink> sink_;
};

TEST_P(SdlSinkOnServer, PlaysExactlyTheRangeAndFinishesAtItsEnd) {
  const int64_t from = first_track + 1'234, to = from + second_frames;
  start(from, to);
  ASSERT_TRUE(sink_->wait_finished(generous_timeout));
  EXPECT_TRUE(sink_->finished());
  EXPECT_EQ(sink_->position(), to);
  EXPECT_EQ(stop(), to);
  EXPECT_EQ(recorded_up_to(to), (Runs{{false, from, to - from}}));
}

TEST_P(SdlSinkOnServer, PausedPositionIsTheFirstFrameNotHeardSoResumingLosesAndRepeatsNothing) {
  const int64_t from = first_track, to = from + 2 * second_frames;
  start(from, to);
  for (int pause = 1; pause <= 2; ++pause) {
    ASSERT_TRUE(played_past(from + pause * second_frames * 2 / 3));
    const int64_t paused_at = stop();
    EXPECT_FALSE(sink_->finished());
    // All that was heard ends just before the position kept, and nothing more comes.
    const Runs runs = recorded_up_to(paused_at);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().first + runs.back().count, paused_at) << "pause " << pause;
    EXPECT_EQ(sink_->position(), paused_at);
    start(paused_at, to);
  }
  ASSERT_TRUE(sink_->wait_finished(generous_timeout));
  EXPECT_EQ(recorded_up_to(to), (Runs{{false, from, to - from}}));
}

TEST_P(SdlSinkOnServer, PlayWhilePlayingAndSeekGoOnFromTheNewPlaceWithNothingStale) {
  const int64_t first = first_track, second = first_track + 60 * second_frames,
                third = first_track + 120 * second_frames, third_to = third + second_frames / 2;
  start(first, first + 600 * second_frames);
  ASSERT_TRUE(played_past(first + second_frames / 4));
  start(second, second + 600 * second_frames);
  ASSERT_TRUE(played_past(second + second_frames / 4));
  // A seek: stop, then play from elsewhere.
  const int64_t stopped_at = stop();
  start(third, third_to);
  ASSERT_TRUE(sink_->wait_finished(generous_timeout));

  const Runs runs = recorded_up_to(third_to);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].first, first);
  EXPECT_GT(runs[0].count, second_frames / 4);
  EXPECT_EQ(runs[1].first, second);
  EXPECT_EQ(runs[1].first + runs[1].count, stopped_at);
  EXPECT_EQ(runs[2], (PcmRun{false, third, third_to - third}));
}

TEST_P(SdlSinkOnServer, RangeStartedWhereTheLastEndedJoinsIt) {
  const int64_t from = first_track + 5'000, middle = from + second_frames / 2,
                to = middle + second_frames / 2;
  start(from, middle);
  ASSERT_TRUE(sink_->wait_finished(generous_timeout));
  start(middle, to);
  ASSERT_TRUE(sink_->wait_finished(generous_timeout));
  EXPECT_EQ(recorded_up_to(to), (Runs{{false, from, to - from}}));
}

// A device idle for a while is closed, and the next range opens one and is heard exactly.
TEST_P(SdlSinkOnServer, IdleDeviceIsClosedAndTheNextRangeOpensOneAgain) {
  SdlSinkOptions options;
  options.idle_close = milliseconds{300};
  sink_ = make_sdl_sink(options);
  const int64_t first = first_track + 2'000, first_to = first + second_frames / 4;
  start(first, first_to);
  ASSERT_TRUE(sink_->wait_finished(generous_timeout));
  stop();
  // Closed: no buffer is handed over any more, from one look to the next.
  std::optional<uint64_t> callbacks;
  ASSERT_TRUE(support::eventually(
      [&] {
        const uint64_t now = sink_->statistics().callbacks;
        return std::exchange(callbacks, now) == now;
      },
      generous_timeout, milliseconds{200}))
      << "the idle device kept playing";

  const int64_t second = first_to + 10'000, second_to = second + second_frames / 4;
  std::string error;
  ASSERT_TRUE(sink_->start(second, second_to, std::make_shared<CounterSource>(), error)) << error;
  ASSERT_TRUE(sink_->wait_finished(generous_timeout));
  EXPECT_FALSE(sink_->failed());
  EXPECT_EQ(recorded_up_to(second_to),
            (Runs{{false, first, first_to - first}, {false, second, second_to - second}}));
}

TEST_P(SdlSinkOnServer, MutedChannelIsSilentWhileTheOtherCarriesEveryFrame) {
  sink_->set_channel_enabled(Channel::left, false);
  // The right channel steps to the next high half on the way and is never zero.
  const int64_t from = 3 * 65'536 - 5'000, to = from + 10'000;
  start(from, to);
  ASSERT_TRUE(sink_->wait_finished(generous_timeout));
  std::vector<disc::StereoFrame> frames;
  testing::recorded_runs(
      *recorder_,
      [&](const Runs&) {
        frames = testing::read_frames(recorder_->path());
        std::erase(frames, disc::StereoFrame{});
        return static_cast<int64_t>(frames.size()) >= to - from;
      },
      generous_timeout);
  ASSERT_EQ(static_cast<int64_t>(frames.size()), to - from);
  for (int64_t i = 0; i < to - from; ++i) {
    const disc::StereoFrame expected = disc::encode_counter(static_cast<uint32_t>(from + i));
    const disc::StereoFrame& got = frames[static_cast<std::size_t>(i)];
    ASSERT_EQ(got.left, 0) << "frame " << i;
    ASSERT_EQ(got.right, expected.right) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, SdlSinkOnServer, ::testing::ValuesIn(testing::server_cases(true)),
                         support::case_name);

// The server going away under a play, and coming back. Each test has a server of its own, since
// it ends it.
// With SDL_AUDIODRIVER unset, the desktop's own server is reached through its own backend:
// PipeWire natively rather than through its PulseAudio service.
struct BackendCase {
  std::string name;
  sound_server::ServerKind server;
  std::string expected_driver;
  friend void PrintTo(const BackendCase& c, std::ostream* out) { *out << c.name; }
};

class DesktopBackend : public ::testing::TestWithParam<BackendCase> {};

TEST_P(DesktopBackend, IsTheOneThatPlays) {
  const BackendCase& c = GetParam();
  if (const std::string missing = testing::missing_server(c.server); !missing.empty())
    GTEST_SKIP() << missing;
  ASSERT_TRUE(sdl::wait_closed(generous_timeout));
  std::string error;
  auto server = sound_server::SoundServer::start(c.server, error);
  ASSERT_NE(server, nullptr) << error;
  sound_server::ClientEnvironment environment(server->client_environment());
  environment.unset("SDL_AUDIODRIVER");
  std::atomic<int> callbacks{0};
  auto fill = [](void* user, Uint8* stream, int bytes) {
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
  };
  {
    auto device = sdl::SdlDevice::open(1024, fill, &callbacks, error);
    ASSERT_NE(device, nullptr) << error;
    device->resume();
    EXPECT_TRUE(support::eventually([&] { return callbacks.load() >= 10; }, generous_timeout,
                                    milliseconds{5}));
    EXPECT_EQ(device->driver(), c.expected_driver);
  }
  EXPECT_TRUE(sdl::wait_closed(generous_timeout));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, DesktopBackend,
    ::testing::Values(BackendCase{"pulseaudio", sound_server::ServerKind::pulseaudio, "pulseaudio"},
                      BackendCase{"pipewire", sound_server::ServerKind::pipewire, "pipewire"}),
    support::case_name);

class SdlSinkServerLoss : public ::testing::TestWithParam<ServerCase> {
 protected:
  void SetUp() override {
    const ServerCase& c = GetParam();
    if (const std::string missing = testing::missing_server(c.server); !missing.empty())
      GTEST_SKIP() << missing;
    ASSERT_TRUE(sdl::wait_closed(generous_timeout));
    std::string error;
    server_ = sound_server::SoundServer::start(c.server, error);
    ASSERT_NE(server_, nullptr) << error;
    environment_.emplace(server_->client_environment());
    environment_->set("SDL_AUDIODRIVER", c.sdl_driver);
  }
  void TearDown() override {
    sdl::wait_closed(generous_timeout);
    environment_.reset();
  }

  // Starts a long play and lets it be heard for a while: the recorder has some of it.
  void play_for_a_while(SdlSink& sink, sound_server::Recorder& recorder) {
    std::string error;
    ASSERT_TRUE(sink.start(from_, to_, std::make_shared<CounterSource>(), error)) << error;
    ASSERT_TRUE(support::eventually([&] { return sink.position() > from_ + second_frames / 2; },
                                    generous_timeout, milliseconds{2}));
    ASSERT_FALSE(
        testing::recorded_up_to(recorder, from_ + second_frames / 4, generous_timeout).empty());
  }

  // Waits until the position has stood still for a while: the play is held.
  static int64_t held_position(SdlSink& sink) {
    std::optional<int64_t> last;
    EXPECT_TRUE(
        support::eventually([&] { return std::exchange(last, sink.position()) == sink.position(); },
                            generous_timeout, milliseconds{300}));
    return sink.position();
  }

  // The end of what was heard: where the recording of the play's first piece ends (the file of
  // a recorder whose server died may end in a broken frame).
  int64_t heard_end(const sound_server::Recorder& recorder) const {
    const Runs runs = testing::sounding_runs(testing::read_frames(recorder.path()));
    return runs.empty() || runs.front().first != from_ ? 0
                                                       : runs.front().first + runs.front().count;
  }

  // How far the position may lie from the last frame the server's recorder got.
  static constexpr int64_t heard_tolerance = second_frames / 20;
  static constexpr int recorder_latency_ms = 10;
  const int64_t from_ = first_track, to_ = first_track + 8 * second_frames;
  std::unique_ptr<sound_server::SoundServer> server_;
  std::optional<sound_server::ClientEnvironment> environment_;
};

TEST_P(SdlSinkServerLoss, KilledServerHoldsThePlayWhichGoesOnFromTheFrameHeardLastOnceItIsBack) {
  auto sink = make_sdl_sink();
  std::string error;
  // At low latency, the recorder has nearly all that was heard when its server dies.
  auto recorder = server_->record(error, recorder_latency_ms);
  ASSERT_NE(recorder, nullptr) << error;
  play_for_a_while(*sink, *recorder);

  server_->crash();
  const int64_t held = held_position(*sink);
  EXPECT_FALSE(sink->failed());
  EXPECT_FALSE(sink->finished());
  // The position stands where the sound stopped, not where the output was handed.
  EXPECT_NEAR(static_cast<double>(held), static_cast<double>(heard_end(*recorder)),
              heard_tolerance);
  recorder.reset();

  ASSERT_TRUE(server_->restart(error)) << error;
  recorder = server_->record(error, recorder_latency_ms);
  ASSERT_NE(recorder, nullptr) << error;
  // Whether the recorder was there before the play went on: then it has the first frame again.
  ASSERT_TRUE(support::eventually([&] { return std::filesystem::file_size(recorder->path()) > 0; },
                                  generous_timeout, milliseconds{5}));
  const bool recorded_from_the_start = sink->position() == held;

  ASSERT_TRUE(sink->wait_finished(generous_timeout));
  EXPECT_FALSE(sink->failed());
  const Runs runs = testing::recorded_up_to(*recorder, to_, generous_timeout);
  ASSERT_EQ(runs.size(), 1u) << "the play went on in one piece";
  EXPECT_EQ(runs[0].first + runs[0].count, to_);
  // Else the recorder may have missed the first frames: still, none before the one held.
  if (recorded_from_the_start) {
    EXPECT_EQ(runs[0].first, held);
  } else {
    EXPECT_GE(runs[0].first, held);
  }
}

// A device unplugged while its server stays is the server's to replace: it moves the stream to
// the output left, or to its dummy output when there is none, and the play goes on there, as
// every other client's does.
TEST_P(SdlSinkServerLoss, UnpluggedOutputLeavesThePlayToGoOnWhereTheServerMovesIt) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "SDL's hot-plug thread hands the outputs it finds to SDL's shutdown through "
                  "its own atomics, which ThreadSanitizer cannot see in an uninstrumented library";
#endif
  auto sink = make_sdl_sink();
  std::string error;
  auto recorder = server_->record(error);
  ASSERT_NE(recorder, nullptr) << error;
  play_for_a_while(*sink, *recorder);

  ASSERT_TRUE(server_->unplug_sink(error)) << error;
  const int64_t unplugged_at = sink->position();
  EXPECT_TRUE(support::eventually([&] { return sink->position() > unplugged_at + second_frames; },
                                  generous_timeout, milliseconds{10}));
  ASSERT_TRUE(sink->wait_finished(generous_timeout));
  EXPECT_FALSE(sink->failed());
  EXPECT_EQ(sink->position(), to_);
}

TEST_P(SdlSinkServerLoss, ServerThatStaysAwayFailsThePlayOnceAtTheFrameHeardLast) {
  SdlSinkOptions options;
  options.reconnect_for = milliseconds{1'500};
  auto sink = make_sdl_sink(options);
  std::string error;
  auto recorder = server_->record(error);
  ASSERT_NE(recorder, nullptr) << error;
  play_for_a_while(*sink, *recorder);

  server_->crash();
  const int64_t held = held_position(*sink);
  ASSERT_TRUE(
      support::eventually([&] { return sink->failed(); }, generous_timeout, milliseconds{10}));
  EXPECT_FALSE(sink->finished());
  EXPECT_EQ(sink->position(), held);
  EXPECT_NE(sink->failure_reason().find("did not come back"), std::string::npos)
      << sink->failure_reason();
  EXPECT_LT(time_of([&] { sink->stop(); }), control_bound);
  EXPECT_EQ(sink->position(), held);

  // No server at all: a play is refused at once, with the reason.
  EXPECT_FALSE(sink->start(held, to_, std::make_shared<CounterSource>(), error));
  EXPECT_NE(error.find(GetParam().sdl_driver), std::string::npos) << error;
  EXPECT_EQ(sink->position(), held);

  // Once the server is back, the next play is heard.
  ASSERT_TRUE(server_->restart(error)) << error;
  recorder = server_->record(error);
  ASSERT_NE(recorder, nullptr) << error;
  const int64_t again = first_track + 30 * second_frames, again_to = again + second_frames / 2;
  ASSERT_TRUE(sink->start(again, again_to, std::make_shared<CounterSource>(), error)) << error;
  ASSERT_TRUE(sink->wait_finished(generous_timeout));
  EXPECT_FALSE(sink->failed());
  EXPECT_EQ(testing::recorded_up_to(*recorder, again_to, generous_timeout),
            (Runs{{false, again, again_to - again}}));
}

INSTANTIATE_TEST_SUITE_P(Servers, SdlSinkServerLoss,
                         ::testing::ValuesIn(testing::server_cases(false)), support::case_name);

}  // namespace
}  // namespace platform::audio
