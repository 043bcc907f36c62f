#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/mci/command_parser.h"
#include "platform/mci/command_table.h"
#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/tests/describe.h"

namespace platform::mci {
namespace {

struct ParseCase {
  std::string name;
  std::string command;
  MCIERROR error = 0;
  std::string expected;  // describe() of the request when error is 0
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c) { return out << c.command; }

class ParseCommandString : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandString, GivesTheRequestOrTheError) {
  const ParseCase& c = GetParam();
  Request request;
  ASSERT_EQ(parse_command_string(c.command, request), c.error);
  if (c.error == 0) {
    EXPECT_EQ(testing::describe(request), c.expected);
  }
}

const std::vector<ParseCase> well_formed = {
    {"open_alias_shareable", "open cdaudio alias cd shareable", 0,
     "open dev=cdaudio alias=cd shareable"},
    {"open_any_case_sharable", "OPEN CDAudio ALIAS Cd SHARABLE Wait", 0,
     "open dev=CDAudio wait alias=Cd shareable"},
    {"open_element_with_blank", "open \"/tmp/my disc.cue\" type cdaudio alias c", 0,
     "open dev=/tmp/my disc.cue alias=c type=cdaudio"},
    {"open_doubled_quotes", "open \"say \"\"hi\"\"\" type cdaudio", 0,
     "open dev=say \"hi\" type=cdaudio"},
    {"open_empty_quoted", "open \"\" type cdaudio", 0, "open dev= type=cdaudio"},
    {"blanks_and_tabs", "  play\tc   from 00:02:00 to 3  ", 0, "play from=00:02:00 to=3 dev=c"},
    {"play_plain", "play c", 0, "play dev=c"},
    {"seek_to_start", "seek c to start", 0, "seek to_start dev=c"},
    {"seek_to_end", "seek c TO END", 0, "seek to_end dev=c"},
    {"seek_to_position", "seek c to 1:0:3", 0, "seek to=1:0:3 dev=c"},
    {"status_position_track", "status c position track 3", 0, "status item=position track=3 dev=c"},
    {"status_length_track", "status c length track 2", 0, "status item=length track=2 dev=c"},
    {"status_type_track", "status c type track 1", 0, "status item=type_track track=1 dev=c"},
    {"status_current_track_mixed_case", "status c current Track", 0,
     "status item=current_track dev=c"},
    {"status_start_position", "status c start position", 0, "status item=start_position dev=c"},
    {"status_media_present", "status c media present", 0, "status item=media_present dev=c"},
    {"status_number_of_tracks", "status c number of tracks", 0,
     "status item=number_of_tracks dev=c"},
    {"status_time_format", "status c time format", 0, "status item=time_format dev=c"},
    {"status_ready", "status c ready", 0, "status item=ready dev=c"},
    {"status_by_id", "status 1 mode", 0, "status item=mode dev=1"},
    {"negative_track", "status c position track -1", 0, "status item=position track=-1 dev=c"},
    {"set_time_format_ms", "set c time format ms", 0, "set format=milliseconds dev=c"},
    {"set_time_format_tmsf", "set c time format TMSF", 0, "set format=tmsf dev=c"},
    {"set_door_closed", "set c door closed", 0, "set door=closed dev=c"},
    {"set_audio_left_off", "set c audio left off", 0, "set audio=left:off dev=c"},
    {"set_several", "set c time format msf door open audio all on", 0,
     "set format=msf door=open audio=all:on dev=c"},
    {"info_identity", "info c identity", 0, "info item=identity dev=c"},
    {"info_upc", "info c upc", 0, "info item=upc dev=c"},
    {"capability_can_eject", "capability c can eject", 0, "capability item=can_eject dev=c"},
    {"capability_device_type", "capability c device type", 0, "capability item=device_type dev=c"},
    {"break_on", "break c on 113", 0, "break dev=c key=113"},
    {"break_off", "break c off", 0, "break dev=c off"},
    {"flags_anywhere", "stop c notify wait test", 0, "stop dev=c wait notify test"},
    {"close_all", "close all", 0, "close dev=all"},
    {"sysinfo_quantity_open", "sysinfo cdaudio quantity open", 0,
     "sysinfo dev=cdaudio query=quantity open"},
    {"sysinfo_name", "sysinfo all name 1", 0, "sysinfo dev=all query=name number=1"},
};

const std::vector<ParseCase> malformed = {
    {"empty", "", MCIERR_MISSING_COMMAND_STRING, ""},
    {"only_blanks", " \t ", MCIERR_MISSING_COMMAND_STRING, ""},
    {"unknown_command", "jump c", MCIERR_UNRECOGNIZED_COMMAND, ""},
    {"quoted_command", "\"status\" c mode", MCIERR_UNRECOGNIZED_COMMAND, ""},
    {"no_device", "status", MCIERR_MISSING_DEVICE_NAME, ""},
    {"no_item", "status c", MCIERR_MISSING_PARAMETER, ""},
    {"unknown_item", "status c volume", MCIERR_UNRECOGNIZED_KEYWORD, ""},
    {"half_a_keyword", "status c media", MCIERR_UNRECOGNIZED_KEYWORD, ""},
    {"quoted_keyword", "status c \"mode\"", MCIERR_UNRECOGNIZED_KEYWORD, ""},
    {"track_without_number", "status c position track", MCIERR_MISSING_PARAMETER, ""},
    {"track_not_a_number", "status c position track x", MCIERR_BAD_INTEGER, ""},
    {"track_spaced_minus", "status c position track - 1", MCIERR_BAD_INTEGER, ""},
    {"track_plus", "status c position track +1", MCIERR_BAD_INTEGER, ""},
    {"track_too_large", "status c position track 99999999999", MCIERR_BAD_INTEGER, ""},
    {"two_items", "status c mode position", MCIERR_FLAGS_NOT_COMPATIBLE, ""},
    {"same_item_twice", "status c mode mode", MCIERR_DUPLICATE_FLAGS, ""},
    {"track_with_mode", "status c mode track 2", MCIERR_FLAGS_NOT_COMPATIBLE, ""},
    {"only_track", "status c track 2", MCIERR_MISSING_PARAMETER, ""},
    {"alias_without_name", "open cdaudio alias", MCIERR_MISSING_STRING_ARGUMENT, ""},
    {"both_spellings_of_shareable", "open cdaudio shareable sharable", MCIERR_DUPLICATE_FLAGS, ""},
    {"alias_twice", "open cdaudio alias a alias b", MCIERR_DUPLICATE_FLAGS, ""},
    {"no_closing_quote", "open \"cdaudio alias c", MCIERR_NO_CLOSING_QUOTE, ""},
    {"text_after_quote", "open \"cd\"audio alias c", MCIERR_EXTRA_CHARACTERS, ""},
    {"bad_time_format", "set c time format foo", MCIERR_BAD_TIME_FORMAT, ""},
    {"time_format_missing", "set c time format", MCIERR_MISSING_PARAMETER, ""},
    {"bad_door", "set c door ajar", MCIERR_BAD_CONSTANT, ""},
    {"audio_without_switch", "set c audio all", MCIERR_MISSING_PARAMETER, ""},
    {"bad_channel", "set c audio middle on", MCIERR_BAD_CONSTANT, ""},
    {"nothing_to_set", "set c", MCIERR_MISSING_PARAMETER, ""},
    {"door_twice", "set c door open door closed", MCIERR_DUPLICATE_FLAGS, ""},
    {"seek_nowhere", "seek c", MCIERR_MISSING_PARAMETER, ""},
    {"seek_to_nothing", "seek c to", MCIERR_MISSING_PARAMETER, ""},
    {"seek_two_targets", "seek c to start to end", MCIERR_FLAGS_NOT_COMPATIBLE, ""},
    {"play_from_empty_text", "play c from \"\"", MCIERR_BAD_INTEGER, ""},
    {"play_from_twice", "play c from 1 from 2", MCIERR_DUPLICATE_FLAGS, ""},
    {"info_no_item", "info c", MCIERR_MISSING_PARAMETER, ""},
    {"info_two_items", "info c product upc", MCIERR_FLAGS_NOT_COMPATIBLE, ""},
    {"break_nothing", "break c", MCIERR_MISSING_PARAMETER, ""},
    {"break_on_without_key", "break c on", MCIERR_MISSING_PARAMETER, ""},
    {"break_on_and_off", "break c on 3 off", MCIERR_FLAGS_NOT_COMPATIBLE, ""},
    {"close_with_word", "close c now", MCIERR_UNRECOGNIZED_KEYWORD, ""},
    {"wait_twice", "status c mode wait wait", MCIERR_DUPLICATE_FLAGS, ""},
    {"keyword_of_another_command", "play c time format", MCIERR_UNRECOGNIZED_KEYWORD, ""},
};

std::string case_name(const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(WellFormed, ParseCommandString, ::testing::ValuesIn(well_formed),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Malformed, ParseCommandString, ::testing::ValuesIn(malformed), case_name);

std::string with_arguments(const KeywordSpec& keyword) {
  std::string text(keyword.words);
  for (const ArgSpec& arg : keyword.args) {
    if (arg.kind == ArgKind::constant) text += " " + std::string(arg.constants.front().name);
    if (arg.kind == ArgKind::integer || arg.kind == ArgKind::position) text += " 2";
    if (arg.kind == ArgKind::text) text += " x";
  }
  return text;
}

// Every keyword of the table parses in its command, with its arguments, so no entry is dead.
TEST(CommandTable, EveryKeywordParses) {
  for (const CommandSpec& command : all_commands()) {
    for (const KeywordSpec& keyword : command.keywords) {
      std::string text = std::string(command.name) + " dev " + with_arguments(keyword);
      if (keyword.words == "track") {
        text += " position";  // the one item that takes a track and has no argument
      } else if (!command.required_group.empty() && keyword.group != command.required_group) {
        const auto required =
            std::ranges::find(command.keywords, command.required_group, &KeywordSpec::group);
        text += " " + with_arguments(*required);
      }
      Request request;
      EXPECT_EQ(parse_command_string(text, request), 0u) << text;
    }
  }
}

}  // namespace
}  // namespace platform::mci
