/*
 * Holds the vocabulary of the command strings as constant data: one row per command, each pointing
 * at an array of keywords, each keyword with its argument kinds and a small function that stores
 * the values in the Request. The parser finds a row by name, matches the rest of the string
 * against the row's keywords and the common ones, and calls these functions as it goes. Groups and
 * slots state which keywords may or must stand together; the two check functions cover what
 * depends on a pair of keywords. Rows hold spans, not copies, so the arrays have to live as long
 * as the table.
 */
#include "platform/mci/command_table.h"

#include <algorithm>

#include "platform/mci/driver/mci_errors.h"

namespace platform::mci {
namespace {

using Args = std::array<ArgValue, 2>;

constexpr ArgSpec integer_arg{.kind = ArgKind::integer};
constexpr ArgSpec text_arg{.kind = ArgKind::text};
constexpr ArgSpec position_arg{.kind = ArgKind::position};

// The values are enumerators as int, since one Constant type serves all the lists; the apply
// function of `time format` casts them back. `ms` and `milliseconds` give the same result.
constexpr auto time_formats = std::to_array<Constant>({
    {.name = "milliseconds", .value = static_cast<int>(TimeFormat::milliseconds)},
    {.name = "ms", .value = static_cast<int>(TimeFormat::milliseconds)},
    {.name = "msf", .value = static_cast<int>(TimeFormat::msf)},
    {.name = "tmsf", .value = static_cast<int>(TimeFormat::tmsf)},
});
// Read back with `!= 0`, so open becomes true and closed false.
constexpr auto door_states = std::to_array<Constant>({
    {.name = "open", .value = 1},
    {.name = "closed", .value = 0},
});
constexpr auto audio_channels = std::to_array<Constant>({
    {.name = "all", .value = static_cast<int>(AudioChannels::all)},
    {.name = "left", .value = static_cast<int>(AudioChannels::left)},
    {.name = "right", .value = static_cast<int>(AudioChannels::right)},
});
constexpr auto on_off = std::to_array<Constant>({
    {.name = "on", .value = 1},
    {.name = "off", .value = 0},
});

// For commands that take nothing but the common keywords, such as `stop`.
constexpr std::array<KeywordSpec, 0> no_keywords{};

// A keyword that selects the item of status, info or capability.
template <auto field, auto value>
constexpr KeywordSpec item(std::string_view words) {
  // Field and value are template arguments, so the lambda captures nothing and converts to the
  // plain function pointer that ApplyKeyword is. The entry for `length`, for instance, writes
  // StatusItem::length to status_item. No slot is set, so the words themselves are the slot.
  return {.words = words,
          .apply = [](Request& r, const Args&) { r.command.*field = value; },
          .group = "item"};
}

// These have no group, so they go with any command's keywords and with each other in any order,
// but each only once: `wait wait` is MCIERR_DUPLICATE_FLAGS.
const auto common = std::to_array<KeywordSpec>({
    {.words = "wait", .apply = [](Request& r, const Args&) { r.wait = true; }},
    {.words = "notify", .apply = [](Request& r, const Args&) { r.notify = true; }},
    {.words = "test", .apply = [](Request& r, const Args&) { r.test = true; }},
});

// Both spellings of shareable use one slot, so `shareable sharable` counts as a duplicate.
const auto open_keywords = std::to_array<KeywordSpec>({
    {.words = "alias",
     .args = {text_arg},
     .apply = [](Request& r, const Args& a) { r.alias = a[0].text; }},
    {.words = "type",
     .args = {text_arg},
     .apply = [](Request& r, const Args& a) { r.type = a[0].text; }},
    {.words = "shareable",
     .apply = [](Request& r, const Args&) { r.shareable = true; },
     .slot = "shareable"},
    {.words = "sharable",
     .apply = [](Request& r, const Args&) { r.shareable = true; },
     .slot = "shareable"},
});

// Either end may be left out, and both are passed on as written; nothing here compares them.
const auto play_keywords = std::to_array<KeywordSpec>({
    {.words = "from",
     .args = {position_arg},
     .apply = [](Request& r, const Args& a) { r.command.from = a[0].text; }},
    {.words = "to",
     .args = {position_arg},
     .apply = [](Request& r, const Args& a) { r.command.to = a[0].text; }},
});

// The three share a group that the seek row both requires and makes exclusive: `seek cd` alone is
// MCIERR_MISSING_PARAMETER, and `seek cd to 2000 to end` is MCIERR_FLAGS_NOT_COMPATIBLE. `to` can
// stand before `to start` because the parser takes the longest match, not the first.
const auto seek_keywords = std::to_array<KeywordSpec>({
    {.words = "to",
     .args = {position_arg},
     .apply = [](Request& r, const Args& a) { r.command.to = a[0].text; },
     .group = "target"},
    {.words = "to start",
     .apply = [](Request& r, const Args&) { r.command.to_start = true; },
     .group = "target"},
    {.words = "to end",
     .apply = [](Request& r, const Args&) { r.command.to_end = true; },
     .group = "target"},
});

// `track` has no group because it only narrows an item: `status cd length track 3` is one item
// plus a number, while `status cd track 3` lacks an item and fails. `type track` brings its own
// number and takes the slot of `track`, so `type track 1 track 2` is a duplicate.
const auto status_keywords = std::to_array<KeywordSpec>({
    item<&DriverCommand::status_item, StatusItem::current_track>("current track"),
    item<&DriverCommand::status_item, StatusItem::length>("length"),
    item<&DriverCommand::status_item, StatusItem::media_present>("media present"),
    item<&DriverCommand::status_item, StatusItem::mode>("mode"),
    item<&DriverCommand::status_item, StatusItem::number_of_tracks>("number of tracks"),
    item<&DriverCommand::status_item, StatusItem::position>("position"),
    item<&DriverCommand::status_item, StatusItem::ready>("ready"),
    item<&DriverCommand::status_item, StatusItem::start_position>("start position"),
    item<&DriverCommand::status_item, StatusItem::time_format>("time format"),
    item<&DriverCommand::status_item, StatusItem::volume>("volume"),
    {.words = "type track",
     .args = {integer_arg},
     .apply =
         [](Request& r, const Args& a) {
           r.command.status_item = StatusItem::type_track;
           r.command.track = a[0].integer;
         },
     .slot = "track",
     .group = "item"},
    {.words = "track",
     .args = {integer_arg},
     .apply = [](Request& r, const Args& a) { r.command.track = a[0].integer; }},
});

// Runs after the last keyword, so `track 2 mode` and `mode track 2` fail alike. It tests whether a
// track was given, not its number: `length track 0` passes here.
MCIERROR check_status(const Request& r) {
  return r.command.track && !takes_track(r.command.status_item) ? MCIERR_FLAGS_NOT_COMPATIBLE : 0;
}

// The set row requires this group but does not make it exclusive, so one command may change
// several things: `set cd time format msf door open` fills both fields. The same setting twice is
// still a duplicate.
const auto set_keywords = std::to_array<KeywordSpec>({
    {.words = "time format",
     .args = {ArgSpec{.kind = ArgKind::constant,
                      .constants = time_formats,
                      .bad_value = MCIERR_BAD_TIME_FORMAT}},
     .apply = [](Request& r,
                 const Args& a) { r.command.time_format = static_cast<TimeFormat>(a[0].constant); },
     .group = "setting"},
    {.words = "door",
     .args = {ArgSpec{
         .kind = ArgKind::constant, .constants = door_states, .bad_value = MCIERR_BAD_CONSTANT}},
     .apply = [](Request& r, const Args& a) { r.command.door_open = a[0].constant != 0; },
     .group = "setting"},
    {.words = "audio",
     .args = {ArgSpec{.kind = ArgKind::constant,
                      .constants = audio_channels,
                      .bad_value = MCIERR_BAD_CONSTANT},
              ArgSpec{.kind = ArgKind::constant,
                      .constants = on_off,
                      .bad_value = MCIERR_BAD_CONSTANT}},
     .apply =
         [](Request& r, const Args& a) {
           // The channel comes first, then the state: `audio left off` gives left and false. Both
           // fields are set together, so a parsed command never has one without the other.
           r.command.audio_channels = static_cast<AudioChannels>(a[0].constant);
           r.command.audio_on = a[1].constant != 0;
         },
     .group = "setting"},
});

// The digital-video devices' form; of its settings only the volume, which the driver checks.
const auto setaudio_keywords = std::to_array<KeywordSpec>({
    {.words = "volume to",
     .args = {integer_arg},
     .apply = [](Request& r, const Args& a) { r.command.volume = a[0].integer; },
     .group = "setting"},
});

// Built like the status items: `title track 2` is an item with a track, `title` alone leaves the
// track empty, and `emphasis track 2` sets both at once.
const auto info_keywords = std::to_array<KeywordSpec>({
    item<&DriverCommand::info_item, InfoItem::product>("product"),
    item<&DriverCommand::info_item, InfoItem::identity>("identity"),
    item<&DriverCommand::info_item, InfoItem::upc>("upc"),
    item<&DriverCommand::info_item, InfoItem::title>("title"),
    item<&DriverCommand::info_item, InfoItem::artist>("artist"),
    {.words = "emphasis track",
     .args = {integer_arg},
     .apply =
         [](Request& r, const Args& a) {
           r.command.info_item = InfoItem::emphasis;
           r.command.track = a[0].integer;
         },
     .slot = "track",
     .group = "item"},
    {.words = "track",
     .args = {integer_arg},
     .apply = [](Request& r, const Args& a) { r.command.track = a[0].integer; }},
});

// The rule of check_status applied to info items: `title track 2` passes, `upc track 2` does not.
MCIERROR check_info(const Request& r) {
  return r.command.track && !takes_track(r.command.info_item) ? MCIERR_FLAGS_NOT_COMPATIBLE : 0;
}

// There is no `track` keyword here, so `capability cd can play track 1` ends in
// MCIERR_UNRECOGNIZED_KEYWORD and the row needs no check function.
const auto capability_keywords = std::to_array<KeywordSpec>({
    item<&DriverCommand::capability_item, CapabilityItem::can_eject>("can eject"),
    item<&DriverCommand::capability_item, CapabilityItem::can_play>("can play"),
    item<&DriverCommand::capability_item, CapabilityItem::can_record>("can record"),
    item<&DriverCommand::capability_item, CapabilityItem::can_save>("can save"),
    item<&DriverCommand::capability_item, CapabilityItem::compound_device>("compound device"),
    item<&DriverCommand::capability_item, CapabilityItem::device_type>("device type"),
    item<&DriverCommand::capability_item, CapabilityItem::has_audio>("has audio"),
    item<&DriverCommand::capability_item, CapabilityItem::has_video>("has video"),
    item<&DriverCommand::capability_item, CapabilityItem::uses_files>("uses files"),
});

// `on` needs a number and `off` takes none. The break row requires their group and makes it
// exclusive, so exactly one of them is present once parsing succeeds.
const auto break_keywords = std::to_array<KeywordSpec>({
    {.words = "on",
     .args = {integer_arg},
     .apply = [](Request& r, const Args& a) { r.break_key = a[0].integer; },
     .group = "key"},
    {.words = "off", .apply = [](Request& r, const Args&) { r.break_off = true; }, .group = "key"},
});

// `open` stands outside the group because it qualifies a query instead of being one: `sysinfo
// cdaudio quantity open` passes, while `sysinfo cdaudio open` alone is MCIERR_MISSING_PARAMETER.
const auto sysinfo_keywords = std::to_array<KeywordSpec>({
    {.words = "quantity",
     .apply = [](Request& r, const Args&) { r.sysinfo_query = SysinfoQuery::quantity; },
     .group = "query"},
    {.words = "name",
     .args = {integer_arg},
     .apply =
         [](Request& r, const Args& a) {
           r.sysinfo_query = SysinfoQuery::name;
           r.sysinfo_number = a[0].integer;
         },
     .group = "query"},
    {.words = "installname",
     .apply = [](Request& r, const Args&) { r.sysinfo_query = SysinfoQuery::installname; },
     .group = "query"},
    {.words = "open", .apply = [](Request& r, const Args&) { r.sysinfo_open = true; }},
});

// Names must be lower case because the lookup compares them exactly with a lowered word. Rows
// without a kind are RequestKind::driver. `break` and `sysinfo` set no verb, so theirs is just the
// default, Verb::status, and means nothing until the kind has been looked at. `setaudio` shares
// Verb::set with `set`; the two differ in the fields their keywords can fill.
const auto commands = std::to_array<CommandSpec>({
    {.name = "open", .kind = RequestKind::open, .verb = Verb::open, .keywords = open_keywords},
    {.name = "close", .kind = RequestKind::close, .verb = Verb::close, .keywords = no_keywords},
    {.name = "play", .verb = Verb::play, .keywords = play_keywords},
    {.name = "seek",
     .verb = Verb::seek,
     .keywords = seek_keywords,
     .required_group = "target",
     .exclusive_group = "target"},
    {.name = "stop", .verb = Verb::stop, .keywords = no_keywords},
    {.name = "pause", .verb = Verb::pause, .keywords = no_keywords},
    {.name = "resume", .verb = Verb::resume, .keywords = no_keywords},
    {.name = "status",
     .verb = Verb::status,
     .keywords = status_keywords,
     .required_group = "item",
     .exclusive_group = "item",
     .check = check_status},
    {.name = "set", .verb = Verb::set, .keywords = set_keywords, .required_group = "setting"},
    {.name = "setaudio",
     .verb = Verb::set,
     .keywords = setaudio_keywords,
     .required_group = "setting"},
    {.name = "info",
     .verb = Verb::info,
     .keywords = info_keywords,
     .required_group = "item",
     .exclusive_group = "item",
     .check = check_info},
    {.name = "capability",
     .verb = Verb::capability,
     .keywords = capability_keywords,
     .required_group = "item",
     .exclusive_group = "item"},
    {.name = "break",
     .kind = RequestKind::break_key,
     .keywords = break_keywords,
     .required_group = "key",
     .exclusive_group = "key"},
    {.name = "sysinfo",
     .kind = RequestKind::sysinfo,
     .keywords = sysinfo_keywords,
     .required_group = "query",
     .exclusive_group = "query"},
});

}  // namespace

// The pointer leads into the static table, so it stays valid while the process runs and the caller
// does not own it.
const CommandSpec* find_command(std::string_view name) {
  const auto* found = std::ranges::find(commands, name, &CommandSpec::name);
  return found == commands.end() ? nullptr : found;
}

// Kept apart from the rows so that a keyword added there reaches every command.
std::span<const KeywordSpec> common_keywords() { return common; }

std::span<const CommandSpec> all_commands() { return commands; }

}  // namespace platform::mci
