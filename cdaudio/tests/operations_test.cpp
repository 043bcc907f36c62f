#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cdaudio/tests/player_fixture.h"

namespace cdaudio {
namespace {

constexpr mci::MCIERROR unrecognized_keyword = 259;
constexpr mci::MCIERROR outside_range = 264;

struct Answer {
  std::string reply;
  mci::MCIERROR result = 0;
};

struct Raised {
  std::int32_t number;
  std::string source;
  std::string description;
};

struct OperationCase {
  std::string name;
  std::vector<Answer> answers;  // the replies to the commands after the open, in order
  std::function<std::string(MciCDPlayer&)> action;
  std::string result;            // describe() of the result; empty for none
  std::optional<Raised> raised;  // instead of a result
  std::vector<std::string> commands;
};

using Action = std::function<std::string(MciCDPlayer&)>;

template <typename F>
Action reads(F read) {
  return [read](MciCDPlayer& p) { return describe(read(p)); };
}

template <typename F>
Action does(F act) {
  return [act](MciCDPlayer& p) {
    act(p);
    return std::string();
  };
}

const Raised type_mismatch{13, "", "Type mismatch"};
const Raised overflow{6, "", "Overflow"};
const Raised invalid_argument{5, "", "Invalid procedure call or argument"};
const Raised keyword_refused{10259, "MCIDevice.SendCommand", "Unknown keyword."};
const Raised range_refused{10264, "MCIDevice.SendCommand", "Out of range."};

TimeFormatCode format(std::int32_t code) { return static_cast<TimeFormatCode>(code); }
SpeakerCode speaker(std::int32_t code) { return static_cast<SpeakerCode>(code); }

std::vector<OperationCase> status_cases() {
  return {
      {"wait_write_then_command",
       {},
       does([](MciCDPlayer& p) {
         p.Wait(true);
         p.GotoStart();
       }),
       "",
       {},
       {"seek <ID> to start wait"}},
      {"abort_key_off",
       {},
       does([](MciCDPlayer& p) { p.AbortKey(0); }),
       "",
       {},
       {"break <ID> off"}},
      {"abort_key_on",
       {},
       does([](MciCDPlayer& p) { p.AbortKey(27); }),
       "",
       {},
       {"break <ID> on 27"}},
      {"abort_key_negative",
       {},
       does([](MciCDPlayer& p) { p.AbortKey(-3); }),
       "",
       {},
       {"break <ID> on -3"}},
      {"door_open_write_true",
       {},
       does([](MciCDPlayer& p) { p.DoorOpen(true); }),
       "",
       {},
       {"set <ID> door open"}},
      {"door_open_write_false",
       {},
       does([](MciCDPlayer& p) { p.DoorOpen(false); }),
       "",
       {},
       {"set <ID> door closed"}},
      {"door_open_read_open",
       {{"open"}},
       reads([](MciCDPlayer& p) { return p.DoorOpen(); }),
       "true",
       {},
       {"status <ID> mode"}},
      {"door_open_read_case_differs",
       {{"Open"}},
       reads([](MciCDPlayer& p) { return p.DoorOpen(); }),
       "false",
       {},
       {"status <ID> mode"}},
      {"door_open_read_stopped",
       {{"stopped"}},
       reads([](MciCDPlayer& p) { return p.DoorOpen(); }),
       "false",
       {},
       {"status <ID> mode"}},
      {"time_format_write_milliseconds",
       {},
       does([](MciCDPlayer& p) { p.TimeFormat(TimeFormatCode::milliseconds); }),
       "",
       {},
       {"set <ID> time format milliseconds"}},
      {"time_format_write_msf",
       {},
       does([](MciCDPlayer& p) { p.TimeFormat(TimeFormatCode::msf); }),
       "",
       {},
       {"set <ID> time format msf"}},
      {"time_format_write_tmsf",
       {},
       does([](MciCDPlayer& p) { p.TimeFormat(TimeFormatCode::tmsf); }),
       "",
       {},
       {"set <ID> time format tmsf"}},
      {"time_format_write_0",
       {},
       does([](MciCDPlayer& p) { p.TimeFormat(format(0)); }),
       "",
       invalid_argument,
       {}},
      {"time_format_write_4",
       {},
       does([](MciCDPlayer& p) { p.TimeFormat(format(4)); }),
       "",
       invalid_argument,
       {}},
      {"time_format_read_milliseconds",
       {{"milliseconds"}},
       reads([](MciCDPlayer& p) { return p.TimeFormat(); }),
       "format 1",
       {},
       {"status <ID> time format"}},
      {"time_format_read_msf",
       {{"msf"}},
       reads([](MciCDPlayer& p) { return p.TimeFormat(); }),
       "format 2",
       {},
       {"status <ID> time format"}},
      {"time_format_read_tmsf",
       {{"tmsf"}},
       reads([](MciCDPlayer& p) { return p.TimeFormat(); }),
       "format 3",
       {},
       {"status <ID> time format"}},
      {"time_format_read_empty",
       {{""}},
       reads([](MciCDPlayer& p) { return p.TimeFormat(); }),
       "",
       Raised{12345, "CdPlayer", "TimeFormat failed: (Format=) !"},
       {"status <ID> time format"}},
      {"time_format_read_other_case",
       {{"TMSF"}},
       reads([](MciCDPlayer& p) { return p.TimeFormat(); }),
       "",
       Raised{12345, "CdPlayer", "TimeFormat failed: (Format=TMSF) !"},
       {"status <ID> time format"}},
      {"ready_true",
       {{"true"}},
       reads([](MciCDPlayer& p) { return p.Ready(); }),
       "true",
       {},
       {"status <ID> ready"}},
      {"ready_not_a_boolean",
       {{"maybe"}},
       reads([](MciCDPlayer& p) { return p.Ready(); }),
       "",
       type_mismatch,
       {"status <ID> ready"}},
      {"present_false",
       {{"false"}},
       reads([](MciCDPlayer& p) { return p.Present(); }),
       "false",
       {},
       {"status <ID> media present"}},
      {"present_empty",
       {{""}},
       reads([](MciCDPlayer& p) { return p.Present(); }),
       "",
       type_mismatch,
       {"status <ID> media present"}},
      {"state",
       {{"not ready"}},
       [](MciCDPlayer& p) { return p.State(); },
       "not ready",
       {},
       {"status <ID> mode"}},
  };
}

std::vector<OperationCase> track_cases() {
  return {
      {"tracks",
       {{"12"}},
       reads([](MciCDPlayer& p) { return p.Tracks(); }),
       "12",
       {},
       {"status <ID> number of tracks"}},
      {"tracks_not_a_number",
       {{"twelve"}},
       reads([](MciCDPlayer& p) { return p.Tracks(); }),
       "",
       type_mismatch,
       {"status <ID> number of tracks"}},
      {"track",
       {{"4"}},
       reads([](MciCDPlayer& p) { return p.Track(); }),
       "4",
       {},
       {"status <ID> current Track"}},
      {"track_out_of_range",
       {{"2147483648"}},
       reads([](MciCDPlayer& p) { return p.Track(); }),
       "",
       overflow,
       {"status <ID> current Track"}},
      {"track_write_while_playing",
       {{"120000"}, {"playing"}},
       does([](MciCDPlayer& p) { p.Track(2); }),
       "",
       {},
       {"status <ID> position track 2", "status <ID> mode", "play <ID> from 120000"}},
      {"track_write_while_stopped",
       {{"02:00:00:00"}, {"stopped"}},
       does([](MciCDPlayer& p) { p.Track(2); }),
       "",
       {},
       {"status <ID> position track 2", "status <ID> mode", "seek <ID> to 02:00:00:00"}},
      {"track_write_refused",
       {{"", outside_range}},
       does([](MciCDPlayer& p) { p.Track(99); }),
       "",
       range_refused,
       {"status <ID> position track 99"}},
      {"track_type_audio",
       {{"audio"}},
       reads([](MciCDPlayer& p) { return p.TrackType(5); }),
       "0",
       {},
       {"status <ID> type track 5"}},
      {"track_type_case_differs",
       {{"Audio"}},
       reads([](MciCDPlayer& p) { return p.TrackType(5); }),
       "1",
       {},
       {"status <ID> type track 5"}},
      {"track_type_other_negative_track",
       {{"other"}},
       reads([](MciCDPlayer& p) { return p.TrackType(-1); }),
       "1",
       {},
       {"status <ID> type track -1"}},
      {"position_write_playing",
       {{"playing"}},
       does([](MciCDPlayer& p) { p.Position(PositionValue("01:02:03:04")); }),
       "",
       {},
       {"status <ID> mode", "play <ID> from 01:02:03:04"}},
      {"position_write_stopped",
       {{"stopped"}},
       does([](MciCDPlayer& p) { p.Position(PositionValue(2000.0)); }),
       "",
       {},
       {"status <ID> mode", "seek <ID> to 2000"}},
      {"position_write_open",
       {{"open"}},
       does([](MciCDPlayer& p) { p.Position(PositionValue(1.5)); }),
       "",
       {},
       {"status <ID> mode", "seek <ID> to 1.5"}},
      {"position_write_other_case",
       {{"Playing"}},
       does([](MciCDPlayer& p) { p.Position(PositionValue(-20.0)); }),
       "",
       {},
       {"status <ID> mode", "seek <ID> to -20"}},
      {"position_write_empty",
       {{"paused"}},
       does([](MciCDPlayer& p) { p.Position(PositionValue()); }),
       "",
       {},
       {"status <ID> mode", "seek <ID> to "}},
      {"position_write_mode_fails",
       {{"", unrecognized_keyword}},
       does([](MciCDPlayer& p) { p.Position(PositionValue(2000.0)); }),
       "",
       keyword_refused,
       {"status <ID> mode"}},
      {"position_read_milliseconds",
       {{"2000"}},
       reads([](MciCDPlayer& p) { return p.Position(); }),
       "number 2000",
       {},
       {"status <ID> position"}},
      {"position_read_tmsf",
       {{"01:00:02:00"}},
       reads([](MciCDPlayer& p) { return p.Position(); }),
       "text \"01:00:02:00\"",
       {},
       {"status <ID> position"}},
      {"track_start",
       {{"185000"}},
       reads([](MciCDPlayer& p) { return p.TrackStart(3); }),
       "number 185000",
       {},
       {"status <ID> position track 3"}},
      {"track_length_digits_stay_text",
       {{"2000"}},
       [](MciCDPlayer& p) { return "text \"" + p.TrackLength(2) + "\""; },
       "text \"2000\"",
       {},
       {"status <ID> length track 2"}},
      {"start",
       {{"00:02:00"}},
       reads([](MciCDPlayer& p) { return p.Start(); }),
       "text \"00:02:00\"",
       {},
       {"status <ID> start position"}},
      {"length_milliseconds",
       {{"milliseconds"}, {"3000000"}},
       reads([](MciCDPlayer& p) { return p.Length(); }),
       "number 3000000",
       {},
       {"status <ID> time format", "status <ID> length"}},
      {"length_milliseconds_not_a_number",
       {{"milliseconds"}, {"50:00:00"}},
       reads([](MciCDPlayer& p) { return p.Length(); }),
       "",
       type_mismatch,
       {"status <ID> time format", "status <ID> length"}},
      {"length_tmsf_9_tracks",
       {{"tmsf"}, {"9"}, {"04:05:06"}},
       reads([](MciCDPlayer& p) { return p.Length(); }),
       "text \"09:04:05:06\"",
       {},
       {"status <ID> time format", "status <ID> number of tracks", "status <ID> length track 9"}},
      {"length_tmsf_100_tracks",
       {{"tmsf"}, {"100"}, {"01:00:00"}},
       reads([](MciCDPlayer& p) { return p.Length(); }),
       "text \"100:01:00:00\"",
       {},
       {"status <ID> time format", "status <ID> number of tracks", "status <ID> length track 100"}},
      {"length_msf",
       {{"msf"}, {"45:00:10"}},
       reads([](MciCDPlayer& p) { return p.Length(); }),
       "text \"45:00:10\"",
       {},
       {"status <ID> time format", "status <ID> length"}},
      {"length_unknown_format",
       {{"frames"}},
       reads([](MciCDPlayer& p) { return p.Length(); }),
       "",
       Raised{12345, "CdPlayer", "TimeFormat failed: (Format=frames) !"},
       {"status <ID> time format"}},
  };
}

std::vector<OperationCase> playback_cases() {
  return {
      {"play_without_arguments",
       {},
       does([](MciCDPlayer& p) { p.PlayCD(); }),
       "",
       {},
       {"play <ID>"}},
      {"play_with_zeros", {}, does([](MciCDPlayer& p) { p.PlayCD(0, 0); }), "", {}, {"play <ID>"}},
      {"play_from", {}, does([](MciCDPlayer& p) { p.PlayCD(5); }), "", {}, {"play <ID> from 5"}},
      {"play_to_only",
       {},
       does([](MciCDPlayer& p) { p.PlayCD(0, 9); }),
       "",
       {},
       {"play <ID> to 9"}},
      {"play_negative_from",
       {},
       does([](MciCDPlayer& p) { p.PlayCD(-3, 7); }),
       "",
       {},
       {"play <ID> from -3 to 7"}},
      {"play_refused",
       {{"", outside_range}},
       does([](MciCDPlayer& p) { p.PlayCD(1); }),
       "",
       range_refused,
       {"play <ID> from 1"}},
      {"stop",
       {{""}, {"3"}, {"03:00:00:00"}, {"stopped"}},
       does([](MciCDPlayer& p) { p.StopCD(); }),
       "",
       {},
       {"stop <ID>", "status <ID> current Track", "status <ID> position track 3",
        "status <ID> mode", "seek <ID> to 03:00:00:00"}},
      {"stop_then_track_start_fails",
       {{""}, {"3"}, {"", outside_range}},
       does([](MciCDPlayer& p) { p.StopCD(); }),
       "",
       range_refused,
       {"stop <ID>", "status <ID> current Track", "status <ID> position track 3"}},
      {"goto_start",
       {},
       does([](MciCDPlayer& p) { p.GotoStart(); }),
       "",
       {},
       {"seek <ID> to start"}},
      {"goto_end", {}, does([](MciCDPlayer& p) { p.GotoEnd(); }), "", {}, {"seek <ID> to end"}},
      {"pause", {}, does([](MciCDPlayer& p) { p.Paused(true); }), "", {}, {"pause <ID>"}},
      {"unpause", {}, does([](MciCDPlayer& p) { p.Paused(false); }), "", {}, {"play <ID>"}},
      {"paused_read_stopped",
       {{"stopped"}},
       reads([](MciCDPlayer& p) { return p.Paused(); }),
       "true",
       {},
       {"status <ID> mode"}},
      {"paused_read_paused",
       {{"paused"}},
       reads([](MciCDPlayer& p) { return p.Paused(); }),
       "false",
       {},
       {"status <ID> mode"}},
      {"stopped_read",
       {{"stopped"}},
       reads([](MciCDPlayer& p) { return p.Stopped(); }),
       "true",
       {},
       {"status <ID> mode"}},
      {"stopped_read_playing",
       {{"playing"}},
       reads([](MciCDPlayer& p) { return p.Stopped(); }),
       "false",
       {},
       {"status <ID> mode"}},
      {"playing_read",
       {{"playing"}},
       reads([](MciCDPlayer& p) { return p.Playing(); }),
       "true",
       {},
       {"status <ID> mode"}},
      {"playing_read_seeking",
       {{"seeking"}},
       reads([](MciCDPlayer& p) { return p.Playing(); }),
       "false",
       {},
       {"status <ID> mode"}},
      {"sound_on_both_by_default",
       {},
       does([](MciCDPlayer& p) { p.SoundOn(true); }),
       "",
       {},
       {"set <ID> audio all on"}},
      {"sound_left_off",
       {},
       does([](MciCDPlayer& p) { p.SoundOn(SpeakerCode::left, false); }),
       "",
       {},
       {"set <ID> audio left off"}},
      {"sound_right_on",
       {},
       does([](MciCDPlayer& p) { p.SoundOn(SpeakerCode::right, true); }),
       "",
       {},
       {"set <ID> audio right on"}},
      {"sound_speaker_0",
       {{"", unrecognized_keyword}},
       does([](MciCDPlayer& p) { p.SoundOn(speaker(0), true); }),
       "",
       keyword_refused,
       {"set <ID> audioon"}},
      {"sound_speaker_4",
       {{"", unrecognized_keyword}},
       does([](MciCDPlayer& p) { p.SoundOn(speaker(4), false); }),
       "",
       keyword_refused,
       {"set <ID> audiooff"}},
      {"identity_digits_stay_text",
       {{"0012345678"}},
       reads([](MciCDPlayer& p) { return p.ID(); }),
       "text \"0012345678\"",
       {},
       {"info <ID> identity"}},
      {"upc_digits_stay_text",
       {{"2000"}},
       reads([](MciCDPlayer& p) { return p.UPC(); }),
       "text \"2000\"",
       {},
       {"info <ID> upc"}},
      {"product",
       {{"Virtual CD drive"}},
       [](MciCDPlayer& p) { return p.ProductInfo(); },
       "Virtual CD drive",
       {},
       {"info <ID> product"}},
  };
}

class OperationTest : public ::testing::TestWithParam<OperationCase> {
 protected:
  void SetUp() override {
    f.services->error_text(unrecognized_keyword, "Unknown keyword.");
    f.services->error_text(outside_range, "Out of range.");
  }
  PlayerFixture f;
};

TEST_P(OperationTest, SendsItsCommandsInOrder) {
  const auto& c = GetParam();
  for (const auto& answer : c.answers) {
    if (answer.result != 0) {
      f.services->fail(answer.result);
    } else {
      f.services->reply(answer.reply);
    }
  }
  if (c.raised) {
    try {
      c.action(*f.player);
      ADD_FAILURE() << "raised nothing";
    } catch (const mci::RaisedError& error) {
      EXPECT_EQ(error.number(), c.raised->number);
      EXPECT_EQ(error.source(), c.raised->source);
      EXPECT_EQ(error.description(), c.raised->description);
    }
  } else {
    EXPECT_EQ(c.action(*f.player), c.result);
  }
  EXPECT_EQ(f.commands(), c.commands);
  EXPECT_EQ(f.services->unused_replies(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Status, OperationTest, ::testing::ValuesIn(status_cases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Tracks, OperationTest, ::testing::ValuesIn(track_cases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Playback, OperationTest, ::testing::ValuesIn(playback_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace cdaudio
