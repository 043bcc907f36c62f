// The runtime against hostile use: drivers that throw, aliases that look like device IDs, plays
// that replace plays, a trace file that would block, and hostile disc images opened as the
// cdaudio device a thousand times over.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_sink.h"
#include "platform/audio/testing/test_clock.h"
#include "platform/disc/tests/hostile_images.h"
#include "platform/mci/driver/diagnostics.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/cdaudio_driver.h"
#include "platform/mci/mci_messages.h"
#include "platform/mci/tests/runtime_fixture.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace platform::mci::testing {
namespace {

// A driver whose open, or whose sessions' commands, throw what the test gives.
class ThrowingSession final : public Session {
 public:
  // The thrower is a callable rather than a stored exception, so one class can throw a standard
  // exception, a filesystem_error or a plain int.
  explicit ThrowingSession(std::function<void()> thrower) : thrower_(std::move(thrower)) {}
  DriverReply execute(const DriverCommand&, const std::shared_ptr<Completion>&) override {
    // Leaves before the completion is touched, so the runtime gets neither a reply nor a finish()
    // from a command that throws.
    thrower_();
    return {};
  }

 private:
  std::function<void()> thrower_;
};

class ThrowingDriver final : public Driver {
 public:
  ThrowingDriver(bool in_open, std::function<void()> thrower)
      : in_open_(in_open), thrower_(std::move(thrower)) {}
  std::unique_ptr<Session> open(const std::string&, bool, MCIERROR&) override {
    // When in_open_ is false the open succeeds and hands the same thrower to the session, so the
    // exception comes out of the first command instead.
    if (in_open_) thrower_();
    return std::make_unique<ThrowingSession>(thrower_);
  }

 private:
  bool in_open_;
  std::function<void()> thrower_;
};

struct Throw {
  std::string name;
  bool in_open;
  std::function<void()> thrower;
  MCIERROR expected;
};

class ThrowingDrivers : public RuntimeTest, public ::testing::WithParamInterface<Throw> {};

TEST_P(ThrowingDrivers, FailTheCommandWithoutLettingTheExceptionOut) {
  install_driver("cdaudio",
                 std::make_unique<ThrowingDriver>(GetParam().in_open, GetParam().thrower));
  // Filled beforehand so that the check for an empty string proves the failed command cleared the
  // buffer, and did not merely leave it alone.
  char reply[64] = "untouched";
  // The status row names a device that was not opened first, so the runtime has to open a session
  // for this one command, and the exception then comes out of execute().
  const char* command = GetParam().in_open ? "open cdaudio alias cd" : "status cdaudio mode";
  EXPECT_EQ(mciSendStringA(command, reply, sizeof reply, 0), GetParam().expected);
  EXPECT_STREQ(reply, "");
  // Nothing was left open by the failed command.
  EXPECT_EQ(mciGetDeviceIDA("cd"), 0u);
}

// The same through the command messages.
TEST_P(ThrowingDrivers, FailTheMessageWithoutLettingTheExceptionOut) {
  install_driver("cdaudio",
                 std::make_unique<ThrowingDriver>(GetParam().in_open, GetParam().thrower));
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = "cdaudio";
  open.lpstrAlias = "cd";
  const MCIERROR opened = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ALIAS,
                                          reinterpret_cast<DWORD_PTR>(&open));
  // A throw in open() ends the case here, since there is no device to send a status to.
  if (GetParam().in_open) {
    EXPECT_EQ(opened, GetParam().expected);
    EXPECT_EQ(mciGetDeviceIDA("cd"), 0u);
    return;
  }
  // Fatal on failure, because the status below needs the wDeviceID that only a successful open
  // fills in.
  ASSERT_EQ(opened, 0u);
  MCI_STATUS_PARMS status{};
  status.dwItem = MCI_STATUS_MODE;
  EXPECT_EQ(mciSendCommandA(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM,
                            reinterpret_cast<DWORD_PTR>(&status)),
            GetParam().expected);
}

// Running out of memory keeps its own error wherever it is thrown; the other rows become
// MCIERR_INTERNAL. The thrown 42 does not derive from std::exception, so a handler for that base
// class alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, ThrowingDrivers,
    ::testing::ValuesIn(std::vector<Throw>{
        {"FilesystemErrorInOpen", true,
         [] {
           throw std::filesystem::filesystem_error(
               "temp_directory_path", std::make_error_code(std::errc::not_a_directory));
         },
         MCIERR_INTERNAL},
        {"OutOfMemoryInOpen", true, [] { throw std::bad_alloc(); }, MCIERR_OUT_OF_MEMORY},
        {"RuntimeErrorInACommand", false, [] { throw std::runtime_error("broken"); },
         MCIERR_INTERNAL},
        {"OutOfMemoryInACommand", false, [] { throw std::bad_alloc(); }, MCIERR_OUT_OF_MEMORY},
        {"NoExceptionTypeAtAll", false, [] { throw 42; }, MCIERR_INTERNAL},
    }),
    support::case_name);

struct AliasCase {
  std::string name;
  std::string command;
  MCIERROR expected;
};

class AliasesLikeDeviceIds : public RuntimeTest, public ::testing::WithParamInterface<AliasCase> {};

// One device is already open when the tested command arrives, so a number used as a name could be
// confused with a real device ID.
TEST_P(AliasesLikeDeviceIds, AreRefusedAtTheOpen) {
  const MCIDEVICEID first = open_alias("first");
  EXPECT_EQ(send(GetParam().command), GetParam().expected);
  if (GetParam().expected != 0) {
    // Nothing was opened, and the number still means the device of that ID.
    EXPECT_EQ(log_->sessions(), 1);
    EXPECT_EQ(reply_of("status " + std::to_string(first) + " mode"), "stopped");
  }
}

// A name made only of digits is refused, leading zero or not, while 2b is accepted because of its
// letter. Without an alias the element itself serves as the device's name, so "open 7" is refused;
// with "alias seven" the same element is fine.
INSTANTIATE_TEST_SUITE_P(Names, AliasesLikeDeviceIds,
                         ::testing::ValuesIn(std::vector<AliasCase>{
                             {"AliasOfTheFirstId", "open cdaudio alias 1", MCIERR_BAD_CONSTANT},
                             {"AliasOfTheNextId", "open cdaudio alias 2", MCIERR_BAD_CONSTANT},
                             {"AliasWithALeadingZero", "open cdaudio alias 02",
                              MCIERR_BAD_CONSTANT},
                             {"ElementNameOfDigits", "open 7 type cdaudio", MCIERR_BAD_CONSTANT},
                             {"AliasOfDigitsAndLetters", "open cdaudio alias 2b", 0},
                             {"ElementOfDigitsWithAnAlias", "open 7 type cdaudio alias seven", 0},
                         }),
                         support::case_name);

// The fake leaves play completions pending, so each of these plays is still running when the next
// one replaces it.
TEST_F(RuntimeTest, AnAutoOpenedPlayReplacedByAnotherKeepsNoSession) {
  ASSERT_EQ(send("play cdaudio"), 0u);
  ASSERT_EQ(log_->sessions(), 1);
  // After the loop 21 sessions have been opened. The count is polled rather than read once,
  // because the replaced ones may be closed a little after send() returns.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(send("play cdaudio"), 0u);
  // The plays replaced are closed; only the last one's session is left, until its play ends.
  EXPECT_TRUE(eventually([&] { return log_->sessions() == 1; })) << log_->sessions();
  // The newest completion belongs to the play still running; finishing it lets the runtime close
  // the last session it opened by itself.
  log_->last_play()->finish(CompletionReason::successful);
  EXPECT_TRUE(eventually([&] { return log_->sessions() == 0; }));
}

class TraceFile : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    folder_ = std::make_unique<support::TempFolder>();
    // A fatal failure in SetUp skips the test body, but TearDown still runs.
    ASSERT_TRUE(folder_->ok());
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a variable left set would make later tests
    // write to a trace path whose folder is gone.
    unsetenv("MCI_TRACE");
    RuntimeTest::TearDown();
  }
  std::unique_ptr<support::TempFolder> folder_;
};

TEST_F(TraceFile, AFifoWithoutAReaderNeitherBlocksNorBreaksACommand) {
  const std::string fifo = folder_->file("trace");
  // A plain open of a FIFO for writing waits until some reader opens it, so a runtime that opened
  // this path carelessly would hang here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("MCI_TRACE", fifo.c_str(), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(send("open cdaudio alias cd"), 0u);
  EXPECT_EQ(reply_of("status cd mode"), "stopped");
  const std::string said = ::testing::internal::GetCapturedStderr();
  // One line for the path, not one per command.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
}

TEST_F(TraceFile, AFifoWithAReaderGetsNothing) {
  const std::string fifo = folder_->file("trace");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Without O_NONBLOCK this open would itself wait for a writer. With a reader present a writer
  // could open the FIFO, so only the check of the file type keeps the trace out.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  setenv("MCI_TRACE", fifo.c_str(), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(send("open cdaudio alias cd"), 0u);
  ::testing::internal::GetCapturedStderr();
  char byte = 0;
  // With no data, read gives 0 if no writer has the FIFO open and -1 if one has; both pass, and a
  // single traced byte would give 1 and fail.
  EXPECT_LT(::read(reader, &byte, 1), 1);
  ::close(reader);
}

TEST_F(TraceFile, ARegularFileGetsALinePerCommand) {
  const std::string path = folder_->file("trace.log");
  setenv("MCI_TRACE", path.c_str(), 1);
  // The device ID is assigned by the runtime, so it is taken from the reply and built into the
  // expected first line.
  const std::string id = reply_of("open cdaudio alias cd");
  // A failed command is traced too, with its error as a number (259 here) and an empty reply.
  EXPECT_EQ(send("status cd bogus"), MCIERR_UNRECOGNIZED_KEYWORD);
  EXPECT_EQ(send("close cd"), 0u);
  // Read while the runtime is still in use, so each line must have reached the file by the time
  // its command returned.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "open cdaudio alias cd -> 0 \"" + id +
                            "\"\nstatus cd bogus -> 259 \"\"\nclose cd -> 0 \"\"\n");
}

// Hostile images as the cdaudio device, through the whole runtime and the real driver.
class HostileImagesAsTheDevice : public ::testing::TestWithParam<disc::hostile::Case> {
 protected:
  void SetUp() override {
    // The sink captures this fixture, so it must be replaced before the fixture is destroyed;
    // TearDown does that.
    previous_sink_ = set_diagnostics_sink([this](std::string_view, std::string_view reason) {
      std::lock_guard lock(mutex_);
      reasons_.emplace_back(reason);
    });
    cdaudio::Backends backends = cdaudio::default_backends();
    // Only the clock and the audio output are replaced; the other default backends stay, so images
    // go through the real readers.
    backends.clock = clock_;
    backends.open_sink = [clock = clock_] { return audio::make_clock_sink(clock); };
    install_driver("cdaudio", cdaudio::make_driver(std::move(backends)));
  }
  void TearDown() override {
    unsetenv("MCI_CDAUDIO_DEVICE");
    // Devices are closed while their driver is still installed, and the sink goes back last, so a
    // diagnostic during the closing still finds reasons_ alive.
    close_all_devices();
    install_driver("cdaudio", nullptr);
    set_diagnostics_sink(std::move(previous_sink_));
  }
  std::vector<std::string> reasons() {
    std::lock_guard lock(mutex_);
    return reasons_;
  }
  // Leaves out a default so that a compiler can warn about an outcome added later; invalid falls
  // out to the return after the switch.
  static MCIERROR expected(disc::hostile::Outcome outcome) {
    switch (outcome) {
      case disc::hostile::Outcome::opens:
        return 0;
      case disc::hostile::Outcome::not_found:
        return MCIERR_FILE_NOT_FOUND;
      case disc::hostile::Outcome::invalid:
        break;
    }
    return MCIERR_INVALID_FILE;
  }
  std::shared_ptr<audio::TestClock> clock_ = std::make_shared<audio::TestClock>();
  DiagnosticsSink previous_sink_;
  std::mutex mutex_;
  std::vector<std::string> reasons_;
};

TEST_P(HostileImagesAsTheDevice, OpenWithTheirMciError) {
  support::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string path = GetParam().make(folder);
  // The open command below names no element, so the image reaches the driver through this
  // variable.
  setenv("MCI_CDAUDIO_DEVICE", path.c_str(), 1);
  char reply[64] = "";
  EXPECT_EQ(mciSendStringA("open cdaudio alias cd", reply, sizeof reply, 0),
            expected(GetParam().outcome));
  // A refusal says why, in the words of the image readers; an image that opens says nothing.
  const std::vector<std::string> told = reasons();
  if (GetParam().outcome != disc::hostile::Outcome::opens) {
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told.front().find(GetParam().mentions), std::string::npos) << told.front();
    return;
  }
  // The streamed front() is evaluated only when the expectation fails, which means the list is not
  // empty.
  EXPECT_TRUE(told.empty()) << told.front();
  ASSERT_EQ(mciSendStringA("status cd number of tracks", reply, sizeof reply, 0), 0u);
  EXPECT_EQ(reply, std::to_string(GetParam().tracks));
  // Every track the count promises answers.
  const std::string last = "status cd length track " + std::to_string(GetParam().tracks);
  EXPECT_EQ(mciSendStringA(last.c_str(), reply, sizeof reply, 0), 0u);
  EXPECT_EQ(mciSendStringA("close cd", nullptr, 0, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileImagesAsTheDevice,
                         ::testing::ValuesIn(disc::hostile::cases()), support::case_name);

// The iterator holds a descriptor of its own while it counts. Each call includes it, so it cancels
// out when two counts are compared.
int open_descriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// A TEST_F on a parameterised fixture has no parameter, so GetParam() must not be used here.
TEST_F(HostileImagesAsTheDevice, AThousandRefusedOpensKeepNoDescriptor) {
  support::TempFolder folder;
  disc::hostile::data_bin(folder, 10);
  const std::string toc =
      disc::hostile::in(folder, "a.toc", "CD_DA\nTRACK AUDIO\nFILE \"data.bin\" 0 00:03:00\n");
  const std::string element = "open \"" + toc + "\" type cdaudio alias cd";
  // One refused open comes before the baseline, so descriptors that the process opens once and
  // keeps are not taken for a leak.
  ASSERT_EQ(mciSendStringA(element.c_str(), nullptr, 0, 0), MCIERR_INVALID_FILE);
  const int before = open_descriptors();
  // The same alias is used each time, so a refused open must leave it free as well.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(mciSendStringA(element.c_str(), nullptr, 0, 0), MCIERR_INVALID_FILE);
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace platform::mci::testing
