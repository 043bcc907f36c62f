/*
 * Checks the channel operations that address a device by number, comparing the outcome and the
 * exact list of service calls. Each row scripts the recorder, attaches an id, runs one action and
 * names a result or an error. Except for LongID, the id must read as a number before MCI is
 * called, so rows with an alias expect an error and no calls. The last two tests follow a yield
 * procedure and its data through writing and reading.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/support/case_name.h"

#include "mci/tests/channel_fixture.h"

namespace mci {
namespace {

struct IdCase {
  std::string name;
  std::string id;  // empty: never attached
  std::function<void(testing::RecordingMciServices&)> setup;
  std::function<std::int64_t(MCIDevice&)> action;
  std::optional<std::int64_t> result;  // none: raises
  // Compared only when `result` is empty; rows with a result fill it with an empty value.
  Raised raised;
  std::vector<std::string> calls;  // the calls of MCI services, in order
};

std::int64_t creator(MCIDevice& channel) { return channel.Creator(); }
std::int64_t long_id(MCIDevice& channel) { return channel.LongID(); }
// SendLongCommand gives the table no value to compare, so a fixed 0 is returned; a result of 0 in
// such a row means that nothing was raised.
std::int64_t send_play(MCIDevice& channel) {
  channel.SendLongCommand(2054, 2, 5000);
  return 0;
}
std::int64_t read_yield(MCIDevice& channel) { return channel.YieldProc(); }
std::int64_t write_yield(MCIDevice& channel) {
  channel.YieldProc(1234, 5);
  return 0;
}

void nothing(testing::RecordingMciServices&) {}
// Registers the number 12 and the alias cd1 separately, so a row shows which one an operation
// uses. LongID with the id "12" gives 0, because that text is looked up as a name and only cd1 is
// known as one.
void device_12(testing::RecordingMciServices& s) {
  s.creator_task(12, 4242);
  s.device_id("cd1", 12);
}

std::vector<IdCase> id_cases() {
  const Raised none{};
  // An id of -1 is a valid number and reaches MCI as 4294967295, the same 32 bits read as
  // unsigned. The recorder knows no task for it and answers 0, which Creator turns into error
  // 12345. An id of 2147483648 fails earlier, with an overflow and no call.
  return {
      {"long_id_of_alias", "cd1", device_12, long_id, 12, none, {"mciGetDeviceIDA(\"cd1\")"}},
      {"long_id_of_number_text", "12", device_12, long_id, 0, none, {"mciGetDeviceIDA(\"12\")"}},
      {"long_id_before_attach", "", nothing, long_id, 0, none, {"mciGetDeviceIDA(\"\")"}},
      {"creator_of_number", "12", device_12, creator, 4242, none, {"mciGetCreatorTask(12)"}},
      {"creator_with_blanks_and_sign",
       " +12 ",
       device_12,
       creator,
       4242,
       none,
       {"mciGetCreatorTask(12)"}},
      {"creator_of_unknown_device",
       "13",
       device_12,
       creator,
       std::nullopt,
       {12345, "Tonbrook.MciDeviceCreator", "Invalid DeviceID/Alias!"},
       {"mciGetCreatorTask(13)"}},
      {"creator_of_negative_number",
       "-1",
       nothing,
       creator,
       std::nullopt,
       {12345, "Tonbrook.MciDeviceCreator", "Invalid DeviceID/Alias!"},
       {"mciGetCreatorTask(4294967295)"}},
      {"creator_of_alias", "cd1", device_12, creator, std::nullopt, type_mismatch_raised, {}},
      {"creator_before_attach", "", device_12, creator, std::nullopt, type_mismatch_raised, {}},
      {"creator_of_huge_number",
       "2147483648",
       device_12,
       creator,
       std::nullopt,
       overflow_raised,
       {}},
      {"yield_read_of_alias", "cd1", nothing, read_yield, std::nullopt, type_mismatch_raised, {}},
      {"yield_write_of_alias", "cd1", nothing, write_yield, std::nullopt, type_mismatch_raised, {}},
      {"yield_write_refused",
       "12",
       nothing,
       write_yield,
       std::nullopt,
       invalid_argument_raised,
       {"mciSetYieldProc(12, 1234, 5)"}},
      {"yield_read_without_procedure", "12", nothing, read_yield, 0, none, {"mciGetYieldProc(12)"}},
      {"long_command", "12", nothing, send_play, 0, none, {"mciSendCommandA(12, 2054, 2, 5000)"}},
      {"long_command_of_alias", "cd1", nothing, send_play, std::nullopt, type_mismatch_raised, {}},
      {"long_command_before_attach",
       "",
       nothing,
       send_play,
       std::nullopt,
       type_mismatch_raised,
       {}},
      {"long_command_failure",
       "12",
       [](testing::RecordingMciServices& s) {
         // The error number is 10000 + 282 = 10282, and its text is fetched and tested for UTF-16
         // before the error is raised. In the next row code 283 has no text: the number is then a
         // flat 10000 and the UTF-16 test is not reached.
         s.command_result(282);
         s.error_text(282, "Bad parameter block.");
       },
       send_play,
       std::nullopt,
       {10282, "MCIDevice.SendLongCommand", "Bad parameter block."},
       {"mciSendCommandA(12, 2054, 2, 5000)", "mciGetErrorStringA(282, 128)",
        "IsTextUnicode(128, 15)"}},
      {"long_command_code_without_text",
       "12",
       [](testing::RecordingMciServices& s) { s.command_result(283); },
       send_play,
       std::nullopt,
       {10000, "MCIDevice.ErrorDescription", "Error not defined by MCI!"},
       {"mciSendCommandA(12, 2054, 2, 5000)", "mciGetErrorStringA(283, 128)"}},
      {"long_command_overflow",
       "12",
       [](testing::RecordingMciServices& s) {
         // 10000 + 2147473648 is 2147483648, one more than a signed 32-bit number holds. The
         // expected calls show that the text is still fetched before the overflow is raised.
         s.command_result(2147473648u);
         s.error_text(2147473648u, "x");
       },
       send_play,
       std::nullopt,
       overflow_raised,
       {"mciSendCommandA(12, 2054, 2, 5000)", "mciGetErrorStringA(2147473648, 128)",
        "IsTextUnicode(128, 15)"}},
  };
}

class DeviceIdTest : public ::testing::TestWithParam<IdCase> {
 protected:
  ChannelFixture f;
};

TEST_P(DeviceIdTest, CallsMciWithTheIdNumber) {
  const auto& c = GetParam();
  c.setup(*f.services);
  // Attaching without a window makes no service call, so the list compared at the end holds just
  // the calls of the action.
  if (!c.id.empty()) f.channel.Attach(c.id);
  // The channel's flags play no part in these services.
  f.channel.Wait(true);
  if (c.result) {
    EXPECT_EQ(c.action(f.channel), *c.result);
  } else {
    EXPECT_TRUE(raises([&] { c.action(f.channel); }, c.raised));
  }
  // Stands after both branches, so the calls are also checked when the action raises.
  EXPECT_EQ(f.services->calls(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Services, DeviceIdTest, ::testing::ValuesIn(id_cases()),
                         support::case_name);

TEST(YieldProc, WriteThenReadGivesProcedureAndData) {
  ChannelFixture f;
  // Without this the recorder refuses the write and the channel raises error 5, as in the row
  // yield_write_refused.
  f.services->yield_device(12);
  f.channel.Attach("12");
  f.channel.YieldProc(1234, 77);
  // Differs from the 77 expected below, so a read that wrote nothing would be noticed.
  std::int32_t data = -1;
  EXPECT_EQ(f.channel.YieldProc(&data), 1234);
  EXPECT_EQ(data, 77);

  f.channel.YieldProc(5);  // no procedure address
  EXPECT_EQ(f.channel.YieldProc(&data), 0);
  // The data comes back although the procedure is null, because the recorder keeps both as a pair.
  EXPECT_EQ(data, 5);
  // Index 2 is the third call, after the first write and the first read.
  EXPECT_EQ(f.services->calls()[2], "mciSetYieldProc(12, 0, 5)");
}

TEST(YieldProc, ReadLeavesDataWhenMciWritesNone) {
  ChannelFixture f;
  f.channel.Attach("12");
  // Device 12 has no procedure, so the service leaves its output alone. The channel must then keep
  // the caller's 31 and not store a zero of its own.
  std::int32_t data = 31;
  EXPECT_EQ(f.channel.YieldProc(&data), 0);
  EXPECT_EQ(data, 31);
}

}  // namespace
}  // namespace mci
