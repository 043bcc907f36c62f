// The runtime on a CD drive: command strings through mciSendStringA to the built-in cdaudio
// driver, libcdio and paranoia, on the virtual drive at /dev/sr0.
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/testing/disk_output.h"
#include "platform/disc/disc_source.h"
#include "platform/disc/writer/patterns.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/mci.h"
#include "platform/mci/mci_messages.h"
#include "platform/mci/testing/runtime_testing.h"
#include "platform/mci/tests/runtime_fixture.h"
#include "testing/support/case_name.h"
#include "testing/support/child_process.h"
#include "testing/virtual_drive/drive_fixture.h"

namespace platform::mci::testing {
namespace {

using audio::testing::PcmRun;
using disc::pregap_frames;
using disc::samples_per_sector;
using disc::TrackLayout;
using std::chrono::milliseconds;
using virtual_drive::Clock;
using virtual_drive::DriveOptions;
using virtual_drive::Request;
using Runs = std::vector<PcmRun>;

using virtual_drive::DiscCase;

constexpr TrackLayout audio(int32_t sectors) { return virtual_drive::audio_track(sectors); }
constexpr TrackLayout data(int32_t sectors) { return virtual_drive::data_track(sectors); }

// A generous bound for a command that must not wait for the drive; the real target is a
// benchmark's. A sanitizer's instrumentation slows everything down, the first command of a
// process most.
#if defined(__SANITIZE_THREAD__)
constexpr int sanitizer_slowdown = 4;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int sanitizer_slowdown = 2;
#else
constexpr int sanitizer_slowdown = 1;
#endif
constexpr milliseconds prompt_ms{500 * sanitizer_slowdown};
// How long the console in another process may take to answer a command.
constexpr milliseconds reply_timeout_ms{30'000};

int64_t sample(int32_t address) { return int64_t{address} * samples_per_sector; }

int32_t address_of(const std::string& msf) {
  return (std::stoi(msf.substr(0, 2)) * 60 + std::stoi(msf.substr(3, 2))) * 75 +
         std::stoi(msf.substr(6, 2));
}

// How many times the drive was asked for each sector (absolute addresses).
std::map<int32_t, int> sector_reads(const std::vector<Request>& log) {
  std::map<int32_t, int> reads;
  for (const Request& request : log)
    if (request.opcode == virtual_drive::mmc::read_cd && request.error == 0)
      for (int32_t i = 0; i < request.count; ++i) ++reads[request.lba + i + pregap_frames];
  return reads;
}

// mcish with commands on its standard input and its replies read line by line.
class Console {
 public:
  // Sends one command and gives the line mcish answers with.
  std::string send(const std::string& command) {
    if (!process_ || !process_->write(command + "\n")) return "no console: " + error_;
    return process_->read_line(reply_timeout_ms).value_or("no reply");
  }

  void kill_hard() {
    if (process_) process_->crash();
  }

 private:
  std::string error_;
  std::optional<support::ChildProcess> process_ = support::ChildProcess::spawn(
      {MCISH_PATH}, {.input_pipe = true, .output = support::Output::pipe}, error_);
};

class DriveTest : public virtual_drive::DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    if (IsSkipped()) return;
    set_env("MCI_CDAUDIO_DEVICE", virtual_drive::device_path);
    // Plays go in real time and leave no file unless a test asks for the sound: the suite's own
    // choice of output (a file written as fast as it can) would end them at once.
    set_env("SDL_AUDIODRIVER", "dummy");
  }
  void TearDown() override {
    close_all_devices();
    install_driver("cdaudio", nullptr);
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    DriveFixture::TearDown();
  }

  void set_env(const std::string& name, const std::string& value) {
    if (!saved_.contains(name)) {
      const char* old = getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
  }

  // The SDL disk driver's file holds what was heard: as fast as the disc is read, with a delay
  // after each buffer, or in real time without one.
  std::string sound_to_file(std::optional<int> delay_ms = 0) {
    const std::string output = file("heard-" + std::to_string(outputs_++) + ".raw");
    set_env("MCI_CDAUDIO_OUTPUT", "sdl");
    set_env("SDL_AUDIODRIVER", "disk");
    set_env("SDL_DISKAUDIOFILE", output);
    if (delay_ms) {
      set_env("SDL_DISKAUDIODELAY", std::to_string(*delay_ms));
    } else {
      set_env("SDL_DISKAUDIODELAY", "");
      unsetenv("SDL_DISKAUDIODELAY");
    }
    return output;
  }

  MCIERROR send(const std::string& command, std::string* reply = nullptr, HWND window = 0) {
    char buffer[256] = "";
    const MCIERROR error = mciSendStringA(command.c_str(), buffer, sizeof buffer, window);
    if (reply != nullptr) *reply = buffer;
    return error;
  }
  std::string reply_of(const std::string& command) {
    std::string reply;
    EXPECT_EQ(send(command, &reply), 0u) << command << ": " << reply;
    return reply;
  }
  // A command's reply and how long it took.
  std::pair<std::string, Clock::duration> timed(const std::string& command) {
    const auto started = Clock::now();
    std::string reply;
    const MCIERROR error = send(command, &reply);
    if (error != 0) reply = "error " + std::to_string(error);
    return {reply, Clock::now() - started};
  }
  std::string mode() { return reply_of("status cd mode"); }
  bool becomes(const std::string& expected, milliseconds timeout = virtual_drive::patience_ms) {
    return eventually([&] { return mode() == expected; }, timeout);
  }
  int32_t position() { return address_of(reply_of("status cd position")); }

  std::map<std::string, std::optional<std::string>> saved_;
  int outputs_ = 0;
};

// ---- The table of contents in every time format, against the image behind the drive.

class DriveTimes : public DriveTest, public ::testing::WithParamInterface<DiscCase> {
 protected:
  // Every reply about the disc's layout, in the three time formats.
  std::vector<std::string> layout_replies() {
    std::vector<std::string> replies;
    const auto ask = [&](const std::string& command) {
      std::string reply;
      const MCIERROR error = send(command, &reply);
      replies.push_back(command + " -> " + (error ? "error " + std::to_string(error) : reply));
    };
    EXPECT_EQ(send("open cdaudio alias cd shareable wait"), 0u);
    EXPECT_TRUE(eventually([&] { return mode() != "not ready"; }));
    ask("status cd number of tracks");
    const int tracks = std::stoi(reply_of("status cd number of tracks"));
    for (const std::string format : {"milliseconds", "msf", "tmsf"}) {
      ask("set cd time format " + format);
      ask("status cd length");
      ask("status cd start position");
      for (int t = 1; t <= tracks; ++t) {
        ask("status cd position track " + std::to_string(t));
        ask("status cd length track " + std::to_string(t));
        ask("status cd type track " + std::to_string(t));
      }
    }
    EXPECT_EQ(send("close cd"), 0u);
    return replies;
  }
};

TEST_P(DriveTimes, AreTheImages) {
  const DiscCase& disc = GetParam();
  const std::string cue = write_disc_case(disc);
  start_drive({.disc = cue});
  const std::vector<std::string> on_drive = layout_replies();
  set_env("MCI_CDAUDIO_DEVICE", cue);
  const std::vector<std::string> on_image = layout_replies();
  EXPECT_EQ(on_drive, on_image);
  EXPECT_GT(on_drive.size(), 3 * disc.tracks.size());
}

INSTANTIATE_TEST_SUITE_P(Discs, DriveTimes, ::testing::ValuesIn(virtual_drive::layout_discs()),
                         support::case_name);

// ---- Playing: exact samples through paranoia and the SDL disk driver.

TEST_F(DriveTest, PlayFromAToBGivesExactlyThoseFrames) {
  start_drive({.disc = write_disc("disc", {audio(900), audio(300)})});
  const std::string heard = sound_to_file();
  reply_of("open cdaudio alias cd");
  ASSERT_TRUE(becomes("stopped"));
  EXPECT_EQ(send("play cd from 00:04:00 to 00:06:00 wait"), 0u);
  reply_of("close cd");
  EXPECT_EQ(audio::testing::sounding_runs(audio::testing::read_frames(heard)),
            (Runs{{false, sample(300), sample(150)}}));
}

TEST_F(DriveTest, SeekThenPlayStartsAtTheTarget) {
  start_drive({.disc = write_disc("disc", {audio(900)})});
  const std::string heard = sound_to_file();
  reply_of("open cdaudio alias cd");
  ASSERT_TRUE(becomes("stopped"));
  reply_of("seek cd to 00:06:00");
  EXPECT_EQ(position(), 450);
  EXPECT_EQ(send("play cd to 00:07:00 wait"), 0u);
  reply_of("close cd");
  EXPECT_EQ(audio::testing::sounding_runs(audio::testing::read_frames(heard)),
            (Runs{{false, sample(450), sample(75)}}));
}

// What was heard before the pause and after it join up at the sample heard last. The disk driver
// has written all of its last buffer when it is closed, though it was only part way through
// playing it: the first file may hold up to one device buffer more than was heard.
TEST_F(DriveTest, PauseAndPlayLoseAndRepeatNothing) {
  constexpr int64_t device_buffer_frames = 1024;
  start_drive({.disc = write_disc("disc", {audio(900)})});
  const std::string first = sound_to_file(1);
  reply_of("open cdaudio alias cd");
  ASSERT_TRUE(becomes("stopped"));
  reply_of("play cd from 00:04:00 to 00:08:00");
  ASSERT_TRUE(eventually([&] { return mode() != "playing" || position() > 340; }));
  reply_of("pause cd");
  EXPECT_EQ(mode(), "stopped");
  const int32_t paused_at = position();
  // The play opens the output anew, into a file of its own.
  const std::string second = sound_to_file(0);
  EXPECT_EQ(send("play cd to 00:08:00 wait"), 0u);
  reply_of("close cd");
  const Runs before = audio::testing::sounding_runs(audio::testing::read_frames(first));
  const Runs after = audio::testing::sounding_runs(audio::testing::read_frames(second));
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(before[0].first, sample(300));
  const int64_t first_end = before[0].first + before[0].count;
  EXPECT_LE(after[0].first, first_end);                         // nothing lost
  EXPECT_LE(first_end - after[0].first, device_buffer_frames);  // nothing heard twice
  EXPECT_EQ(after[0].first / samples_per_sector, paused_at);
  EXPECT_EQ(after[0].first + after[0].count, sample(600));
}

TEST_F(DriveTest, SeekWhilePlayingThenPlayStartsAtTheTarget) {
  start_drive({.disc = write_disc("disc", {audio(900)})});
  const std::string first = sound_to_file(1);
  reply_of("open cdaudio alias cd");
  ASSERT_TRUE(becomes("stopped"));
  reply_of("play cd from 00:04:00 to 00:10:00");
  ASSERT_TRUE(eventually([&] { return mode() != "playing" || position() > 330; }));
  reply_of("seek cd to 00:09:00");
  EXPECT_EQ(mode(), "stopped");
  const std::string second = sound_to_file(0);
  EXPECT_EQ(send("play cd to 00:09:30 wait"), 0u);
  reply_of("close cd");
  const Runs before = audio::testing::sounding_runs(audio::testing::read_frames(first));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].first, sample(300));
  EXPECT_EQ(audio::testing::sounding_runs(audio::testing::read_frames(second)),
            (Runs{{false, sample(675), sample(30)}}));
}

// ---- The tray.

TEST_F(DriveTest, EjectOpensTheDrive) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  reply_of("open cdaudio alias cd shareable");
  ASSERT_TRUE(becomes("stopped"));
  reply_of("set cd door open");
  EXPECT_TRUE(drive_->wait_for_tray(true, virtual_drive::patience_ms));
  EXPECT_TRUE(becomes("open"));
  reply_of("set cd door closed");
  EXPECT_TRUE(drive_->wait_for_tray(false, virtual_drive::patience_ms));
  EXPECT_TRUE(becomes("stopped"));
}

TEST_F(DriveTest, TheDrivesOwnButtonAndANewDisc) {
  start_drive({.disc = write_disc("first", {audio(300)})});
  const std::string second = write_disc("second", {audio(100), audio(100), data(300)});
  reply_of("open cdaudio alias cd shareable");
  ASSERT_TRUE(becomes("stopped"));
  EXPECT_EQ(reply_of("status cd number of tracks"), "1");
  drive_->open_tray();
  EXPECT_TRUE(becomes("open"));
  std::string error;
  ASSERT_TRUE(drive_->insert(second, error)) << error;
  drive_->close_tray();
  EXPECT_TRUE(becomes("stopped"));
  EXPECT_EQ(reply_of("status cd number of tracks"), "3");
  drive_->open_tray();
  drive_->remove_disc();
  drive_->close_tray();
  EXPECT_TRUE(becomes("not ready"));
  EXPECT_EQ(reply_of("status cd media present"), "false");
}

// ---- Slow drives: commands answer from what the worker knows, never waiting for the drive.

class SpinUp : public DriveTest, public ::testing::WithParamInterface<int> {};

TEST_P(SpinUp, StatusAnswersPromptlyAndTheDiscComesByItself) {
  const milliseconds spin_up{GetParam()};
  start_drive({.disc = write_disc("disc", {audio(300), audio(300)}), .spin_up = spin_up});
  const auto started = Clock::now();
  const auto [opened, open_took] = timed("open cdaudio alias cd shareable");
  EXPECT_LT(open_took, prompt_ms) << "open";
  EXPECT_EQ(mode(), "not ready");
  Clock::duration slowest{};
  std::string now;
  while (Clock::now() - started < spin_up + virtual_drive::patience_ms) {
    const auto [reply, took] = timed("status cd mode");
    slowest = std::max(slowest, took);
    now = reply;
    if (now != "not ready") break;
    std::this_thread::sleep_for(milliseconds{20});
  }
  EXPECT_EQ(now, "stopped");
  EXPECT_GE(Clock::now() - started, spin_up - milliseconds{100});
  EXPECT_LT(slowest, prompt_ms) << "slowest status while spinning up";
  EXPECT_EQ(reply_of("status cd number of tracks"), "2");
  const auto [closed, close_took] = timed("close cd");
  EXPECT_LT(close_took, prompt_ms) << "close";
}

INSTANTIATE_TEST_SUITE_P(Seconds, SpinUp, ::testing::Values(3000, 10000),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

// A script sends "play" right after "open": the play waits for the drive's first look, however
// long its answers take, and plays.
class ScriptOnASlowDrive : public DriveTest,
                           public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(ScriptOnASlowDrive, OpenThenPlayPlays) {
  const auto [answer_delay, spin_up] = GetParam();
  start_drive({.disc = write_disc("disc", {audio(900)}), .spin_up = milliseconds{spin_up}});
  drive_->set_answer_delay(milliseconds{answer_delay});
  const std::string heard = sound_to_file();
  reply_of("open cdaudio alias c shareable");
  reply_of("set c time format msf");
  EXPECT_EQ(send("play c from 00:03:00 to 00:05:00 wait"), 0u);
  EXPECT_EQ(reply_of("status c position"), "00:05:00");
  drive_->set_answer_delay(milliseconds{0});
  reply_of("close c");
  EXPECT_EQ(audio::testing::sounding_runs(audio::testing::read_frames(heard)),
            (Runs{{false, sample(225), sample(150)}}));
}

INSTANTIATE_TEST_SUITE_P(Drives, ScriptOnASlowDrive,
                         ::testing::Values(std::pair{40, 0}, std::pair{0, 3000}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "msAnswers" +
                                  std::to_string(info.param.second) + "msSpinUp";
                         });

// While the disc spins up it is there, only not ready: no one is asked to insert it.
TEST_F(DriveTest, ADiscSpinningUpIsPresentButNotReady) {
  start_drive({.disc = write_disc("disc", {audio(300)}), .spin_up = milliseconds{3000}});
  reply_of("open cdaudio alias cd shareable");
  ASSERT_TRUE(becomes("not ready"));
  EXPECT_EQ(reply_of("status cd media present"), "true");
  EXPECT_EQ(reply_of("status cd ready"), "false");
  ASSERT_TRUE(becomes("stopped"));
  EXPECT_EQ(reply_of("status cd ready"), "true");
  drive_->open_tray();
  drive_->remove_disc();
  drive_->close_tray();
  ASSERT_TRUE(becomes("not ready"));
  EXPECT_TRUE(eventually([&] { return reply_of("status cd media present") == "false"; }));
  EXPECT_EQ(send("play cd"), MCIERR_DEVICE_NOT_READY);
}

TEST_F(DriveTest, OpenAndCloseArePromptOnADriveThatAnswersSlowly) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  drive_->set_answer_delay(milliseconds{2000});
  const auto [opened, open_took] = timed("open cdaudio alias cd shareable");
  EXPECT_LT(open_took, prompt_ms) << "open took "
                                  << std::chrono::duration_cast<milliseconds>(open_took).count()
                                  << " ms";
  const auto [status, status_took] = timed("status cd mode");
  EXPECT_LT(status_took, prompt_ms) << "status";
  const auto [closed, close_took] = timed("close cd");
  EXPECT_LT(close_took, prompt_ms)
      << "close took " << std::chrono::duration_cast<milliseconds>(close_took).count() << " ms";
  drive_->set_answer_delay(milliseconds{0});
}

// ---- Reads that fail.

TEST_F(DriveTest, UnreadableSectorsBecomeSilenceAndPlayGoesOn) {
  start_drive({.disc = write_disc("disc", {audio(900)})});
  drive_->set_unreadable(350 - pregap_frames, 10);
  // In real time, so that the position can be watched as the play goes on.
  const std::string heard = sound_to_file(std::nullopt);
  NoticeWindow window;
  reply_of("open cdaudio alias cd");
  ASSERT_TRUE(becomes("stopped"));
  ASSERT_EQ(send("play cd from 00:04:00 to 00:06:00 notify", nullptr, window.handle()), 0u);
  // The position keeps moving over the bad sectors.
  int32_t last = position();
  int moves = 0;
  while (window.notices().empty() && mode() == "playing") {
    const int32_t now = position();
    EXPECT_GE(now, last);
    if (now > last) ++moves;
    last = now;
    std::this_thread::sleep_for(milliseconds{50});
  }
  const auto notices = window.wait_for(1);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].reason, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_GT(moves, 5);
  EXPECT_EQ(position(), 450);
  reply_of("close cd");
  // The ten sectors are silence in their place; all around them is heard.
  EXPECT_EQ(audio::testing::sounding_runs(audio::testing::read_frames(heard)),
            (Runs{{false, sample(300), sample(50)}, {false, sample(360), sample(90)}}));
}

TEST_F(DriveTest, ADiscThatReadsNothingEndsThePlayWithAFailure) {
  start_drive({.disc = write_disc("disc", {audio(900)})});
  drive_->set_unreadable(0, 900);
  sound_to_file(std::nullopt);
  NoticeWindow window;
  reply_of("open cdaudio alias cd");
  ASSERT_TRUE(becomes("stopped"));
  const auto started = Clock::now();
  ASSERT_EQ(send("play cd from 00:02:00 to 00:12:00 notify", nullptr, window.handle()), 0u);
  ASSERT_TRUE(eventually([&] { return !window.notices().empty(); }, milliseconds{30000}))
      << "no completion: the play hangs";
  const auto notices = window.notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].reason, MCI_NOTIFY_FAILURE);
  // Before the end of the range: the failure ended it.
  EXPECT_LT(Clock::now() - started, milliseconds{10000});
  EXPECT_EQ(mode(), "stopped");
}

TEST_F(DriveTest, ADriveThatVanishesWhilePlayingAndComesBack) {
  start_drive({.disc = write_disc("disc", {audio(1500)})});
  NoticeWindow window;
  reply_of("open cdaudio alias cd shareable");
  ASSERT_TRUE(becomes("stopped"));
  ASSERT_EQ(send("play cd from 00:04:00 to 00:20:00 notify", nullptr, window.handle()), 0u);
  ASSERT_TRUE(eventually([&] { return position() > 310; }));
  drive_->vanish(ENODEV);
  const auto notices = window.wait_for(1);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].reason, MCI_NOTIFY_FAILURE);
  EXPECT_TRUE(becomes("not ready"));
  drive_->come_back();
  EXPECT_TRUE(becomes("stopped"));
  EXPECT_EQ(reply_of("status cd number of tracks"), "1");
}

// ---- Drives that come and go, and more than one.

// A USB drive unplugged while it plays, and plugged in again under its own name.
TEST_F(DriveTest, AnUnpluggedDriveEndsThePlayAndIsUsedAgainWhenBack) {
  start_drive({.disc = write_disc("disc", {audio(1500)})});
  NoticeWindow window;
  reply_of("open cdaudio alias cd shareable");
  ASSERT_TRUE(becomes("stopped"));
  ASSERT_EQ(send("play cd from 00:04:00 to 00:20:00 notify", nullptr, window.handle()), 0u);
  ASSERT_TRUE(eventually([&] { return position() > 310; }));
  drive_->unplug();
  const auto notices = window.wait_for(1);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].reason, MCI_NOTIFY_FAILURE);
  EXPECT_TRUE(becomes("not ready"));
  EXPECT_EQ(reply_of("status cd media present"), "false");
  EXPECT_EQ(send("play cd"), MCIERR_DEVICE_NOT_READY);
  std::string error;
  ASSERT_TRUE(drive_->plug_in(error)) << error;
  EXPECT_TRUE(becomes("stopped"));
  EXPECT_EQ(send("play cd from 00:02:00 to 00:03:00 wait"), 0u);
}

class TwoDrives : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    // The system's default drive, as a desktop user has it.
    unsetenv("MCI_CDAUDIO_DEVICE");
  }
  void TearDown() override {
    close_all_devices();
    second_.reset();
    DriveTest::TearDown();
  }
  void start_second(virtual_drive::DriveOptions options) {
    std::string error;
    options.number = 1;
    second_ = virtual_drive::VirtualDrive::create_beside(*drive_, options, error);
    ASSERT_NE(second_, nullptr) << error;
  }
  std::unique_ptr<virtual_drive::VirtualDrive> second_;
};

// The audio CD is in the second drive: that is the one the device plays.
TEST_F(TwoDrives, TheDefaultDriveIsTheOneWithTheAudioDisc) {
  start_drive({});
  ASSERT_NO_FATAL_FAILURE(start_second({.disc = write_disc("disc", {audio(300), audio(300)})}));
  reply_of("open cdaudio alias cd shareable");
  ASSERT_TRUE(becomes("stopped"));
  EXPECT_EQ(reply_of("status cd number of tracks"), "2");
}

// The default drive unplugged while it plays comes back under another name: the device plays on
// it without being opened again.
TEST_F(TwoDrives, AnUnpluggedDefaultDriveIsFoundAgainUnderAnotherName) {
  const std::string disc = write_disc("disc", {audio(1500), audio(300)});
  start_drive({.disc = disc});
  // In real time, read from the drive.
  sound_to_file(std::nullopt);
  NoticeWindow window;
  reply_of("open cdaudio alias cd shareable");
  ASSERT_TRUE(becomes("stopped"));
  ASSERT_EQ(send("play cd from 00:04:00 to 00:20:00 notify", nullptr, window.handle()), 0u);
  ASSERT_TRUE(eventually([&] { return position() > 310; }));
  drive_->unplug();
  const auto notices = window.wait_for(1);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].reason, MCI_NOTIFY_FAILURE);
  EXPECT_TRUE(becomes("not ready"));

  ASSERT_NO_FATAL_FAILURE(start_second({.disc = disc}));
  EXPECT_TRUE(becomes("stopped"));
  EXPECT_EQ(reply_of("status cd number of tracks"), "2");
  second_->clear_log();
  EXPECT_EQ(send("play cd from 00:02:00 to 00:03:00 wait"), 0u);
  // The new drive is the one read.
  const std::vector<Request> log = second_->log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const Request& r) {
    return r.opcode == virtual_drive::mmc::read_cd;
  }));
}

// ---- Speed and what a play reads.

TEST_F(DriveTest, PlayAsksForTheLowSpeedOnce) {
  start_drive({.disc = write_disc("disc", {audio(900)})});
  reply_of("open cdaudio alias cd");
  ASSERT_TRUE(becomes("stopped"));
  drive_->clear_log();
  reply_of("play cd from 00:04:00 to 00:06:00");
  EXPECT_TRUE(drive_->wait_for_log(
      [](const std::vector<Request>& log) {
        return std::any_of(log.begin(), log.end(), [](const Request& r) { return r.is_speed(); });
      },
      virtual_drive::patience_ms));
  ASSERT_TRUE(eventually([&] { return mode() == "stopped"; }));
  const auto log = drive_->log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const Request& r) { return r.is_speed(); }),
            1);
  EXPECT_EQ(drive_->speed(), 4);
}

TEST_F(DriveTest, ADriveThatRefusesTheSpeedStillPlays) {
  start_drive({.disc = write_disc("disc", {audio(900)})});
  drive_->refuse_speed(true);
  const std::string heard = sound_to_file();
  reply_of("open cdaudio alias cd");
  ASSERT_TRUE(becomes("stopped"));
  EXPECT_EQ(send("play cd from 00:04:00 to 00:05:00 wait"), 0u);
  reply_of("close cd");
  EXPECT_EQ(audio::testing::sounding_runs(audio::testing::read_frames(heard)),
            (Runs{{false, sample(300), sample(75)}}));
}

TEST_F(DriveTest, APlayReadsWhatItPlaysAndABoundedReadAhead) {
  start_drive({.disc = write_disc("disc", {audio(6000)})});
  sound_to_file(std::nullopt);
  reply_of("open cdaudio alias cd");
  ASSERT_TRUE(becomes("stopped"));
  drive_->clear_log();
  // Two seconds at the real pace of the disk driver.
  EXPECT_EQ(send("play cd from 00:10:00 to 00:12:00 wait"), 0u);
  const auto reads = sector_reads(drive_->log());
  int total = 0, most = 0;
  int32_t read_most = 0;
  for (const auto& [address, times] : reads) {
    total += times;
    if (times > most) read_most = address;
    most = std::max(most, times);
  }
  for (int32_t address = 750; address < 900; ++address)
    EXPECT_GE(reads.count(address), 1u) << "never read: " << address;
  // 150 sectors played; read-ahead of up to ten seconds allowed.
  EXPECT_LE(total, 150 + 750) << "sectors read for a two-second play";
  EXPECT_LE(most, 3) << "reads of sector " << read_most << ", the one read most";
}

// ---- Sharing the drive between processes.

TEST_F(DriveTest, ShareableAndExclusiveBetweenProcesses) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  {
    Console other;
    ASSERT_EQ(other.send("open cdaudio alias cd shareable"), "1");
    reply_of("open cdaudio alias cd shareable");
    EXPECT_EQ(send("open cdaudio alias mine"), MCIERR_MUST_USE_SHAREABLE);
    reply_of("close cd");
  }
  Console exclusive;
  ASSERT_EQ(exclusive.send("open cdaudio alias cd"), "1");
  EXPECT_EQ(send("open cdaudio alias cd shareable"), MCIERR_MUST_USE_SHAREABLE);
  // A holder killed outright frees the drive.
  exclusive.kill_hard();
  EXPECT_EQ(send("open cdaudio alias cd"), 0u);
}

TEST_F(DriveTest, EjectWorksWhileAnotherProcessHoldsTheDrive) {
  start_drive({.disc = write_disc("disc", {audio(300)})});
  Console other;
  ASSERT_EQ(other.send("open cdaudio alias cd shareable"), "1");
  // It opened at once; its worker reads the disc in a moment.
  ASSERT_TRUE(eventually([&] { return other.send("status cd number of tracks") == "1"; }));
  reply_of("open cdaudio alias cd shareable");
  ASSERT_TRUE(becomes("stopped"));
  reply_of("set cd door open");
  EXPECT_TRUE(drive_->wait_for_tray(true, virtual_drive::patience_ms));
  EXPECT_TRUE(eventually([&] { return other.send("status cd mode") == "open"; }));
}

}  // namespace
}  // namespace platform::mci::testing
