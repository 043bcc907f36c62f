/*
 * Checks the string interface from the caller's side: what lands in the reply buffer for its
 * various sizes, and what the trace file records. The buffer tests fill the memory with '#'
 * beforehand, so that a byte written out of bounds shows. The trace tests steer the runtime
 * through the MCI_TRACE environment variable and read the file back from a temporary folder.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/tests/runtime_fixture.h"
#include "testing/support/temp_folder.h"

namespace platform::mci::testing {
namespace {

class ReplyBufferTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    open_alias("c");  // "info c product" answers "Fake drive", 10 characters
  }
};

TEST_F(ReplyBufferTest, ReplyThatFitsIsNulTerminatedAndNothingBeyondIsWritten) {
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  // Size 11 is the exact fit: 10 characters and the NUL. Bytes 11 to 15 lie beyond the stated size
  // and must keep their '#'.
  ASSERT_EQ(mciSendStringA("info c product", buffer, 11, 0), 0u);
  EXPECT_STREQ(buffer, "Fake drive");
  for (size_t i = 11; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
}

TEST_F(ReplyBufferTest, ReplyLongerThanTheBufferIsAnOverflowWithAnEmptyText) {
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  // One byte short: the 10 characters would fit, but not their NUL. No partial text is left, just
  // a NUL in byte 0.
  EXPECT_EQ(mciSendStringA("info c product", buffer, 10, 0), MCIERR_PARAM_OVERFLOW);
  EXPECT_EQ(buffer[0], '\0');
  for (size_t i = 1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
}

TEST_F(ReplyBufferTest, ZeroSizeBufferIsNeverWritten) {
  char buffer = '#';
  EXPECT_EQ(mciSendStringA("info c product", &buffer, 0, 0), MCIERR_PARAM_OVERFLOW);
  // "stop" has no reply text, so even a size of 0 is no overflow.
  EXPECT_EQ(mciSendStringA("stop c", &buffer, 0, 0), 0u);
  EXPECT_EQ(buffer, '#');
}

TEST_F(ReplyBufferTest, NullBufferIsAllowed) {
  EXPECT_EQ(mciSendStringA("info c product", nullptr, 128, 0), 0u);
  EXPECT_EQ(mciSendStringA(nullptr, nullptr, 0, 0), MCIERR_MISSING_COMMAND_STRING);
}

TEST_F(ReplyBufferTest, EmptyReplyAndErrorsLeaveAnEmptyText) {
  std::string reply;
  EXPECT_EQ(send("stop c", &reply), 0u);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(send("status c nonsense", &reply), MCIERR_UNRECOGNIZED_KEYWORD);
  EXPECT_EQ(reply, "");
}

class TraceTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_TRUE(folder_.ok());
  }
  // The environment belongs to the whole process, so a variable left set would turn tracing on for
  // later tests.
  void TearDown() override {
    ::unsetenv("MCI_TRACE");
    RuntimeTest::TearDown();
  }
  std::vector<std::string> lines() {
    std::ifstream in(path_);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  }

  support::TempFolder folder_{"mci-trace"};
  // Initialized from folder_, which therefore has to be declared before it.
  const std::string path_ = folder_.file("trace.log");
};

TEST_F(TraceTest, OneLinePerCommandWithResultAndReply) {
  ::setenv("MCI_TRACE", path_.c_str(), 1);
  const MCIDEVICEID id = open_alias("c");
  send("status c mode");
  send("bogus c");
  // The trace holds the full reply even though this caller passes no buffer for it.
  mciSendStringA("info c product", nullptr, 0, 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "open cdaudio alias c -> 0 \"" + std::to_string(id) + "\"",
                         "status c mode -> 0 \"stopped\"",
                         "bogus c -> 261 \"\"",
                         "info c product -> 0 \"Fake drive\"",
                     }));
}

TEST_F(TraceTest, OffWhenUnsetAndSilentWhenTheFileCannotBeOpened) {
  open_alias("c");
  EXPECT_FALSE(std::filesystem::exists(path_));
  ::setenv("MCI_TRACE", "/nonexistent-folder/trace.log", 1);
  // The folder does not exist, so no trace file can be created; the command must still answer
  // normally.
  std::string reply;
  EXPECT_EQ(send("status c mode", &reply), 0u);
  EXPECT_EQ(reply, "stopped");
}

}  // namespace
}  // namespace platform::mci::testing
