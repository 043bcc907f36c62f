/*
 * Sends MCI messages with binary parameter blocks through mciSendCommandA and checks how flags and
 * fields become driver commands, error codes and values written back to the caller. The
 * single-message checks are rows of a table: a lambda sends the message, and the parameterized
 * test compares the error and the driver's log with the row. The log is emptied after the device
 * is opened, so a row is judged by its own message. Small helpers fill the parameter blocks for
 * the rows. The tests after the table cover what a row cannot hold: fields written into the
 * caller's block, and sequences of messages.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/tests/describe.h"
#include "platform/mci/tests/runtime_fixture.h"
#include "testing/support/case_name.h"

namespace platform::mci::testing {
namespace {

// mciSendCommandA takes its parameter block as an integer, so the address is cast. A temporary
// does not bind to this reference, which keeps a caller from passing the address of a block that
// is already gone.
template <typename Block>
DWORD_PTR address(Block& block) {
  return reinterpret_cast<DWORD_PTR>(&block);
}

// The defaults let a row name only what matters to it: a success leaves out the error, a failure
// leaves out the expected text. The row test_flag_does_not_run leaves out both, which means
// success with nothing reaching the driver.
struct MessageCase {
  std::string name = {};
  std::function<MCIERROR(MCIDEVICEID)> send = {};
  MCIERROR error = 0;
  std::string expected = {};  // describe() of what the driver got; empty: nothing reached it
};

// GoogleTest prints a parameter through this operator, so a failing case shows its name and not
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const MessageCase& c) { return out << c.name; }

class CommandMessage : public RuntimeTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(CommandMessage, MapsToTheDriverCommandOrFails) {
  const MCIDEVICEID id = open_alias("c");
  // Empties the log, so that anything recorded while opening is not counted as the effect of the
  // message.
  log_->take_commands();
  EXPECT_EQ(GetParam().send(id), GetParam().error);
  const auto commands = log_->take_commands();
  // An empty text is a claim of its own: the message was refused or only tested before it got to
  // the driver. A command that slips through fails the case even when the error code is right.
  if (GetParam().expected.empty()) {
    EXPECT_TRUE(commands.empty());
  } else {
    // Exactly one command per message, also when a message changes several things at once. The
    // assert ends the test here if the log is empty, before commands[0] is read.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(describe(commands[0]), GetParam().expected);
  }
}

// The track is stored whether or not the flags hold MCI_TRACK, and the flag decides whether it
// counts: the type_track item without the flag is a missing parameter, and with an item that has
// no track, such as mode, the flag is an incompatible one.
MCIERROR status(MCIDEVICEID id, DWORD_PTR flags, DWORD item, DWORD track = 0) {
  MCI_STATUS_PARMS parms;
  parms.dwItem = item;
  parms.dwTrack = track;
  return mciSendCommandA(id, MCI_STATUS, flags, address(parms));
}

// Both fields are filled for every call, and the flags say which of them are meant. With
// MCI_SET_DOOR_OPEN alone the two zeros are not read as a time format or a channel, and the driver
// gets just "set door=open".
MCIERROR set(MCIDEVICEID id, DWORD_PTR flags, DWORD time_format = 0, DWORD audio = 0) {
  MCI_SET_PARMS parms;
  parms.dwTimeFormat = time_format;
  parms.dwAudio = audio;
  return mciSendCommandA(id, MCI_SET, flags, address(parms));
}

MCIERROR getdevcaps(MCIDEVICEID id, DWORD_PTR flags, DWORD item) {
  MCI_GETDEVCAPS_PARMS parms;
  parms.dwItem = item;
  return mciSendCommandA(id, MCI_GETDEVCAPS, flags, address(parms));
}

// The text that comes back is dropped, because the rows check only the error and the driver
// command. The buffer must still be given for the call to be complete; its contents are tested in
// InfoCopiesTheTextOrOverflows.
MCIERROR info(MCIDEVICEID id, DWORD_PTR flags) {
  char text[64];
  MCI_INFO_PARMSA parms;
  parms.lpstrReturn = text;
  parms.dwRetSize = sizeof text;
  return mciSendCommandA(id, MCI_INFO, flags, address(parms));
}

// In the expected texts "#" marks a position passed on as the plain number from the block. Rows
// with an error pin down which check answers: a missing block, a missing choice, two choices that
// exclude each other, or a flag the message does not know.
const std::vector<MessageCase> cases = {
    {.name = "play_from_to",
     .send =
         [](MCIDEVICEID id) {
           MCI_PLAY_PARMS parms;
           // Low byte 1 is the minute and the next byte 2 the second, so the number is 1 + 2 * 256
           // = 513. The driver is expected to get #513, which shows that the value is not
           // converted on its way there.
           parms.dwFrom = 0x000201;  // msf 01:02:00 packed
           parms.dwTo = 3;
           return mciSendCommandA(id, MCI_PLAY, MCI_FROM | MCI_TO, address(parms));
         },
     .expected = "play from=#513 to=#3"},
    {.name = "play_no_block",
     .send = [](MCIDEVICEID id) { return mciSendCommandA(id, MCI_PLAY, 0, 0); },
     .expected = "play"},
    {.name = "play_from_without_block",
     .send = [](MCIDEVICEID id) { return mciSendCommandA(id, MCI_PLAY, MCI_FROM, 0); },
     .error = MCIERR_NULL_PARAMETER_BLOCK},
    {.name = "seek_to",
     .send =
         [](MCIDEVICEID id) {
           MCI_SEEK_PARMS parms;
           // The target is read from the block only because MCI_TO is set; seeking to the start or
           // the end needs no block at all, as the next rows show.
           parms.dwTo = 2000;
           return mciSendCommandA(id, MCI_SEEK, MCI_TO, address(parms));
         },
     .expected = "seek to=#2000"},
    {.name = "seek_to_start",
     .send = [](MCIDEVICEID id) { return mciSendCommandA(id, MCI_SEEK, MCI_SEEK_TO_START, 0); },
     .expected = "seek to_start"},
    {.name = "seek_to_end",
     .send = [](MCIDEVICEID id) { return mciSendCommandA(id, MCI_SEEK, MCI_SEEK_TO_END, 0); },
     .expected = "seek to_end"},
    {.name = "seek_nowhere",
     .send = [](MCIDEVICEID id) { return mciSendCommandA(id, MCI_SEEK, 0, 0); },
     .error = MCIERR_MISSING_PARAMETER},
    {.name = "seek_two_targets",
     .send =
         [](MCIDEVICEID id) {
           // A seek needs exactly one target: none is a missing parameter, as in the row above,
           // and two are incompatible even though each is valid alone.
           return mciSendCommandA(id, MCI_SEEK, MCI_SEEK_TO_START | MCI_SEEK_TO_END, 0);
         },
     .error = MCIERR_FLAGS_NOT_COMPATIBLE},
    {.name = "stop",
     .send = [](MCIDEVICEID id) { return mciSendCommandA(id, MCI_STOP, MCI_WAIT, 0); },
     .expected = "stop"},
    {.name = "pause",
     .send = [](MCIDEVICEID id) { return mciSendCommandA(id, MCI_PAUSE, 0, 0); },
     .expected = "pause"},
    {.name = "resume",
     .send = [](MCIDEVICEID id) { return mciSendCommandA(id, MCI_RESUME, 0, 0); },
     .expected = "resume"},
    {.name = "status_mode",
     .send = [](MCIDEVICEID id) { return status(id, MCI_STATUS_ITEM, MCI_STATUS_MODE); },
     .expected = "status item=mode"},
    {.name = "status_position_track",
     .send =
         [](MCIDEVICEID id) {
           // MCI_TRACK makes the block's track part of the question, so the driver is asked for
           // the position of track 2 and not for the current one.
           return status(id, MCI_STATUS_ITEM | MCI_TRACK, MCI_STATUS_POSITION, 2);
         },
     .expected = "status item=position track=2"},
    {.name = "status_length_track",
     .send =
         [](MCIDEVICEID id) {
           return status(id, MCI_STATUS_ITEM | MCI_TRACK, MCI_STATUS_LENGTH, 4);
         },
     .expected = "status item=length track=4"},
    {.name = "status_start_position",
     .send =
         [](MCIDEVICEID id) {
           // MCI_STATUS_START turns the position item into a different one: the driver sees
           // start_position, not position with an extra flag.
           return status(id, MCI_STATUS_ITEM | MCI_STATUS_START, MCI_STATUS_POSITION);
         },
     .expected = "status item=start_position"},
    {.name = "status_type_track",
     .send =
         [](MCIDEVICEID id) {
           return status(id, MCI_STATUS_ITEM | MCI_TRACK, MCI_CDA_STATUS_TYPE_TRACK, 1);
         },
     .expected = "status item=type_track track=1"},
    {.name = "status_number_of_tracks",
     .send =
         [](MCIDEVICEID id) { return status(id, MCI_STATUS_ITEM, MCI_STATUS_NUMBER_OF_TRACKS); },
     .expected = "status item=number_of_tracks"},
    {.name = "status_type_track_without_track",
     .send = [](MCIDEVICEID id) { return status(id, MCI_STATUS_ITEM, MCI_CDA_STATUS_TYPE_TRACK); },
     .error = MCIERR_MISSING_PARAMETER},
    {.name = "status_track_with_mode",
     .send =
         [](MCIDEVICEID id) { return status(id, MCI_STATUS_ITEM | MCI_TRACK, MCI_STATUS_MODE, 1); },
     .error = MCIERR_FLAGS_NOT_COMPATIBLE},
    {.name = "status_without_item_flag",
     .send = [](MCIDEVICEID id) { return status(id, 0, MCI_STATUS_MODE); },
     .error = MCIERR_MISSING_PARAMETER},
    {.name = "status_unknown_item",
     .send = [](MCIDEVICEID id) { return status(id, MCI_STATUS_ITEM, 99); },
     .error = MCIERR_UNSUPPORTED_FUNCTION},
    {.name = "status_without_block",
     .send = [](MCIDEVICEID id) { return mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, 0); },
     .error = MCIERR_NULL_PARAMETER_BLOCK},
    {.name = "set_time_format_tmsf",
     .send = [](MCIDEVICEID id) { return set(id, MCI_SET_TIME_FORMAT, MCI_FORMAT_TMSF); },
     .expected = "set format=tmsf"},
    {.name = "set_time_format_ms",
     .send = [](MCIDEVICEID id) { return set(id, MCI_SET_TIME_FORMAT, MCI_FORMAT_MILLISECONDS); },
     .expected = "set format=milliseconds"},
    {.name = "set_time_format_smpte",
     .send = [](MCIDEVICEID id) { return set(id, MCI_SET_TIME_FORMAT, MCI_FORMAT_SMPTE_25); },
     .error = MCIERR_BAD_TIME_FORMAT},
    {.name = "set_door_open",
     .send = [](MCIDEVICEID id) { return set(id, MCI_SET_DOOR_OPEN); },
     .expected = "set door=open"},
    {.name = "set_door_both",
     .send = [](MCIDEVICEID id) { return set(id, MCI_SET_DOOR_OPEN | MCI_SET_DOOR_CLOSED); },
     .error = MCIERR_FLAGS_NOT_COMPATIBLE},
    {.name = "set_audio_right_off",
     .send =
         [](MCIDEVICEID id) {
           // The channel travels in dwAudio and the switch in the flags, and the driver gets the
           // two joined as "right:off". A channel without MCI_SET_ON or MCI_SET_OFF is refused, as
           // the next row shows.
           return set(id, MCI_SET_AUDIO | MCI_SET_OFF, 0, MCI_SET_AUDIO_RIGHT);
         },
     .expected = "set audio=right:off"},
    {.name = "set_audio_without_switch",
     .send = [](MCIDEVICEID id) { return set(id, MCI_SET_AUDIO, 0, MCI_SET_AUDIO_ALL); },
     .error = MCIERR_MISSING_PARAMETER},
    {.name = "set_several",
     .send =
         [](MCIDEVICEID id) {
           // Three changes in one message stay one driver command. Splitting them would fail the
           // count of one in the test body.
           return set(id, MCI_SET_TIME_FORMAT | MCI_SET_DOOR_CLOSED | MCI_SET_AUDIO | MCI_SET_ON,
                      MCI_FORMAT_MSF, MCI_SET_AUDIO_LEFT);
         },
     .expected = "set format=msf door=closed audio=left:on"},
    {.name = "set_nothing",
     .send = [](MCIDEVICEID id) { return set(id, 0); },
     .error = MCIERR_MISSING_PARAMETER},
    {.name = "info_identity",
     .send = [](MCIDEVICEID id) { return info(id, MCI_INFO_MEDIA_IDENTITY); },
     .expected = "info item=identity"},
    {.name = "info_upc",
     .send = [](MCIDEVICEID id) { return info(id, MCI_INFO_MEDIA_UPC); },
     .expected = "info item=upc"},
    {.name = "info_two_items",
     .send = [](MCIDEVICEID id) { return info(id, MCI_INFO_PRODUCT | MCI_INFO_MEDIA_UPC); },
     .error = MCIERR_FLAGS_NOT_COMPATIBLE},
    {.name = "info_file",
     .send = [](MCIDEVICEID id) { return info(id, MCI_INFO_FILE); },
     .error = MCIERR_UNRECOGNIZED_KEYWORD},
    {.name = "getdevcaps_can_eject",
     .send =
         [](MCIDEVICEID id) {
           return getdevcaps(id, MCI_GETDEVCAPS_ITEM, MCI_GETDEVCAPS_CAN_EJECT);
         },
     .expected = "capability item=can_eject"},
    {.name = "getdevcaps_device_type",
     .send =
         [](MCIDEVICEID id) {
           return getdevcaps(id, MCI_GETDEVCAPS_ITEM, MCI_GETDEVCAPS_DEVICE_TYPE);
         },
     .expected = "capability item=device_type"},
    {.name = "getdevcaps_unknown_item",
     .send = [](MCIDEVICEID id) { return getdevcaps(id, MCI_GETDEVCAPS_ITEM, 42); },
     .error = MCIERR_UNSUPPORTED_FUNCTION},
    {.name = "test_flag_does_not_run",
     .send = [](MCIDEVICEID id) { return mciSendCommandA(id, MCI_STOP, MCI_TEST, 0); }},
    {.name = "unknown_flag",
     .send = [](MCIDEVICEID id) { return mciSendCommandA(id, MCI_STOP, MCI_SEEK_TO_END, 0); },
     .error = MCIERR_UNRECOGNIZED_KEYWORD},
    {.name = "unknown_message",
     .send = [](MCIDEVICEID id) { return mciSendCommandA(id, 0x0812, 0, 0); },
     .error = MCIERR_UNRECOGNIZED_COMMAND},
    {.name = "unknown_device",
     .send = [](MCIDEVICEID id) { return mciSendCommandA(id + 500, MCI_STOP, 0, 0); },
     .error = MCIERR_INVALID_DEVICE_ID},
    {.name = "all_devices_play",
     .send = [](MCIDEVICEID) { return mciSendCommandA(MCI_ALL_DEVICE_ID, MCI_PLAY, 0, 0); },
     .error = MCIERR_CANNOT_USE_ALL},
};

// GoogleTest wants parameter names that are unique in the suite and made of letters, digits and
// underscores, so a new row needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Messages, CommandMessage, ::testing::ValuesIn(cases), support::case_name);

using CommandMessageResults = RuntimeTest;

TEST_F(CommandMessageResults, OpenWritesTheDeviceIdAndTakesTypeElementAndAlias) {
  MCI_OPEN_PARMSA open;
  open.lpstrDeviceType = "cdaudio";
  open.lpstrElementName = "/dev/sr2";
  open.lpstrAlias = "msg";
  // Opening is sent to device 0, as no id exists yet; the new id comes back in wDeviceID. The
  // assert stops the test on failure, since the field would then mean nothing to the checks below.
  ASSERT_EQ(mciSendCommandA(0, MCI_OPEN,
                            MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS | MCI_OPEN_SHAREABLE,
                            address(open)),
            0u);
  EXPECT_NE(open.wDeviceID, 0u);
  // The alias was given as "msg", so this lookup also shows that names match in any case.
  EXPECT_EQ(mciGetDeviceIDA("MSG"), open.wDeviceID);
  {
    // The inner block releases the log's mutex before the next open runs.
    std::lock_guard lock(log_->mutex);
    ASSERT_EQ(log_->opens.size(), 1u);
    EXPECT_EQ(log_->opens[0].element, "/dev/sr2");
    EXPECT_TRUE(log_->opens[0].shareable);
  }

  MCI_OPEN_PARMSA by_number;
  // With MCI_OPEN_TYPE_ID the type field holds a number cast to a pointer, which must not be read
  // as a string.
  by_number.lpstrDeviceType = reinterpret_cast<const char*>(uintptr_t{MCI_DEVTYPE_CD_AUDIO});
  ASSERT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID, address(by_number)), 0u);
  EXPECT_GT(by_number.wDeviceID, open.wDeviceID);
  // Without an alias or an element, the device goes by the name of its type.
  EXPECT_EQ(mciGetDeviceIDA("cdaudio"), by_number.wDeviceID);

  // A flag that needs the block fails on a null block; a block without any flag fails because it
  // names nothing to open.
  EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, 0), MCIERR_NULL_PARAMETER_BLOCK);
  MCI_OPEN_PARMSA nothing;
  EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, 0, address(nothing)), MCIERR_MISSING_PARAMETER);
}

TEST_F(CommandMessageResults, StatusAndGetdevcapsWriteTheValueIntoDwReturn) {
  const MCIDEVICEID id = open_alias("c");
  // The fake answer carries both a text and a number, so the checks can tell that the message form
  // hands back the number.
  log_->answer = [](const DriverCommand&) {
    DriverReply reply;
    reply.text = "ignored here";
    reply.value = 1088;
    return reply;
  };
  MCI_STATUS_PARMS status;
  status.dwItem = MCI_CDA_STATUS_TYPE_TRACK;
  status.dwTrack = 1;
  ASSERT_EQ(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK, address(status)), 0u);
  // The same 1088 comes back for both messages: here it equals the constant for an audio track,
  // and below it is compared as a plain number.
  EXPECT_EQ(status.dwReturn, MCI_CDA_TRACK_AUDIO);

  MCI_GETDEVCAPS_PARMS caps;
  caps.dwItem = MCI_GETDEVCAPS_HAS_AUDIO;
  ASSERT_EQ(mciSendCommandA(id, MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM, address(caps)), 0u);
  EXPECT_EQ(caps.dwReturn, 1088u);
}

TEST_F(CommandMessageResults, InfoCopiesTheTextOrOverflows) {
  const MCIDEVICEID id = open_alias("c");
  char text[16];
  // The filler makes a byte that was never written recognizable.
  std::memset(text, '#', sizeof text);
  MCI_INFO_PARMSA info;
  info.lpstrReturn = text;
  // "Fake drive" has 10 characters, so 11 bytes hold it with its terminating null and nothing to
  // spare. The "#" at index 11 shows that the copy stopped there.
  info.dwRetSize = 11;
  ASSERT_EQ(mciSendCommandA(id, MCI_INFO, MCI_INFO_PRODUCT, address(info)), 0u);
  EXPECT_STREQ(text, "Fake drive");
  EXPECT_EQ(text[11], '#');

  // One byte less leaves no room for the null. The caller gets an overflow error and an empty
  // text, not "Fake driv", the same rule mciSendStringA follows.
  info.dwRetSize = 10;
  EXPECT_EQ(mciSendCommandA(id, MCI_INFO, MCI_INFO_PRODUCT, address(info)), MCIERR_PARAM_OVERFLOW);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(mciSendCommandA(id, MCI_INFO, MCI_INFO_PRODUCT, 0), MCIERR_NULL_PARAMETER_BLOCK);
}

TEST_F(CommandMessageResults, BreakAndCloseAll) {
  const MCIDEVICEID id = open_alias("c");
  open_alias("d");
  MCI_BREAK_PARMS off;
  EXPECT_EQ(mciSendCommandA(id, MCI_BREAK, MCI_BREAK_OFF, address(off)), 0u);
  // Setting a key needs the block that holds it. The next call has a block but no flag, so neither
  // setting nor removing is asked for.
  EXPECT_EQ(mciSendCommandA(id, MCI_BREAK, MCI_BREAK_KEY, 0), MCIERR_NULL_PARAMETER_BLOCK);
  EXPECT_EQ(mciSendCommandA(id, MCI_BREAK, 0, address(off)), MCIERR_MISSING_PARAMETER);

  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
  // An id is dead as soon as its close returns. The close of all devices that follows still finds
  // "d", and the count of zero is checked without waiting.
  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(mciSendCommandA(MCI_ALL_DEVICE_ID, MCI_CLOSE, MCI_WAIT, 0), 0u);
  EXPECT_EQ(log_->sessions(), 0);
}

TEST_F(CommandMessageResults, SysinfoQuantityIsANumberAndNamesAreText) {
  open_alias("c");
  DWORD quantity = 0;
  MCI_SYSINFO_PARMSA count;
  // For a quantity the return pointer leads to a DWORD, not to text, and the size is that of the
  // number. Reading it as a string would be wrong here.
  count.lpstrReturn = reinterpret_cast<char*>(&quantity);
  count.dwRetSize = sizeof quantity;
  count.wDeviceType = MCI_DEVTYPE_CD_AUDIO;
  ASSERT_EQ(
      mciSendCommandA(0, MCI_SYSINFO, MCI_SYSINFO_QUANTITY | MCI_SYSINFO_OPEN, address(count)), 0u);
  EXPECT_EQ(quantity, 1u);

  char name[16] = {};
  MCI_SYSINFO_PARMSA first;
  first.lpstrReturn = name;
  first.dwRetSize = sizeof name;
  // Numbers start at 1. With MCI_SYSINFO_OPEN the answer is the open device's alias "c", not the
  // name of its type.
  first.dwNumber = 1;
  first.wDeviceType = MCI_DEVTYPE_CD_AUDIO;
  ASSERT_EQ(mciSendCommandA(0, MCI_SYSINFO, MCI_SYSINFO_NAME | MCI_SYSINFO_OPEN, address(first)),
            0u);
  EXPECT_STREQ(name, "c");
}

}  // namespace
}  // namespace platform::mci::testing
