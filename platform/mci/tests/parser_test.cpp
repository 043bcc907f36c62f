/*
 * Pins down the command language: which strings the parser accepts, what request each gives, and
 * which error each bad string gets. Two tables of cases run through one test body, which parses
 * the command and, on success, compares the request's described form with the expected text. A
 * separate test builds a command from every entry of the command table, so a keyword added there
 * is tried without a new case here. Nothing is opened or played, so device names in the commands
 * are just words.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/mci/command_parser.h"
#include "platform/mci/command_table.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/tests/describe.h"
#include "testing/support/case_name.h"

namespace platform::mci {
namespace {

// One command string and its outcome. Each member has a default, so an entry names only what
// matters to it: well-formed cases leave error at 0, malformed ones leave expected empty, where it
// is not looked at.
struct ParseCase {
  // Must be unique within its table and use only letters, digits and underscores, as gtest demands
  // of case names.
  std::string name = {};
  std::string command = {};
  // The code must match exactly, so a case also settles which error wins when a string could be
  // faulted in more than one way. For example, "status c track 2" is reported as lacking an item,
  // not as having a misplaced track.
  MCIERROR error = 0;
  std::string expected = {};  // describe() of the request when error is 0
};

// gtest finds this by argument-dependent lookup when it prints a parameter. Without it, a failure
// would show a dump of the struct's bytes instead of the command.
std::ostream& operator<<(std::ostream& out, const ParseCase& c) { return out << c.command; }

class ParseCommandString : public ::testing::TestWithParam<ParseCase> {};

// The assertion on the code ends the test at a mismatch, so a request left by an unexpected
// failure is not described. After an expected error the request's contents are not examined.
TEST_P(ParseCommandString, GivesTheRequestOrTheError) {
  const ParseCase& c = GetParam();
  Request request;
  ASSERT_EQ(parse_command_string(c.command, request), c.error);
  if (c.error == 0) {
    // Within platform::mci the bare name testing means platform::mci::testing, which is why
    // gtest's own namespace is written ::testing throughout. The text follows the order describe()
    // uses, not that of the command: "info c title track 2" is expected as "info track=2
    // item=title dev=c".
    EXPECT_EQ(testing::describe(request), c.expected);
  }
}

// Keywords match in any case, while names keep theirs: "OPEN CDAudio ALIAS Cd" gives dev=CDAudio
// alias=Cd. Quotes keep blanks inside a name, and a doubled quote within them stands for one.
// Positions pass through as written, so "to 3" stays 3 and "to 1:0:3" stays 1:0:3. Different
// spellings can share one meaning: sharable sets the shareable flag, and setaudio yields a set
// request. A keyword of several words is matched as a whole, as "type track" is in "status c type
// track 1".
const std::vector<ParseCase> well_formed = {
    {.name = "open_alias_shareable",
     .command = "open cdaudio alias cd shareable",
     .expected = "open dev=cdaudio alias=cd shareable"},
    {.name = "open_any_case_sharable",
     .command = "OPEN CDAudio ALIAS Cd SHARABLE Wait",
     .expected = "open dev=CDAudio wait alias=Cd shareable"},
    {.name = "open_element_with_blank",
     .command = "open \"/tmp/my disc.cue\" type cdaudio alias c",
     .expected = "open dev=/tmp/my disc.cue alias=c type=cdaudio"},
    {.name = "open_doubled_quotes",
     .command = "open \"say \"\"hi\"\"\" type cdaudio",
     .expected = "open dev=say \"hi\" type=cdaudio"},
    {.name = "open_empty_quoted",
     .command = "open \"\" type cdaudio",
     .expected = "open dev= type=cdaudio"},
    {.name = "blanks_and_tabs",
     .command = "  play\tc   from 00:02:00 to 3  ",
     .expected = "play from=00:02:00 to=3 dev=c"},
    {.name = "play_plain", .command = "play c", .expected = "play dev=c"},
    {.name = "seek_to_start", .command = "seek c to start", .expected = "seek to_start dev=c"},
    {.name = "seek_to_end", .command = "seek c TO END", .expected = "seek to_end dev=c"},
    {.name = "seek_to_position", .command = "seek c to 1:0:3", .expected = "seek to=1:0:3 dev=c"},
    {.name = "status_position_track",
     .command = "status c position track 3",
     .expected = "status item=position track=3 dev=c"},
    {.name = "status_length_track",
     .command = "status c length track 2",
     .expected = "status item=length track=2 dev=c"},
    {.name = "status_type_track",
     .command = "status c type track 1",
     .expected = "status item=type_track track=1 dev=c"},
    {.name = "status_current_track_mixed_case",
     .command = "status c current Track",
     .expected = "status item=current_track dev=c"},
    {.name = "status_start_position",
     .command = "status c start position",
     .expected = "status item=start_position dev=c"},
    {.name = "status_media_present",
     .command = "status c media present",
     .expected = "status item=media_present dev=c"},
    {.name = "status_number_of_tracks",
     .command = "status c number of tracks",
     .expected = "status item=number_of_tracks dev=c"},
    {.name = "status_time_format",
     .command = "status c time format",
     .expected = "status item=time_format dev=c"},
    {.name = "status_ready", .command = "status c ready", .expected = "status item=ready dev=c"},
    {.name = "status_by_id", .command = "status 1 mode", .expected = "status item=mode dev=1"},
    {.name = "negative_track",
     .command = "status c position track -1",
     .expected = "status item=position track=-1 dev=c"},
    {.name = "set_time_format_ms",
     .command = "set c time format ms",
     .expected = "set format=milliseconds dev=c"},
    {.name = "set_time_format_tmsf",
     .command = "set c time format TMSF",
     .expected = "set format=tmsf dev=c"},
    {.name = "set_door_closed",
     .command = "set c door closed",
     .expected = "set door=closed dev=c"},
    {.name = "set_audio_left_off",
     .command = "set c audio left off",
     .expected = "set audio=left:off dev=c"},
    {.name = "set_several",
     .command = "set c time format msf door open audio all on",
     .expected = "set format=msf door=open audio=all:on dev=c"},
    {.name = "setaudio_volume",
     .command = "setaudio c volume to 500",
     .expected = "set volume=500 dev=c"},
    {.name = "setaudio_volume_any_case",
     .command = "SetAudio c VOLUME To 1000 wait",
     .expected = "set volume=1000 dev=c wait"},
    // The driver checks the range: the parser passes any integer on.
    {.name = "setaudio_volume_out_of_range",
     .command = "setaudio c volume to -1",
     .expected = "set volume=-1 dev=c"},
    {.name = "status_volume", .command = "status c volume", .expected = "status item=volume dev=c"},
    {.name = "info_identity", .command = "info c identity", .expected = "info item=identity dev=c"},
    {.name = "info_upc", .command = "info c upc", .expected = "info item=upc dev=c"},
    {.name = "info_title", .command = "info c title", .expected = "info item=title dev=c"},
    {.name = "info_artist", .command = "info c artist", .expected = "info item=artist dev=c"},
    {.name = "info_title_track",
     .command = "info c title track 2",
     .expected = "info track=2 item=title dev=c"},
    {.name = "info_artist_track_first",
     .command = "INFO c Track 12 Artist",
     .expected = "info track=12 item=artist dev=c"},
    {.name = "info_emphasis_track",
     .command = "info c Emphasis Track 2",
     .expected = "info track=2 item=emphasis dev=c"},
    {.name = "capability_can_eject",
     .command = "capability c can eject",
     .expected = "capability item=can_eject dev=c"},
    {.name = "capability_device_type",
     .command = "capability c device type",
     .expected = "capability item=device_type dev=c"},
    {.name = "break_on", .command = "break c on 113", .expected = "break dev=c key=113"},
    {.name = "break_off", .command = "break c off", .expected = "break dev=c off"},
    {.name = "flags_anywhere",
     .command = "stop c notify wait test",
     .expected = "stop dev=c wait notify test"},
    {.name = "close_all", .command = "close all", .expected = "close dev=all"},
    {.name = "sysinfo_quantity_open",
     .command = "sysinfo cdaudio quantity open",
     .expected = "sysinfo dev=cdaudio query=quantity open"},
    {.name = "sysinfo_name",
     .command = "sysinfo all name 1",
     .expected = "sysinfo dev=all query=name number=1"},
};

// Repeating a choice is a duplicate, while two different choices of one kind are incompatible:
// "mode mode" against "mode position". Quoted words are never taken as commands or keywords. A
// keyword must be complete, so "volume 500" without "to" is unrecognised, whereas "volume to" with
// nothing after it lacks a parameter. Integers allow a minus sign directly before the digits, but
// no plus, no fraction and nothing as large as 99999999999. A missing alias name has its own code,
// separate from other missing arguments.
const std::vector<ParseCase> malformed = {
    {.name = "empty", .command = "", .error = MCIERR_MISSING_COMMAND_STRING},
    {.name = "only_blanks", .command = " \t ", .error = MCIERR_MISSING_COMMAND_STRING},
    {.name = "unknown_command", .command = "jump c", .error = MCIERR_UNRECOGNIZED_COMMAND},
    {.name = "quoted_command",
     .command = "\"status\" c mode",
     .error = MCIERR_UNRECOGNIZED_COMMAND},
    {.name = "no_device", .command = "status", .error = MCIERR_MISSING_DEVICE_NAME},
    {.name = "no_item", .command = "status c", .error = MCIERR_MISSING_PARAMETER},
    {.name = "unknown_item", .command = "status c loudness", .error = MCIERR_UNRECOGNIZED_KEYWORD},
    {.name = "half_a_keyword", .command = "status c media", .error = MCIERR_UNRECOGNIZED_KEYWORD},
    {.name = "quoted_keyword",
     .command = "status c \"mode\"",
     .error = MCIERR_UNRECOGNIZED_KEYWORD},
    {.name = "track_without_number",
     .command = "status c position track",
     .error = MCIERR_MISSING_PARAMETER},
    {.name = "track_not_a_number",
     .command = "status c position track x",
     .error = MCIERR_BAD_INTEGER},
    {.name = "track_spaced_minus",
     .command = "status c position track - 1",
     .error = MCIERR_BAD_INTEGER},
    {.name = "track_plus", .command = "status c position track +1", .error = MCIERR_BAD_INTEGER},
    {.name = "track_too_large",
     .command = "status c position track 99999999999",
     .error = MCIERR_BAD_INTEGER},
    {.name = "two_items",
     .command = "status c mode position",
     .error = MCIERR_FLAGS_NOT_COMPATIBLE},
    {.name = "same_item_twice", .command = "status c mode mode", .error = MCIERR_DUPLICATE_FLAGS},
    {.name = "track_with_mode",
     .command = "status c mode track 2",
     .error = MCIERR_FLAGS_NOT_COMPATIBLE},
    {.name = "only_track", .command = "status c track 2", .error = MCIERR_MISSING_PARAMETER},
    {.name = "alias_without_name",
     .command = "open cdaudio alias",
     .error = MCIERR_MISSING_STRING_ARGUMENT},
    {.name = "both_spellings_of_shareable",
     .command = "open cdaudio shareable sharable",
     .error = MCIERR_DUPLICATE_FLAGS},
    {.name = "alias_twice",
     .command = "open cdaudio alias a alias b",
     .error = MCIERR_DUPLICATE_FLAGS},
    {.name = "no_closing_quote",
     .command = "open \"cdaudio alias c",
     .error = MCIERR_NO_CLOSING_QUOTE},
    {.name = "text_after_quote",
     .command = "open \"cd\"audio alias c",
     .error = MCIERR_EXTRA_CHARACTERS},
    {.name = "bad_time_format",
     .command = "set c time format foo",
     .error = MCIERR_BAD_TIME_FORMAT},
    {.name = "time_format_missing",
     .command = "set c time format",
     .error = MCIERR_MISSING_PARAMETER},
    {.name = "bad_door", .command = "set c door ajar", .error = MCIERR_BAD_CONSTANT},
    {.name = "audio_without_switch",
     .command = "set c audio all",
     .error = MCIERR_MISSING_PARAMETER},
    {.name = "bad_channel", .command = "set c audio middle on", .error = MCIERR_BAD_CONSTANT},
    {.name = "nothing_to_set", .command = "set c", .error = MCIERR_MISSING_PARAMETER},
    {.name = "door_twice",
     .command = "set c door open door closed",
     .error = MCIERR_DUPLICATE_FLAGS},
    {.name = "setaudio_nothing", .command = "setaudio c", .error = MCIERR_MISSING_PARAMETER},
    {.name = "setaudio_volume_without_to",
     .command = "setaudio c volume 500",
     .error = MCIERR_UNRECOGNIZED_KEYWORD},
    {.name = "setaudio_volume_without_factor",
     .command = "setaudio c volume to",
     .error = MCIERR_MISSING_PARAMETER},
    {.name = "setaudio_volume_not_a_number",
     .command = "setaudio c volume to half",
     .error = MCIERR_BAD_INTEGER},
    {.name = "setaudio_volume_fraction",
     .command = "setaudio c volume to 0.5",
     .error = MCIERR_BAD_INTEGER},
    {.name = "setaudio_volume_twice",
     .command = "setaudio c volume to 1 volume to 2",
     .error = MCIERR_DUPLICATE_FLAGS},
    {.name = "volume_is_no_setting_of_set",
     .command = "set c volume to 500",
     .error = MCIERR_UNRECOGNIZED_KEYWORD},
    {.name = "setaudio_other_setting",
     .command = "setaudio c time format msf",
     .error = MCIERR_UNRECOGNIZED_KEYWORD},
    {.name = "volume_of_a_track",
     .command = "status c volume track 2",
     .error = MCIERR_FLAGS_NOT_COMPATIBLE},
    {.name = "seek_nowhere", .command = "seek c", .error = MCIERR_MISSING_PARAMETER},
    {.name = "seek_to_nothing", .command = "seek c to", .error = MCIERR_MISSING_PARAMETER},
    {.name = "seek_two_targets",
     .command = "seek c to start to end",
     .error = MCIERR_FLAGS_NOT_COMPATIBLE},
    {.name = "play_from_empty_text", .command = "play c from \"\"", .error = MCIERR_BAD_INTEGER},
    {.name = "play_from_twice", .command = "play c from 1 from 2", .error = MCIERR_DUPLICATE_FLAGS},
    {.name = "info_no_item", .command = "info c", .error = MCIERR_MISSING_PARAMETER},
    {.name = "info_two_items",
     .command = "info c product upc",
     .error = MCIERR_FLAGS_NOT_COMPATIBLE},
    {.name = "info_title_and_artist",
     .command = "info c title artist",
     .error = MCIERR_FLAGS_NOT_COMPATIBLE},
    {.name = "info_upc_of_a_track",
     .command = "info c upc track 2",
     .error = MCIERR_FLAGS_NOT_COMPATIBLE},
    {.name = "info_track_alone", .command = "info c track 2", .error = MCIERR_MISSING_PARAMETER},
    {.name = "info_track_without_number",
     .command = "info c title track",
     .error = MCIERR_MISSING_PARAMETER},
    {.name = "info_track_not_a_number",
     .command = "info c title track two",
     .error = MCIERR_BAD_INTEGER},
    {.name = "info_track_twice",
     .command = "info c title track 1 track 2",
     .error = MCIERR_DUPLICATE_FLAGS},
    {.name = "info_emphasis_without_track",
     .command = "info c emphasis",
     .error = MCIERR_UNRECOGNIZED_KEYWORD},
    {.name = "info_emphasis_track_not_a_number",
     .command = "info c emphasis track second",
     .error = MCIERR_BAD_INTEGER},
    {.name = "info_emphasis_and_another_track",
     .command = "info c emphasis track 1 track 2",
     .error = MCIERR_DUPLICATE_FLAGS},
    {.name = "info_emphasis_and_title",
     .command = "info c emphasis track 1 title",
     .error = MCIERR_FLAGS_NOT_COMPATIBLE},
    {.name = "break_nothing", .command = "break c", .error = MCIERR_MISSING_PARAMETER},
    {.name = "break_on_without_key", .command = "break c on", .error = MCIERR_MISSING_PARAMETER},
    {.name = "break_on_and_off",
     .command = "break c on 3 off",
     .error = MCIERR_FLAGS_NOT_COMPATIBLE},
    {.name = "close_with_word", .command = "close c now", .error = MCIERR_UNRECOGNIZED_KEYWORD},
    {.name = "wait_twice", .command = "status c mode wait wait", .error = MCIERR_DUPLICATE_FLAGS},
    {.name = "keyword_of_another_command",
     .command = "play c time format",
     .error = MCIERR_UNRECOGNIZED_KEYWORD},
};

// Both tables go through the same test body. The prefix keeps their test names apart, so a case
// name has to be unique only within its own table.
INSTANTIATE_TEST_SUITE_P(WellFormed, ParseCommandString, ::testing::ValuesIn(well_formed),
                         support::case_name);
INSTANTIATE_TEST_SUITE_P(Malformed, ParseCommandString, ::testing::ValuesIn(malformed),
                         support::case_name);

// Spells out a keyword with the simplest valid value for each argument it takes, in table order.
// The track keyword becomes "track 2", and alias becomes "alias x".
std::string with_arguments(const KeywordSpec& keyword) {
  std::string text(keyword.words);
  for (const ArgSpec& arg : keyword.args) {
    // The first listed constant stands for them all, so a constant argument needs at least one
    // entry in its list.
    if (arg.kind == ArgKind::constant) text += " " + std::string(arg.constants.front().name);
    // A bare 2 is accepted both as an integer and as a position, so the two kinds share it.
    if (arg.kind == ArgKind::integer || arg.kind == ArgKind::position) text += " 2";
    if (arg.kind == ArgKind::text) text += " x";
  }
  return text;
}

// Every keyword of the table parses in its command, with its arguments, so no entry is dead.
TEST(CommandTable, EveryKeywordParses) {
  for (const CommandSpec& command : all_commands()) {
    for (const KeywordSpec& keyword : command.keywords) {
      // The word dev fills the device's place, since parsing needs some name there. For play's
      // from keyword this gives "play dev from 2".
      std::string text = std::string(command.name) + " dev " + with_arguments(keyword);
      // A track alone is refused for want of an item, so one is added: "status dev track 2
      // position" or "info dev track 2 title". This case comes before the general one below
      // because not every item accepts a track; "status c mode track 2" is refused, so taking the
      // group's first keyword could fail here.
      if (keyword.words == "track") {
        // An item that takes a track and has no argument.
        text += command.name == "info" ? " title" : " position";
      } else if (!command.required_group.empty() && keyword.group != command.required_group) {
        // A keyword outside the required group is not enough by itself, so the first keyword of
        // that group is appended. One that is in the group already satisfies the rule, and adding
        // another could clash, as two status items do.
        const auto required =
            std::ranges::find(command.keywords, command.required_group, &KeywordSpec::group);
        // This relies on the table: a command that names a required group must also list at least
        // one keyword belonging to it.
        text += " " + with_arguments(*required);
      }
      // A new request for each keyword keeps flags set by one command from counting as duplicates
      // or conflicts in the next.
      Request request;
      // A failed expectation does not stop the loops, so one run lists every keyword that does not
      // parse, each with the command that was tried. Only the return code is compared here; the
      // meaning of a request is the business of the well-formed cases.
      EXPECT_EQ(parse_command_string(text, request), 0u) << text;
    }
  }
}

}  // namespace
}  // namespace platform::mci
