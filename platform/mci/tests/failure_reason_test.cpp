// Why an open or a play failed, as the cdaudio driver tells it: the error number stays what it
// was, and the reason reaches the diagnostics sink (standard error unless replaced) and the
// command's line in the MCI_TRACE file.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/audio_sink.h"
#include "platform/audio/clock.h"
#include "platform/disc/disc_layout.h"
#include "platform/mci/driver/diagnostics.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/cdaudio_driver.h"
#include "platform/mci/mci.h"
#include "platform/mci/tests/runtime_fixture.h"
#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace platform::mci::testing {
namespace {

struct Reported {
  std::string source;
  std::string reason;
};

// An output that will not start, as a sound server that has gone away.
class RefusingSink final : public audio::AudioSink {
 public:
  bool start(int64_t, int64_t, std::shared_ptr<audio::PcmSource>, std::string& error) override {
    error = "the sound server went away";
    return false;
  }
  void stop() override {}
  int64_t position() const override { return 0; }
  bool finished() const override { return false; }
};

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The real cdaudio driver on its default backends, its output kept as each test says, with the
// reasons it reports recorded and its commands traced.
class FailureReasons : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    previous_ = set_diagnostics_sink([this](std::string_view source, std::string_view reason) {
      std::lock_guard lock(mutex_);
      reported_.push_back({std::string(source), std::string(reason)});
    });
    setenv("MCI_TRACE", trace_path().c_str(), 1);
  }
  void TearDown() override {
    close_all_devices();
    install_driver("cdaudio", nullptr);
    unsetenv("MCI_TRACE");
    unsetenv("MCI_CDAUDIO_OUTPUT");
    set_diagnostics_sink(std::move(previous_));
  }

  void install(std::function<std::unique_ptr<audio::AudioSink>()> open_sink = {}) {
    cdaudio::Backends backends = cdaudio::default_backends();
    if (open_sink) backends.open_sink = std::move(open_sink);
    install_driver("cdaudio", cdaudio::make_driver(std::move(backends)));
  }

  std::vector<Reported> reported() {
    std::lock_guard lock(mutex_);
    return reported_;
  }

  std::string trace_path() const { return folder_.file("trace.log"); }

  // A good disc of one audio track of four seconds.
  std::string good_image() const {
    std::ofstream(folder_.file("good.bin"), std::ios::binary)
        << std::string(4 * 75 * disc::bytes_per_sector, '\0');
    const std::string cue = folder_.file("good.cue");
    std::ofstream(cue) << "FILE \"good.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    return cue;
  }

  // The one reason reported, checked to be the driver's and to be in the trace line of `command`
  // as it is: `command -> error "" because "reason"`.
  std::string the_reason_of(const std::string& command, MCIERROR error) {
    const std::vector<Reported> all = reported();
    EXPECT_EQ(all.size(), 1u);
    if (all.empty()) return {};
    EXPECT_EQ(all.front().source, "cdaudio");
    const std::string line =
        command + " -> " + std::to_string(error) + " \"\" because \"" + all.front().reason + "\"\n";
    const std::string trace = read_text(trace_path());
    EXPECT_NE(trace.find(line), std::string::npos) << "no line " << line << "in\n" << trace;
    return all.front().reason;
  }

  support::TempFolder folder_;
  DiagnosticsSink previous_;
  std::mutex mutex_;
  std::vector<Reported> reported_;
};

struct RefusedOpen {
  std::string name;
  // Writes what the open needs into the folder; returns the element to open.
  std::function<std::string(const support::TempFolder&)> make;
  MCIERROR error;
  std::string mentions;  // in the reason
};

std::string write(const support::TempFolder& folder, const std::string& name,
                  const std::string& text) {
  const std::string path = folder.file(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

class RefusedOpens : public FailureReasons, public ::testing::WithParamInterface<RefusedOpen> {};

TEST_P(RefusedOpens, AnswerTheirErrorAndTellWhy) {
  install();
  const std::string command = "open " + GetParam().make(folder_) + " type cdaudio alias cd";
  char reply[64] = "untouched";
  EXPECT_EQ(mciSendStringA(command.c_str(), reply, sizeof reply, 0), GetParam().error);
  EXPECT_STREQ(reply, "");
  const std::string reason = the_reason_of(command, GetParam().error);
  EXPECT_NE(reason.find(GetParam().mentions), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Elements, RefusedOpens,
    ::testing::ValuesIn(std::vector<RefusedOpen>{
        {"MissingImage", [](auto& f) { return f.file("gone.cue"); }, MCIERR_FILE_NOT_FOUND,
         "gone.cue: No such file"},
        {"CueLineWithoutATrackMode",
         [](auto& f) {
           write(f, "a.bin", std::string(75 * disc::bytes_per_sector, '\0'));
           return write(f, "a.cue", "FILE \"a.bin\" BINARY\n  TRACK 01\n    INDEX 01 00:00:00\n");
         },
         MCIERR_INVALID_FILE, "line 2: TRACK needs a number and a mode"},
        {"CueNamingAMissingDataFile",
         [](auto& f) { return write(f, "a.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n"); },
         MCIERR_INVALID_FILE, "gone.bin: No such file"},
        {"NrgOfFourBytes", [](auto& f) { return write(f, "a.nrg", "NER5"); }, MCIERR_INVALID_FILE,
         "no NRG footer"},
        {"Folder", [](auto& f) { return f.file(""); }, MCIERR_INVALID_FILE, "folder"},
        {"CharacterDevice", [](auto&) { return std::string("/dev/null"); }, MCIERR_INVALID_FILE,
         "/dev/null is a character device, not a CD drive"},
    }),
    support::case_name);

// What a backend of the driver's hands back for a drive that will not open: the driver answers
// the error it carries and reports the reason with it, whichever backend it comes from.
struct BackendFailure {
  std::string name;
  std::function<cdaudio::OpenedSource()> open;
  MCIERROR error;
  std::string reason;  // reported, and in the trace line; none when empty
  friend void PrintTo(const BackendFailure& c, std::ostream* out) { *out << c.name; }
};

class BackendFailures : public FailureReasons,
                        public ::testing::WithParamInterface<BackendFailure> {};

TEST_P(BackendFailures, AreAnsweredWithTheirErrorAndReason) {
  cdaudio::Backends backends = cdaudio::default_backends();
  backends.open_source = [open = GetParam().open](const std::string&) { return open(); };
  install_driver("cdaudio", cdaudio::make_driver(std::move(backends)));
  const std::string command = "open cdaudio alias cd";
  EXPECT_EQ(mciSendStringA(command.c_str(), nullptr, 0, 0), GetParam().error);
  if (GetParam().reason.empty()) {
    EXPECT_TRUE(reported().empty());
    const std::string line = command + " -> " + std::to_string(GetParam().error) + " \"\"\n";
    EXPECT_NE(read_text(trace_path()).find(line), std::string::npos) << line;
  } else {
    EXPECT_EQ(the_reason_of(command, GetParam().error), GetParam().reason);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Backends, BackendFailures,
    ::testing::ValuesIn(std::vector<BackendFailure>{
        {"FailureWithItsReason",
         [] {
           return cdaudio::SourceFailure{MCIERR_INVALID_FILE, "the disc is upside down"};
         },
         MCIERR_INVALID_FILE, "the disc is upside down"},
        {"FailureWithoutAReason",
         [] {
           return cdaudio::SourceFailure{MCIERR_FILE_NOT_FOUND, ""};
         },
         MCIERR_FILE_NOT_FOUND, ""},
        {"NullSource", [] { return cdaudio::OpenedSource(std::unique_ptr<disc::DiscSource>()); },
         MCIERR_DEVICE_NOT_INSTALLED, ""},
    }),
    support::case_name);

TEST_F(FailureReasons, AnOutputOfNoKnownNameIsNamedInTheReason) {
  install();
  setenv("MCI_CDAUDIO_OUTPUT", "loudspeaker", 1);
  const std::string command = "open " + good_image() + " type cdaudio alias cd";
  EXPECT_EQ(mciSendStringA(command.c_str(), nullptr, 0, 0), MCIERR_CANNOT_LOAD_DRIVER);
  EXPECT_NE(the_reason_of(command, MCIERR_CANNOT_LOAD_DRIVER).find("loudspeaker"),
            std::string::npos);
}

TEST_F(FailureReasons, APlayWhoseOutputWillNotStartSaysSo) {
  install([] { return std::make_unique<RefusingSink>(); });
  const std::string open = "open " + good_image() + " type cdaudio alias cd";
  ASSERT_EQ(mciSendStringA(open.c_str(), nullptr, 0, 0), 0u);
  EXPECT_EQ(mciSendStringA("play cd", nullptr, 0, 0), MCIERR_HARDWARE);
  EXPECT_EQ(the_reason_of("play cd", MCIERR_HARDWARE), "cannot play: the sound server went away");
  // The failed command's reason is its own: the next command's line carries none.
  char reply[64] = "";
  EXPECT_EQ(mciSendStringA("status cd mode", reply, sizeof reply, 0), 0u);
  EXPECT_NE(read_text(trace_path()).find("status cd mode -> 0 \"" + std::string(reply) + "\"\n"),
            std::string::npos);
}

TEST_F(FailureReasons, GoToStandardErrorWhenNoSinkIsSet) {
  install();
  set_diagnostics_sink({});
  const std::string command = "open " + folder_.file("gone.cue") + " type cdaudio alias cd";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(mciSendStringA(command.c_str(), nullptr, 0, 0), MCIERR_FILE_NOT_FOUND);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "cdaudio: cannot open " + folder_.file("gone.cue") + ": No such file or directory\n");
}

}  // namespace
}  // namespace platform::mci::testing
