// The player's sound path end to end on real sound servers of the test's own: command strings
// through the MCI runtime, the cdaudio driver on a CUE/BIN image of the counter pattern, the SDL
// output through SDL's PulseAudio or PipeWire backend, and the null sink's monitor recorded.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/sdl/sdl_device.h"
#include "platform/audio/testing/disk_output.h"
#include "platform/audio/testing/server_output.h"
#include "platform/disc/writer/cue_bin_writer.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/mci.h"
#include "testing/sound_server/sound_server.h"
#include "testing/support/case_name.h"
#include "testing/support/child_process.h"
#include "testing/support/eventually.h"
#include "testing/support/temp_folder.h"

namespace platform::mci::cdaudio {
namespace {

using audio::testing::PcmRun;
using audio::testing::ServerCase;
using audio::testing::time_of;
using std::chrono::milliseconds;
using Runs = std::vector<PcmRun>;

// Bounds waits that normally end much sooner; running into it means a failure, not a slow pass.
constexpr milliseconds generous_timeout{20'000};
// The caller of a command is never kept waiting for the server; far below this.
constexpr milliseconds command_bound{250};

// The counter value expected at the start of a sector: address 300 gives 176400.
int64_t sample(int32_t address) { return int64_t{address} * disc::samples_per_sector; }

// Reads fixed columns, so each field needs two digits: "00:05:10" is 5 * 75 + 10 = 385. Text of
// another shape can throw from substr or stoi.
int32_t address_of(const std::string& msf) {
  return (std::stoi(msf.substr(0, 2)) * 60 + std::stoi(msf.substr(3, 2))) * 75 +
         std::stoi(msf.substr(6, 2));
}

// The disc image and the servers are shared by the suite, while each test gets its own
// environment, recorder and open device under the alias cd.
class ServerSound : public ::testing::TestWithParam<ServerCase> {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<support::TempFolder>("cdaudio-server-sound");
    ASSERT_TRUE(folder_->ok());
    disc::ImageDescription description;
    // One track of a minute from 00:02:00.
    description.tracks = {{75 * 60, disc::TrackKind::audio}};
    // The pattern numbers the samples, so a recording shows which part of the disc was heard and
    // whether anything was lost or repeated.
    description.pattern = disc::Pattern::counter;
    std::string error;
    ASSERT_TRUE(disc::write_cue_bin(folder_->file("disc.cue"), description, error)) << error;
  }
  // Sound devices may still be closing in the background, so they are waited for before their
  // servers and the image go away.
  static void TearDownTestSuite() {
    audio::sdl::wait_closed(generous_timeout);
    servers_.clear();
    folder_.reset();
  }

  // The order matters: the previous test's device must be closed before the environment changes,
  // and the variables must be in place before the open, which reads the configured output.
  // Recording starts before any play so that the first sample is caught.
  void SetUp() override {
    const ServerCase& c = GetParam();
    if (const std::string missing = audio::testing::missing_server(c.server); !missing.empty())
      GTEST_SKIP() << missing;
    ASSERT_TRUE(audio::sdl::wait_closed(generous_timeout));
    server_ = servers_.get(c.server);
    ASSERT_NE(server_, nullptr);
    environment_.emplace(server_->client_environment());
    environment_->set("SDL_AUDIODRIVER", c.sdl_driver);
    environment_->set("MCI_CDAUDIO_OUTPUT", "sdl");
    environment_->set("MCI_CDAUDIO_DEVICE", folder_->file("disc.cue"));
    std::string error;
    recorder_ = server_->record(error);
    ASSERT_NE(recorder_, nullptr) << error;
    ASSERT_EQ(send("open cdaudio alias cd"), 0u);
  }
  // Runs after a skipped test too, and after one that closed the device itself, so the result of
  // the close is ignored. The environment stays until the device has really closed.
  void TearDown() override {
    send("close cd");
    audio::sdl::wait_closed(generous_timeout);
    recorder_.reset();
    environment_.reset();
  }

  // Static, so that a thread can call it without the fixture. The reply is copied on failure as
  // well.
  static MCIERROR send(const std::string& command, std::string* reply = nullptr) {
    char buffer[128] = "";
    const MCIERROR error = mciSendStringA(command.c_str(), buffer, sizeof buffer, 0);
    if (reply != nullptr) *reply = buffer;
    return error;
  }
  // Sends a command that must succeed at once.
  void quick(const std::string& command) {
    MCIERROR error = 0;
    const milliseconds took = time_of([&] { error = send(command); });
    EXPECT_EQ(error, 0u) << command;
    EXPECT_LT(took, command_bound) << command;
  }
  // The check is not fatal, since a function returning a value cannot use ASSERT.
  std::string status(const std::string& item) {
    std::string reply;
    EXPECT_EQ(send("status cd " + item, &reply), 0u) << item;
    return reply;
  }
  // The position must go beyond msf, not just reach it. A play that ends short of it makes this
  // wait out the whole timeout.
  bool plays_past(const std::string& msf) {
    return support::eventually([&] { return address_of(status("position")) > address_of(msf); },
                               generous_timeout, milliseconds{5});
  }
  bool stops() {
    return support::eventually([&] { return status("mode") == "stopped"; }, generous_timeout,
                               milliseconds{5});
  }
  Runs recorded_up_to(int64_t end) {
    return audio::testing::recorded_up_to(*recorder_, end, generous_timeout);
  }

  static inline std::unique_ptr<support::TempFolder> folder_;
  static inline audio::testing::SharedServers servers_;
  // Owned by servers_ and not deleted here.
  sound_server::SoundServer* server_ = nullptr;
  std::optional<sound_server::ClientEnvironment> environment_;
  std::unique_ptr<sound_server::Recorder> recorder_;
};

// With wait, the command returns only when the range has ended. The end is exclusive: addresses
// 300 up to 385 make 85 sectors, expected as one unbroken run.
TEST_P(ServerSound, PlayFromToWaitIsHeardExactly) {
  ASSERT_EQ(send("play cd from 00:04:00 to 00:05:10 wait"), 0u);
  EXPECT_EQ(status("position"), "00:05:10");
  const int64_t from = sample(address_of("00:04:00")), to = sample(address_of("00:05:10"));
  EXPECT_EQ(recorded_up_to(to), (Runs{{false, from, to - from}}));
}

// The gain reaches the server's sink: every sample heard is the disc's halved, to the nearest.
TEST_P(ServerSound, SetaudioVolumeScalesEverySampleHeard) {
  ASSERT_EQ(send("setaudio cd volume to 500"), 0u);
  ASSERT_EQ(send("play cd from 00:04:00 to 00:05:00 wait"), 0u);
  const int64_t from = sample(address_of("00:04:00")), to = sample(address_of("00:05:00"));
  std::vector<disc::StereoFrame> heard;
  support::eventually(
      [&] {
        heard = audio::testing::read_frames(recorder_->path());
        // Silence around the range, and in an underrun; the halved counter is never silent here.
        std::erase(heard, disc::StereoFrame{});
        return static_cast<int64_t>(heard.size()) >= to - from;
      },
      generous_timeout, milliseconds{20});
  ASSERT_EQ(static_cast<int64_t>(heard.size()), to - from);
  const auto halved = [](int16_t value) {
    return static_cast<int16_t>(std::lround(value * 500 / 1000.0));
  };
  for (int64_t i = 0; i < to - from; ++i) {
    const disc::StereoFrame exact = disc::encode_counter(static_cast<uint32_t>(from + i));
    ASSERT_EQ(heard[static_cast<std::size_t>(i)],
              (disc::StereoFrame{halved(exact.left), halved(exact.right)}))
        << "frame " << i;
  }
}

TEST_P(ServerSound, PauseStopSeekAndCloseNeverWaitAndResumingLosesNothing) {
  // The first play opens the sound device, connecting to the server: it alone may take its time.
  ASSERT_EQ(send("play cd from 00:04:00 to 00:07:00"), 0u);
  ASSERT_TRUE(plays_past("00:04:30"));
  // Waiting until 00:04:30 has passed puts the pause in the middle of the sound, where a lost or
  // repeated buffer would show.
  quick("pause cd");
  quick("play cd to 00:07:00");
  ASSERT_TRUE(plays_past("00:05:20"));
  quick("stop cd");
  quick("play cd to 00:07:00");
  ASSERT_TRUE(stops());
  const int64_t from = sample(address_of("00:04:00")), to = sample(address_of("00:07:00"));
  // Three plays, split by a pause and a stop, must join into a single run of 225 sectors. A gap or
  // an overlap at either joint would break the comparison.
  EXPECT_EQ(recorded_up_to(to), (Runs{{false, from, to - from}}));

  // From here only the time each command takes is checked, not the recording. Seek and close both
  // arrive while sound is playing.
  quick("play cd from 00:10:00 to 00:20:00");
  ASSERT_TRUE(plays_past("00:10:10"));
  quick("seek cd to 00:30:00");
  quick("play cd from 00:40:00 to 00:50:00");
  ASSERT_TRUE(plays_past("00:40:10"));
  quick("close cd");
}

TEST_P(ServerSound, ServerKilledDuringAPlayHoldsItAndItGoesOnByItselfOnceTheServerIsBack) {
  auto waited =
      std::async(std::launch::async, [] { return send("play cd from 00:04:00 to 00:08:00 wait"); });
  ASSERT_TRUE(plays_past("00:04:20"));
  server_->crash();
  // The play holds where it was heard last, still playing, while there is no output.
  std::string held;
  ASSERT_TRUE(support::eventually(
      [&] { return std::exchange(held, status("position")) == status("position"); },
      generous_timeout, milliseconds{300}));
  EXPECT_EQ(status("mode"), "playing");
  EXPECT_EQ(waited.wait_for(milliseconds{500}), std::future_status::timeout);

  std::string error;
  ASSERT_TRUE(server_->restart(error)) << error;
  recorder_ = server_->record(error);
  ASSERT_NE(recorder_, nullptr) << error;
  ASSERT_EQ(waited.wait_for(generous_timeout), std::future_status::ready);
  EXPECT_EQ(waited.get(), 0u);
  EXPECT_EQ(status("position"), "00:08:00");
  // What the new server heard is the rest of the play in one piece, from no earlier than the hold.
  const int64_t to = sample(address_of("00:08:00"));
  const Runs runs = recorded_up_to(to);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_GE(runs[0].first, sample(address_of(held)));
  EXPECT_EQ(runs[0].first + runs[0].count, to);
}

// Seen from 20 to 161 frames: far less than a device buffer.
constexpr int64_t pulseaudio_underrun_skip = 1024;

// A player whose process is stopped for a while (Ctrl+Z and fg, a debugger) plays on when it
// runs again, from the frame it had reached.
TEST_P(ServerSound, PlayerStoppedForThreeSecondsPlaysOnWithNothingLostOrRepeated) {
  // The player is another process: this one lets go of the drive.
  ASSERT_EQ(send("close cd"), 0u);
  support::ChildOptions options;
  options.environment = support::current_environment();
  options.output = support::Output::discarded;
  std::string error;
  auto player = support::ChildProcess::spawn(
      {MCISH_PATH, "open cdaudio alias c shareable", "play c from 00:04:00 to 00:09:00 wait"},
      options, error);
  ASSERT_TRUE(player) << error;
  const int64_t from = sample(address_of("00:04:00")), to = sample(address_of("00:09:00"));
  ASSERT_FALSE(recorded_up_to(from + sample(75)).empty());
  ASSERT_EQ(::kill(player->pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::seconds{3});
  ASSERT_EQ(::kill(player->pid(), SIGCONT), 0);
  const std::optional<int> status = player->wait(generous_timeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0) << "the play was waited for to its end";
  // Silence while it was held, then the frames from where it stopped: piece after piece. A
  // PulseAudio server lets its stream's read position run on for a moment once the stream runs
  // dry, and skips the few frames written behind it; it never repeats any.
  const int64_t server_skips =
      GetParam().server == sound_server::ServerKind::pulseaudio ? pulseaudio_underrun_skip : 0;
  const Runs runs = recorded_up_to(to);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front().first, from);
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const int64_t skipped = runs[i].first - (runs[i - 1].first + runs[i - 1].count);
    EXPECT_GE(skipped, 0) << "piece " << i;
    EXPECT_LE(skipped, server_skips) << "piece " << i;
  }
  EXPECT_EQ(runs.back().first + runs.back().count, to);
}

// Runs each test once per server case; a case whose server is missing on this machine is skipped
// in SetUp.
INSTANTIATE_TEST_SUITE_P(Servers, ServerSound,
                         ::testing::ValuesIn(audio::testing::server_cases(false)),
                         support::case_name);

}  // namespace
}  // namespace platform::mci::cdaudio
