/*
 * Checks what the channel raises when a command fails, when its notification window is gone and
 * when it is attached twice. Each row works on a channel attached as cd1, then compares the error,
 * the commands that got as far as MCI and the id, which must survive the failure. A failed command
 * raises 10000 plus the MCI code, read as a signed number, with the text MCI has for that code.
 * The single tests at the end cover the window checks of Attach and hWndNotify and a direct use of
 * ErrorDescription.
 */
#include <functional>
#include <string>
#include <vector>

#include "testing/support/case_name.h"

#include "mci/tests/channel_fixture.h"

namespace mci {
namespace {

constexpr HWND live_window = 41;

struct ErrorCase {
  std::string name;
  std::function<void(ChannelFixture&)> setup;
  std::function<void(MCIDevice&)> action;
  Raised raised;
  std::vector<std::string> sent;  // the command strings that reached MCI
};

void send_status(MCIDevice& channel) { channel.SendCommand("status <ID> mode"); }

std::vector<ErrorCase> error_cases() {
  const std::string not_defined = "Error not defined by MCI!";
  return {
      {"mci_failure",
       [](ChannelFixture& f) {
         // This reply fills the buffer and fails at once. The nonzero result decides: the text
         // "ignored" appears nowhere in the expected error.
         f.services->reply("ignored", 263);
         f.services->error_text(263, "The specified device is not open or is not recognized.");
       },
       send_status,
       {10263, "MCIDevice.SendCommand", "The specified device is not open or is not recognized."},
       {"status cd1 mode"}},
      {"drive_held_by_another_program",
       [](ChannelFixture& f) {
         f.services->fail(291);
         f.services->error_text(291, "The device is in use.");
       },
       send_status,
       {10291, "MCIDevice.SendCommand", "The device is in use."},
       {"status cd1 mode"}},
      {"close_all_failure",
       [](ChannelFixture& f) {
         // The expected source is MCIDevice.SendCommand although the action is CloseAll, so a
         // handler cannot tell the two apart by the source.
         f.services->fail(261);
         f.services->error_text(261, "Unknown command.");
       },
       [](MCIDevice& channel) { channel.CloseAll(); },
       {10261, "MCIDevice.SendCommand", "Unknown command."},
       {"close all"}},
      {"code_without_text",
       [](ChannelFixture& f) { f.services->fail(999); },
       send_status,
       {10000, "MCIDevice.ErrorDescription", not_defined},
       {"status cd1 mode"}},
      {"utf16_error_text",
       [](ChannelFixture& f) {
         f.services->fail(300);
         // Two bytes per character, closed by a NUL unit. The plain "Disc error" expected below
         // shows that error texts are converted from UTF-16 just as replies are.
         f.services->error_bytes(300, utf16le(u"Disc error", with_nul));
       },
       send_status,
       {10300, "MCIDevice.SendCommand", "Disc error"},
       {"status cd1 mode"}},
      {"largest_code_that_fits",
       [](ChannelFixture& f) {
         // 2147473647 + 10000 is 2147483647, the largest signed 32-bit number, so this code still
         // passes.
         f.services->fail(2147473647u);
         f.services->error_text(2147473647u, "big");
       },
       send_status,
       {2147483647, "MCIDevice.SendCommand", "big"},
       {"status cd1 mode"}},
      {"code_that_overflows",
       [](ChannelFixture& f) {
         // One more than the row before makes 2147483648 and overflows, although a text is known.
         // The next row has a code that would overflow too but no text, and expects 10000: the
         // missing text is noticed before the sum matters.
         f.services->fail(2147473648u);
         f.services->error_text(2147473648u, "too big");
       },
       send_status,
       overflow_raised,
       {"status cd1 mode"}},
      {"overflowing_code_without_text",
       [](ChannelFixture& f) { f.services->fail(2147483647u); },
       send_status,
       {10000, "MCIDevice.ErrorDescription", not_defined},
       {"status cd1 mode"}},
      {"code_with_top_bit_set",
       [](ChannelFixture& f) {
         // Read as signed, these bits are -2147483647. Adding 10000 gives -2147473647, which is in
         // range, so the error number is negative and no overflow is raised.
         f.services->fail(0x80000001u);
         f.services->error_text(0x80000001u, "driver");
       },
       send_status,
       {10000 - 2147483647, "MCIDevice.SendCommand", "driver"},
       {"status cd1 mode"}},
      {"all_bits_set",
       [](ChannelFixture& f) {
         // All bits set reads as -1, and 10000 - 1 gives 9999.
         f.services->fail(0xFFFFFFFFu);
         f.services->error_text(0xFFFFFFFFu, "minus one");
       },
       send_status,
       {9999, "MCIDevice.SendCommand", "minus one"},
       {"status cd1 mode"}},
      {"notify_window_closed",
       [](ChannelFixture& f) {
         // The window must be open while the handle is set, since hWndNotify tests it. Closing it
         // afterwards leaves the channel with a dead handle, which the next send must find before
         // anything goes to MCI; hence the empty list of commands.
         f.services->open_window(live_window);
         f.channel.hWndNotify(live_window);
         f.services->close_window(live_window);
       },
       send_status,
       {5, "", "Bad window handle for notification"},
       {}},
      {"close_all_with_closed_window",
       [](ChannelFixture& f) {
         // CloseAll makes the same window test, although its command names no device.
         f.services->open_window(live_window);
         f.channel.hWndNotify(live_window);
         f.services->close_window(live_window);
       },
       [](MCIDevice& channel) { channel.CloseAll(); },
       {5, "", "Bad window handle for notification"},
       {}},
      {"second_attach",
       [](ChannelFixture&) {},
       [](MCIDevice& channel) { channel.Attach("cd1"); },
       invalid_argument_raised,
       {}},
      {"error_description_of_unknown_code",
       [](ChannelFixture&) {},
       [](MCIDevice& channel) { channel.ErrorDescription(-5); },
       {10000, "MCIDevice.ErrorDescription", not_defined},
       {}},
  };
}

class ChannelErrorTest : public ::testing::TestWithParam<ErrorCase> {
 protected:
  ChannelFixture f;
};

TEST_P(ChannelErrorTest, RaisesAndSendsOnlyWhatGoesBefore) {
  const auto& c = GetParam();
  f.channel.Attach("cd1");
  // Runs after Attach because some rows change the channel itself, and so that the row
  // second_attach really makes the second one.
  c.setup(f);
  EXPECT_TRUE(raises([&] { c.action(f.channel); }, c.raised));
  EXPECT_EQ(f.services->sent_commands(), c.sent);
  EXPECT_EQ(f.channel.ID(), "cd1");
}

INSTANTIATE_TEST_SUITE_P(Errors, ChannelErrorTest, ::testing::ValuesIn(error_cases()),
                         support::case_name);

TEST(MCIDevice, AttachWithoutWindowStoresNothing) {
  ChannelFixture f;
  // Window 1234 was never opened. The handle is tested before anything is stored, so neither the
  // id nor the window may remain.
  EXPECT_TRUE(raises([&] { f.channel.Attach("cd1", 1234); },
                     {380, "", "cd1 notification window does not exist"}));
  EXPECT_EQ(f.channel.ID(), "");
  EXPECT_EQ(f.channel.hWndNotify(), 0);
  // Had the first attempt kept its id, this would raise error 5 as a second attach.
  f.channel.Attach("cd2");
  EXPECT_EQ(f.channel.ID(), "cd2");
}

TEST(MCIDevice, NotifyWindowWriteIsTested) {
  ChannelFixture f;
  f.services->open_window(live_window);
  f.channel.hWndNotify(live_window);
  // A refused handle leaves the earlier one in force.
  EXPECT_TRUE(raises([&] { f.channel.hWndNotify(99); }, {380, "", "Invalid Window Handle"}));
  EXPECT_EQ(f.channel.hWndNotify(), static_cast<std::int32_t>(live_window));
  f.services->close_window(live_window);
  f.channel.hWndNotify(0);  // always accepted
  EXPECT_EQ(f.channel.hWndNotify(), 0);
  // Window 41 is closed by now, so this send gets through only because the handle was set back to
  // 0. No id is attached, so the placeholder becomes nothing and two spaces remain.
  EXPECT_EQ(f.channel.SendCommand("status <ID> mode"), "");
  EXPECT_EQ(f.services->sent_commands(), std::vector<std::string>{"status  mode"});
}

TEST(MCIDevice, ErrorDescriptionIsCleaned) {
  ChannelFixture f;
  // ErrorDescription takes the bare MCI code, here 263, without the 10000 that raised errors
  // carry.
  f.services->error_text(263, "Not open.");
  EXPECT_EQ(f.channel.ErrorDescription(263), "Not open.");
  EXPECT_EQ(f.services->calls(),
            (std::vector<std::string>{"mciGetErrorStringA(263, 128)", "IsTextUnicode(128, 15)"}));
}

}  // namespace
}  // namespace mci
