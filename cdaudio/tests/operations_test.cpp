/*
 * Checks, from tables of cases, which command strings each player operation sends and what it
 * makes of the replies. A case holds scripted answers, an action on the player, the expected
 * result or error, and the expected commands. The single test body queues the answers, runs the
 * action, then compares the outcome and the full list of commands. Results are turned into text
 * first, so operations with different return types fit the same table. Three functions build the
 * tables, and each is instantiated as its own group at the end.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/support/case_name.h"

#include "cdaudio/tests/player_fixture.h"

namespace cdaudio {
namespace {

// Result codes that the scripted device returns for a refused command. SetUp() gives each a text,
// and the player is expected to raise them with 10000 added: 259 arrives as 10259 and 264 as
// 10264.
constexpr mci::MCIERROR unrecognized_keyword = 259;
constexpr mci::MCIERROR outside_range = 264;

// One scripted outcome of one command. A result of 0 is success and hands over the reply; for any
// other result the test body queues a failure and does not use the reply. That is why {"open"} is
// enough for a success and {.result = outside_range} for a refusal.
struct Answer {
  std::string reply = {};
  mci::MCIERROR result = 0;
};

// The three parts of an mci::RaisedError that the test compares. The source is empty for
// conversion and argument errors, and names the raising component for the others.
struct Raised {
  std::int32_t number;
  std::string source;
  std::string description;
};

// One row of the tables. Members that a row leaves out keep their empty defaults, and each default
// has a meaning: no answers, no result, no error expected, no commands expected.
struct OperationCase {
  std::string name = {};
  // May be shorter than the list of commands: the cases count on a command without a scripted
  // answer succeeding. A row that moves the position, for instance, scripts the mode but not the
  // play or seek that follows.
  std::vector<Answer> answers = {};  // the replies to the commands after the open, in order
  std::function<std::string(MciCDPlayer&)> action = {};
  std::string result = {};            // describe() of the result; empty for none
  // When this is set the test ignores the result member, so a row gives one or the other.
  std::optional<Raised> raised = {};  // instead of a result
  // The complete list in order, not a sample: an additional command fails the case just as a
  // missing one does. The alias is written as <ID>, since the real one contains the instance's
  // address and differs between runs.
  std::vector<std::string> commands = {};
};

using Action = std::function<std::string(MciCDPlayer&)>;

// Wraps an operation that returns a value. describe() gives the value's kind as well as its
// content where that matters, so "number 2000" and "text \"2000\"" stay distinct. Operations that
// return a std::string are written as plain lambdas in the tables instead.
template <typename F>
Action reads(F read) {
  // Captured by value, because the returned action is stored in a table and outlives this call.
  return [read](MciCDPlayer& p) { return describe(read(p)); };
}

// Wraps an operation that returns nothing. The empty string it yields equals the default of
// OperationCase::result, so the test body needs no separate path for such cases.
template <typename F>
Action does(F act) {
  return [act](MciCDPlayer& p) {
    act(p);
    return std::string();
  };
}

// Expected when a reply cannot be read as the wanted type, such as "twelve" for a track count or
// "maybe" for a boolean.
const Raised type_mismatch{13, "", "Type mismatch"};
// Expected when a reply is a number but lies outside the 32-bit range, such as 2147483648, one
// more than the largest value.
const Raised overflow{6, "", "Overflow"};
// Expected when the player itself rejects an argument; the rows that use it list no commands,
// which proves that nothing reached the device.
const Raised invalid_argument{5, "", "Invalid procedure call or argument"};
// The description is the text that SetUp() registers for the code, so the two must be changed
// together. The same holds for the next constant.
const Raised keyword_refused{10259, "MCIDevice.SendCommand", "Unknown keyword."};
const Raised range_refused{10264, "MCIDevice.SendCommand", "Out of range."};

// Makes codes that have no enumerator, such as 0 and 4. The enum has a fixed 32-bit underlying
// type, so the cast is well defined for every value of that type, and the operation really
// receives the odd code.
TimeFormatCode format(std::int32_t code) { return static_cast<TimeFormatCode>(code); }
SpeakerCode speaker(std::int32_t code) { return static_cast<SpeakerCode>(code); }

// Settings and state queries. Setting the wait flag sends nothing by itself, so its row runs
// GotoStart() afterwards and looks for the added "wait" in "seek <ID> to start wait". Replies that
// differ only in case are tested on purpose: "Open" does not count as an open door, and "TMSF" is
// an unknown time format whose error message quotes the reply. An empty reply is likewise an
// error, both for the time format and for a boolean.
std::vector<OperationCase> status_cases() {
  return {
      {.name = "wait_write_then_command",
       .action = does([](MciCDPlayer& p) {
         p.Wait(true);
         p.GotoStart();
       }),
       .commands = {"seek <ID> to start wait"}},
      {.name = "abort_key_off",
       .action = does([](MciCDPlayer& p) { p.AbortKey(0); }),
       .commands = {"break <ID> off"}},
      {.name = "abort_key_on",
       .action = does([](MciCDPlayer& p) { p.AbortKey(27); }),
       .commands = {"break <ID> on 27"}},
      {.name = "abort_key_negative",
       .action = does([](MciCDPlayer& p) { p.AbortKey(-3); }),
       .commands = {"break <ID> on -3"}},
      {.name = "door_open_write_true",
       .action = does([](MciCDPlayer& p) { p.DoorOpen(true); }),
       .commands = {"set <ID> door open"}},
      {.name = "door_open_write_false",
       .action = does([](MciCDPlayer& p) { p.DoorOpen(false); }),
       .commands = {"set <ID> door closed"}},
      {.name = "door_open_read_open",
       .answers = {{"open"}},
       .action = reads([](MciCDPlayer& p) { return p.DoorOpen(); }),
       .result = "true",
       .commands = {"status <ID> mode"}},
      {.name = "door_open_read_case_differs",
       .answers = {{"Open"}},
       .action = reads([](MciCDPlayer& p) { return p.DoorOpen(); }),
       .result = "false",
       .commands = {"status <ID> mode"}},
      {.name = "door_open_read_stopped",
       .answers = {{"stopped"}},
       .action = reads([](MciCDPlayer& p) { return p.DoorOpen(); }),
       .result = "false",
       .commands = {"status <ID> mode"}},
      {.name = "time_format_write_milliseconds",
       .action = does([](MciCDPlayer& p) { p.TimeFormat(TimeFormatCode::milliseconds); }),
       .commands = {"set <ID> time format milliseconds"}},
      {.name = "time_format_write_msf",
       .action = does([](MciCDPlayer& p) { p.TimeFormat(TimeFormatCode::msf); }),
       .commands = {"set <ID> time format msf"}},
      {.name = "time_format_write_tmsf",
       .action = does([](MciCDPlayer& p) { p.TimeFormat(TimeFormatCode::tmsf); }),
       .commands = {"set <ID> time format tmsf"}},
      {.name = "time_format_write_0",
       .action = does([](MciCDPlayer& p) { p.TimeFormat(format(0)); }),
       .raised = invalid_argument},
      {.name = "time_format_write_4",
       .action = does([](MciCDPlayer& p) { p.TimeFormat(format(4)); }),
       .raised = invalid_argument},
      {.name = "time_format_read_milliseconds",
       .answers = {{"milliseconds"}},
       .action = reads([](MciCDPlayer& p) { return p.TimeFormat(); }),
       .result = "format 1",
       .commands = {"status <ID> time format"}},
      {.name = "time_format_read_msf",
       .answers = {{"msf"}},
       .action = reads([](MciCDPlayer& p) { return p.TimeFormat(); }),
       .result = "format 2",
       .commands = {"status <ID> time format"}},
      {.name = "time_format_read_tmsf",
       .answers = {{"tmsf"}},
       .action = reads([](MciCDPlayer& p) { return p.TimeFormat(); }),
       .result = "format 3",
       .commands = {"status <ID> time format"}},
      {.name = "time_format_read_empty",
       .answers = {{""}},
       .action = reads([](MciCDPlayer& p) { return p.TimeFormat(); }),
       .raised = Raised{12345, "CdPlayer", "TimeFormat failed: (Format=) !"},
       .commands = {"status <ID> time format"}},
      {.name = "time_format_read_other_case",
       .answers = {{"TMSF"}},
       .action = reads([](MciCDPlayer& p) { return p.TimeFormat(); }),
       .raised = Raised{12345, "CdPlayer", "TimeFormat failed: (Format=TMSF) !"},
       .commands = {"status <ID> time format"}},
      {.name = "ready_true",
       .answers = {{"true"}},
       .action = reads([](MciCDPlayer& p) { return p.Ready(); }),
       .result = "true",
       .commands = {"status <ID> ready"}},
      {.name = "ready_not_a_boolean",
       .answers = {{"maybe"}},
       .action = reads([](MciCDPlayer& p) { return p.Ready(); }),
       .raised = type_mismatch,
       .commands = {"status <ID> ready"}},
      {.name = "present_false",
       .answers = {{"false"}},
       .action = reads([](MciCDPlayer& p) { return p.Present(); }),
       .result = "false",
       .commands = {"status <ID> media present"}},
      {.name = "present_empty",
       .answers = {{""}},
       .action = reads([](MciCDPlayer& p) { return p.Present(); }),
       .raised = type_mismatch,
       .commands = {"status <ID> media present"}},
      {.name = "state",
       .answers = {{"not ready"}},
       .action = [](MciCDPlayer& p) { return p.State(); },
       .result = "not ready",
       .commands = {"status <ID> mode"}},
  };
}

// Track and position operations, several of which send more than one command. Writing the track
// first asks where it starts, then asks for the mode, and then plays or seeks: the answers
// "120000" and "playing" must lead to "play <ID> from 120000". When the first command is refused,
// only that one may appear in the list. The position rows also fix how values are written into a
// command: 2000.0 becomes "2000", 1.5 stays "1.5", and an empty value leaves nothing after "to ".
std::vector<OperationCase> track_cases() {
  // The length rows depend on the time format that is asked for first. Milliseconds must give a
  // number, so "50:00:00" is a type mismatch there, while msf passes the same kind of text
  // through. With tmsf the track count goes in front of the last track's length, padded to two
  // digits: 9 gives "09:04:05:06", -1 gives "-01:00:01:00" and 100 keeps its three digits. The
  // count -2147483648 is included because its positive value does not fit 32 bits.
  return {
      {.name = "tracks",
       .answers = {{"12"}},
       .action = reads([](MciCDPlayer& p) { return p.Tracks(); }),
       .result = "12",
       .commands = {"status <ID> number of tracks"}},
      {.name = "tracks_not_a_number",
       .answers = {{"twelve"}},
       .action = reads([](MciCDPlayer& p) { return p.Tracks(); }),
       .raised = type_mismatch,
       .commands = {"status <ID> number of tracks"}},
      {.name = "track",
       .answers = {{"4"}},
       .action = reads([](MciCDPlayer& p) { return p.Track(); }),
       .result = "4",
       .commands = {"status <ID> current Track"}},
      {.name = "track_out_of_range",
       .answers = {{"2147483648"}},
       .action = reads([](MciCDPlayer& p) { return p.Track(); }),
       .raised = overflow,
       .commands = {"status <ID> current Track"}},
      {.name = "track_write_while_playing",
       .answers = {{"120000"}, {"playing"}},
       .action = does([](MciCDPlayer& p) { p.Track(2); }),
       .commands = {"status <ID> position track 2", "status <ID> mode", "play <ID> from 120000"}},
      {.name = "track_write_while_stopped",
       .answers = {{"02:00:00:00"}, {"stopped"}},
       .action = does([](MciCDPlayer& p) { p.Track(2); }),
       .commands = {"status <ID> position track 2", "status <ID> mode",
                    "seek <ID> to 02:00:00:00"}},
      {.name = "track_write_refused",
       .answers = {{.result = outside_range}},
       .action = does([](MciCDPlayer& p) { p.Track(99); }),
       .raised = range_refused,
       .commands = {"status <ID> position track 99"}},
      {.name = "track_type_audio",
       .answers = {{"audio"}},
       .action = reads([](MciCDPlayer& p) { return p.TrackType(5); }),
       .result = "0",
       .commands = {"status <ID> type track 5"}},
      {.name = "track_type_case_differs",
       .answers = {{"Audio"}},
       .action = reads([](MciCDPlayer& p) { return p.TrackType(5); }),
       .result = "1",
       .commands = {"status <ID> type track 5"}},
      {.name = "track_type_other_negative_track",
       .answers = {{"other"}},
       .action = reads([](MciCDPlayer& p) { return p.TrackType(-1); }),
       .result = "1",
       .commands = {"status <ID> type track -1"}},
      {.name = "position_write_playing",
       .answers = {{"playing"}},
       .action = does([](MciCDPlayer& p) { p.Position(PositionValue("01:02:03:04")); }),
       .commands = {"status <ID> mode", "play <ID> from 01:02:03:04"}},
      {.name = "position_write_stopped",
       .answers = {{"stopped"}},
       .action = does([](MciCDPlayer& p) { p.Position(PositionValue(2000.0)); }),
       .commands = {"status <ID> mode", "seek <ID> to 2000"}},
      {.name = "position_write_open",
       .answers = {{"open"}},
       .action = does([](MciCDPlayer& p) { p.Position(PositionValue(1.5)); }),
       .commands = {"status <ID> mode", "seek <ID> to 1.5"}},
      {.name = "position_write_other_case",
       .answers = {{"Playing"}},
       .action = does([](MciCDPlayer& p) { p.Position(PositionValue(-20.0)); }),
       .commands = {"status <ID> mode", "seek <ID> to -20"}},
      {.name = "position_write_empty",
       .answers = {{"paused"}},
       .action = does([](MciCDPlayer& p) { p.Position(PositionValue()); }),
       .commands = {"status <ID> mode", "seek <ID> to "}},
      {.name = "position_write_mode_fails",
       .answers = {{.result = unrecognized_keyword}},
       .action = does([](MciCDPlayer& p) { p.Position(PositionValue(2000.0)); }),
       .raised = keyword_refused,
       .commands = {"status <ID> mode"}},
      {.name = "position_read_milliseconds",
       .answers = {{"2000"}},
       .action = reads([](MciCDPlayer& p) { return p.Position(); }),
       .result = "number 2000",
       .commands = {"status <ID> position"}},
      {.name = "position_read_tmsf",
       .answers = {{"01:00:02:00"}},
       .action = reads([](MciCDPlayer& p) { return p.Position(); }),
       .result = "text \"01:00:02:00\"",
       .commands = {"status <ID> position"}},
      {.name = "track_start",
       .answers = {{"185000"}},
       .action = reads([](MciCDPlayer& p) { return p.TrackStart(3); }),
       .result = "number 185000",
       .commands = {"status <ID> position track 3"}},
      {.name = "track_length_digits_stay_text",
       .answers = {{"2000"}},
       .action = [](MciCDPlayer& p) { return "text \"" + p.TrackLength(2) + "\""; },
       .result = "text \"2000\"",
       .commands = {"status <ID> length track 2"}},
      {.name = "start",
       .answers = {{"00:02:00"}},
       .action = reads([](MciCDPlayer& p) { return p.Start(); }),
       .result = "text \"00:02:00\"",
       .commands = {"status <ID> start position"}},
      {.name = "length_milliseconds",
       .answers = {{"milliseconds"}, {"3000000"}},
       .action = reads([](MciCDPlayer& p) { return p.Length(); }),
       .result = "number 3000000",
       .commands = {"status <ID> time format", "status <ID> length"}},
      {.name = "length_milliseconds_not_a_number",
       .answers = {{"milliseconds"}, {"50:00:00"}},
       .action = reads([](MciCDPlayer& p) { return p.Length(); }),
       .raised = type_mismatch,
       .commands = {"status <ID> time format", "status <ID> length"}},
      {.name = "length_tmsf_9_tracks",
       .answers = {{"tmsf"}, {"9"}, {"04:05:06"}},
       .action = reads([](MciCDPlayer& p) { return p.Length(); }),
       .result = "text \"09:04:05:06\"",
       .commands = {"status <ID> time format", "status <ID> number of tracks",
                    "status <ID> length track 9"}},
      {.name = "length_tmsf_100_tracks",
       .answers = {{"tmsf"}, {"100"}, {"01:00:00"}},
       .action = reads([](MciCDPlayer& p) { return p.Length(); }),
       .result = "text \"100:01:00:00\"",
       .commands = {"status <ID> time format", "status <ID> number of tracks",
                    "status <ID> length track 100"}},
      {.name = "length_tmsf_0_tracks",
       .answers = {{"tmsf"}, {"0"}, {"00:00:00"}},
       .action = reads([](MciCDPlayer& p) { return p.Length(); }),
       .result = "text \"00:00:00:00\"",
       .commands = {"status <ID> time format", "status <ID> number of tracks",
                    "status <ID> length track 0"}},
      {.name = "length_tmsf_minus_1_tracks",
       .answers = {{"tmsf"}, {"-1"}, {"00:01:00"}},
       .action = reads([](MciCDPlayer& p) { return p.Length(); }),
       .result = "text \"-01:00:01:00\"",
       .commands = {"status <ID> time format", "status <ID> number of tracks",
                    "status <ID> length track -1"}},
      {.name = "length_tmsf_minus_12_tracks",
       .answers = {{"tmsf"}, {"-12"}, {"00:01:00"}},
       .action = reads([](MciCDPlayer& p) { return p.Length(); }),
       .result = "text \"-12:00:01:00\"",
       .commands = {"status <ID> time format", "status <ID> number of tracks",
                    "status <ID> length track -12"}},
      {.name = "length_tmsf_fewest_tracks",
       .answers = {{"tmsf"}, {"-2147483648"}, {"00:01:00"}},
       .action = reads([](MciCDPlayer& p) { return p.Length(); }),
       .result = "text \"-2147483648:00:01:00\"",
       .commands = {"status <ID> time format", "status <ID> number of tracks",
                    "status <ID> length track -2147483648"}},
      {.name = "length_msf",
       .answers = {{"msf"}, {"45:00:10"}},
       .action = reads([](MciCDPlayer& p) { return p.Length(); }),
       .result = "text \"45:00:10\"",
       .commands = {"status <ID> time format", "status <ID> length"}},
      {.name = "length_unknown_format",
       .answers = {{"frames"}},
       .action = reads([](MciCDPlayer& p) { return p.Length(); }),
       .raised = Raised{12345, "CdPlayer", "TimeFormat failed: (Format=frames) !"},
       .commands = {"status <ID> time format"}},
  };
}

// Playback, sound, disc information and volume. A zero position is left out of the play command,
// so PlayCD(0, 0) and PlayCD() send the same text. The stop row shows the longest sequence: stop,
// current track, start of that track, mode, seek. It scripts four answers for five commands, the
// first being an empty reply to the stop itself. In its failing twin the third command is refused,
// and neither the mode query nor the seek may follow.
std::vector<OperationCase> playback_cases() {
  // Speaker codes 0 and 4 match no channel, so the word for the channel is missing and the command
  // reads "audioon" or "audiooff"; the scripted device refuses it, and that refusal must reach the
  // caller. Identity and UPC replies made only of digits have to stay text, unlike a position:
  // "0012345678" keeps its leading zeros, and "2000" is not turned into a number.
  return {
      {.name = "play_without_arguments",
       .action = does([](MciCDPlayer& p) { p.PlayCD(); }),
       .commands = {"play <ID>"}},
      {.name = "play_with_zeros",
       .action = does([](MciCDPlayer& p) { p.PlayCD(0, 0); }),
       .commands = {"play <ID>"}},
      {.name = "play_from",
       .action = does([](MciCDPlayer& p) { p.PlayCD(5); }),
       .commands = {"play <ID> from 5"}},
      {.name = "play_to_only",
       .action = does([](MciCDPlayer& p) { p.PlayCD(0, 9); }),
       .commands = {"play <ID> to 9"}},
      {.name = "play_negative_from",
       .action = does([](MciCDPlayer& p) { p.PlayCD(-3, 7); }),
       .commands = {"play <ID> from -3 to 7"}},
      {.name = "play_refused",
       .answers = {{.result = outside_range}},
       .action = does([](MciCDPlayer& p) { p.PlayCD(1); }),
       .raised = range_refused,
       .commands = {"play <ID> from 1"}},
      {.name = "stop",
       .answers = {{""}, {"3"}, {"03:00:00:00"}, {"stopped"}},
       .action = does([](MciCDPlayer& p) { p.StopCD(); }),
       .commands = {"stop <ID>", "status <ID> current Track", "status <ID> position track 3",
                    "status <ID> mode", "seek <ID> to 03:00:00:00"}},
      {.name = "stop_then_track_start_fails",
       .answers = {{""}, {"3"}, {.result = outside_range}},
       .action = does([](MciCDPlayer& p) { p.StopCD(); }),
       .raised = range_refused,
       .commands = {"stop <ID>", "status <ID> current Track", "status <ID> position track 3"}},
      {.name = "goto_start",
       .action = does([](MciCDPlayer& p) { p.GotoStart(); }),
       .commands = {"seek <ID> to start"}},
      {.name = "goto_end",
       .action = does([](MciCDPlayer& p) { p.GotoEnd(); }),
       .commands = {"seek <ID> to end"}},
      {.name = "pause",
       .action = does([](MciCDPlayer& p) { p.Paused(true); }),
       .commands = {"pause <ID>"}},
      {.name = "unpause",
       .action = does([](MciCDPlayer& p) { p.Paused(false); }),
       .commands = {"play <ID>"}},
      {.name = "paused_read_stopped",
       .answers = {{"stopped"}},
       .action = reads([](MciCDPlayer& p) { return p.Paused(); }),
       .result = "true",
       .commands = {"status <ID> mode"}},
      {.name = "paused_read_paused",
       .answers = {{"paused"}},
       .action = reads([](MciCDPlayer& p) { return p.Paused(); }),
       .result = "false",
       .commands = {"status <ID> mode"}},
      {.name = "stopped_read",
       .answers = {{"stopped"}},
       .action = reads([](MciCDPlayer& p) { return p.Stopped(); }),
       .result = "true",
       .commands = {"status <ID> mode"}},
      {.name = "stopped_read_playing",
       .answers = {{"playing"}},
       .action = reads([](MciCDPlayer& p) { return p.Stopped(); }),
       .result = "false",
       .commands = {"status <ID> mode"}},
      {.name = "playing_read",
       .answers = {{"playing"}},
       .action = reads([](MciCDPlayer& p) { return p.Playing(); }),
       .result = "true",
       .commands = {"status <ID> mode"}},
      {.name = "playing_read_seeking",
       .answers = {{"seeking"}},
       .action = reads([](MciCDPlayer& p) { return p.Playing(); }),
       .result = "false",
       .commands = {"status <ID> mode"}},
      {.name = "sound_on_both_by_default",
       .action = does([](MciCDPlayer& p) { p.SoundOn(true); }),
       .commands = {"set <ID> audio all on"}},
      {.name = "sound_left_off",
       .action = does([](MciCDPlayer& p) { p.SoundOn(SpeakerCode::left, false); }),
       .commands = {"set <ID> audio left off"}},
      {.name = "sound_right_on",
       .action = does([](MciCDPlayer& p) { p.SoundOn(SpeakerCode::right, true); }),
       .commands = {"set <ID> audio right on"}},
      {.name = "sound_speaker_0",
       .answers = {{.result = unrecognized_keyword}},
       .action = does([](MciCDPlayer& p) { p.SoundOn(speaker(0), true); }),
       .raised = keyword_refused,
       .commands = {"set <ID> audioon"}},
      {.name = "sound_speaker_4",
       .answers = {{.result = unrecognized_keyword}},
       .action = does([](MciCDPlayer& p) { p.SoundOn(speaker(4), false); }),
       .raised = keyword_refused,
       .commands = {"set <ID> audiooff"}},
      {.name = "identity_digits_stay_text",
       .answers = {{"0012345678"}},
       .action = reads([](MciCDPlayer& p) { return p.ID(); }),
       .result = "text \"0012345678\"",
       .commands = {"info <ID> identity"}},
      {.name = "upc_digits_stay_text",
       .answers = {{"2000"}},
       .action = reads([](MciCDPlayer& p) { return p.UPC(); }),
       .result = "text \"2000\"",
       .commands = {"info <ID> upc"}},
      {.name = "product",
       .answers = {{"Virtual CD drive"}},
       .action = [](MciCDPlayer& p) { return p.ProductInfo(); },
       .result = "Virtual CD drive",
       .commands = {"info <ID> product"}},
      {.name = "volume_write",
       .action = does([](MciCDPlayer& p) { p.Volume(500); }),
       .commands = {"setaudio <ID> volume to 500"}},
      {.name = "volume_read",
       .answers = {{"750"}},
       .action = reads([](MciCDPlayer& p) { return p.Volume(); }),
       .result = "750",
       .commands = {"status <ID> volume"}},
      {.name = "disc_title",
       .answers = {{"Tones"}},
       .action = [](MciCDPlayer& p) { return p.Title(); },
       .result = "Tones",
       .commands = {"info <ID> title"}},
      {.name = "track_artist",
       .answers = {{"Guest"}},
       .action = [](MciCDPlayer& p) { return p.Artist(12); },
       .result = "Guest",
       .commands = {"info <ID> artist track 12"}},
  };
}

// GoogleTest creates a new object of this class for each case, so every case has its own fixture,
// and no queued answer or recorded command carries over to the next one.
class OperationTest : public ::testing::TestWithParam<OperationCase> {
 protected:
  // Registers the texts for both codes before each case, whether or not the case fails a command.
  // Without them the descriptions expected in keyword_refused and range_refused would have no
  // source.
  void SetUp() override {
    f.services->error_text(unrecognized_keyword, "Unknown keyword.");
    f.services->error_text(outside_range, "Out of range.");
  }
  // A member rather than a base class, so it is already constructed when SetUp() uses its
  // services.
  PlayerFixture f;
};

// The one test body for all tables. The checks do not stop at the first mismatch, so a wrong
// result and a wrong command list are reported together.
TEST_P(OperationTest, SendsItsCommandsInOrder) {
  const auto& c = GetParam();
  // The whole script has to be queued before the action runs, since the player asks for its
  // replies during the call. Replies and failures are queued in the order of the commands they
  // answer, which lets a row such as stop_then_track_start_fails succeed twice and then fail.
  for (const auto& answer : c.answers) {
    if (answer.result != 0) {
      f.services->fail(answer.result);
    } else {
      f.services->reply(answer.reply);
    }
  }
  if (c.raised) {
    // Only mci::RaisedError is caught. An exception of another type leaves the test body, which
    // GoogleTest reports as a failure, and the checks after this block are then skipped.
    try {
      c.action(*f.player);
      // Reached only when the action returned normally. It records a failure without throwing, so
      // the commands are still compared below.
      ADD_FAILURE() << "raised nothing";
    } catch (const mci::RaisedError& error) {
      EXPECT_EQ(error.number(), c.raised->number);
      EXPECT_EQ(error.source(), c.raised->source);
      EXPECT_EQ(error.description(), c.raised->description);
    }
  } else {
    // An error raised here without being expected is not caught, so it fails the case as an
    // unhandled exception.
    EXPECT_EQ(c.action(*f.player), c.result);
  }
  // Checked for raising cases too, where it shows how far the sequence got: a refused command is
  // still listed, and nothing may come after it.
  EXPECT_EQ(f.commands(), c.commands);
  // Catches a row that scripts more answers than the operation asks for, for example after a
  // change that drops a query.
  EXPECT_EQ(f.services->unused_replies(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Status, OperationTest, ::testing::ValuesIn(status_cases()),
                         support::case_name);
INSTANTIATE_TEST_SUITE_P(Tracks, OperationTest, ::testing::ValuesIn(track_cases()),
                         support::case_name);
INSTANTIATE_TEST_SUITE_P(Playback, OperationTest, ::testing::ValuesIn(playback_cases()),
                         support::case_name);

}  // namespace
}  // namespace cdaudio
