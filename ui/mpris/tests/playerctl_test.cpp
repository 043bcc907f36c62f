// The real program driven by playerctl, the command-line client of media players, in every state
// a disc can be in: stopped, playing, paused, on a data track, with the tray open and with no
// disc. Each command's effect is checked on the bus and in the device's commands (the MCI
// trace); `playerctl --follow` sees the changes only through PropertiesChanged.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/testing/disk_output.h"
#include "platform/disc/writer/patterns.h"
#include "testing/support/child_process.h"
#include "ui/disc_id/disc_id.h"
#include "ui/mpris/tests/session_rig.h"
#include "ui/online/testing/fixture_server.h"

namespace ui::mpris::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* not_handled = "No player could handle this command";

// One playerctl command and what it leaves behind.
struct Step {
  QString command;
  // Whether playerctl finds the player able to do it; when not, it says so and exits with 1.
  bool handled = true;
  QString status_after;  // as `playerctl status` prints it
  int track_after = 0;   // 0: no track
  // The device command it leads to; none when it has no effect.
  std::optional<std::string> sent;
};

bool is_transport(const std::string& command) {
  for (const char* start : {"play <ID>", "pause <ID>", "stop <ID>", "seek <ID>", "set <ID> door"}) {
    if (command.starts_with(start)) return true;
  }
  return false;
}

class PlayerctlTest : public SessionRig {
 protected:
  void SetUp() override {
    SessionRig::SetUp();
    ASSERT_NO_FATAL_FAILURE(start_bus());
    // The icon where an installed player finds it: a data folder of its own.
    const QString data = path("data");
    ASSERT_TRUE(QDir().mkpath(data + "/icons"));
    ASSERT_TRUE(QFile::link(ICON_THEME_DIR, data + "/icons/hicolor"));
    icon_url_ = "file://" + QString(ICON_THEME_DIR) + "/scalable/apps/org.cdplayer.CDPlayer.svg";
    extra_.insert("XDG_DATA_DIRS", data);
    extra_.insert("XDG_DATA_HOME", path("no-data"));
  }

  ToolRun playerctl(const QStringList& arguments) const {
    return run_tool("playerctl", QStringList{"--player=cdplayer"} + arguments,
                    environment(bus_address_));
  }

  // A `playerctl --follow` of `format` from here on, as desktop widgets do, its lines in the file
  // `output_name`.
  support::ChildProcess& follower(const QString& format, const QString& output_name) {
    return start_client(
        {"playerctl", "--player=cdplayer", "--follow", "metadata", "--format", format},
        output_name);
  }

  // Follows the status and the track number from here on.
  void follow() {
    follow_status_ = &follower("{{status}}", "follow-status.txt");
    follow_track_ = &follower("{{xesam:trackNumber}}", "follow-track.txt");
  }

  // What a follower printed, each run of equal lines once, once it has been stopped.
  QStringList followed(support::ChildProcess& process, const QString& output_name) {
    process.terminate(std::chrono::milliseconds{wait_timeout_ms});
    QStringList lines;
    for (const QString& line : read_file(output_name).split('\n')) {
      if (!line.isEmpty() && (lines.isEmpty() || lines.back() != line)) lines.append(line);
    }
    return lines;
  }

  // The refresh has run twice since `mark`: a method call made before then has been carried out.
  void settle(std::size_t mark) {
    EXPECT_TRUE(eventually([&] {
      const std::vector<std::string> since = commands_since(mark);
      return std::count(since.begin(), since.end(), "status <ID> mode") >= 2;
    }));
  }

  void run_step(const Step& step) {
    SCOPED_TRACE("playerctl " + step.command.toStdString());
    const std::size_t mark = commands().size();
    const ToolRun run = playerctl(step.command.split(' '));
    if (step.handled) {
      EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    } else {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.err, not_handled);
    }
    EXPECT_TRUE(eventually([&] {
      return playerctl({"status"}).out == step.status_after && track_number() == step.track_after;
    })) << playerctl({"status"}).out.toStdString()
        << " on track " << track_number();
    if (step.sent) {
      EXPECT_TRUE(eventually([&] { return sent_since(mark, *step.sent); })) << *step.sent;
    } else {
      settle(mark);
    }
    std::vector<std::string> transport;
    for (const std::string& command : commands_since(mark)) {
      if (is_transport(command)) transport.push_back(command);
    }
    if (step.sent) {
      EXPECT_THAT(transport, ::testing::Contains(*step.sent));
    } else {
      EXPECT_THAT(transport, ::testing::IsEmpty());
    }
  }

  void run_steps(const std::vector<Step>& steps) {
    for (const Step& step : steps) run_step(step);
  }

  // `playerctl metadata` on track `track` of 30 seconds, titled `title` ("Track N" when empty),
  // with `more`, the lines of the disc's other titles, and the picture `art_url` (the icon when
  // empty).
  void expect_metadata(int track, const std::string& title = {},
                       const std::vector<std::string>& more = {}, const QString& art_url = {}) {
    const ToolRun run = playerctl({"metadata"});
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    const std::string out = run.out.toStdString();
    const std::string number = std::to_string(track);
    std::vector<std::string> lines = {
        "cdplayer mpris:artUrl              " +
            (art_url.isEmpty() ? icon_url_ : art_url).toStdString(),
        "cdplayer mpris:length              30000000",
        "cdplayer mpris:trackid             '/org/cdplayer/Track/" + number + "'",
        "cdplayer xesam:title               " + (title.empty() ? "Track " + number : title),
        "cdplayer xesam:trackNumber         " + number,
    };
    lines.insert(lines.end(), more.begin(), more.end());
    std::sort(lines.begin(), lines.end());
    QStringList printed = run.out.split('\n');
    printed.sort();
    std::vector<std::string> sorted;
    for (const QString& line : printed) sorted.push_back(line.toStdString());
    EXPECT_THAT(sorted, ElementsAreArray(lines)) << out;
  }

  // `playerctl position` in seconds, -1 when it prints none.
  double position_s() {
    const ToolRun run = playerctl({"position"});
    bool ok = false;
    const double seconds = run.out.toDouble(&ok);
    return run.exit_code == 0 && ok ? seconds : -1;
  }

  // The "info" commands the device was sent.
  std::vector<std::string> info_commands() const {
    std::vector<std::string> info;
    for (const std::string& command : commands()) {
      if (command.starts_with("info ")) info.push_back(command);
    }
    return info;
  }

  // What the titles of a disc of `tracks` tracks are asked with.
  static std::vector<std::string> title_commands(int tracks) {
    std::vector<std::string> asked = {"info <ID> title", "info <ID> artist"};
    for (int track = 1; track <= tracks; ++track) {
      for (const char* item : {"title", "artist"}) {
        asked.push_back(std::string("info <ID> ") + item + " track " + std::to_string(track));
      }
    }
    return asked;
  }

  QProcessEnvironment extra_;
  QString icon_url_;
  support::ChildProcess* follow_status_ = nullptr;
  support::ChildProcess* follow_track_ = nullptr;
};

TEST_F(PlayerctlTest, StoppedPlayingPausedAndOnADataTrack) {
  const QString disc = path("disc.cue");
  ASSERT_TRUE(make_disc(disc, {"0:30", "0:30", "data:0:10", "0:30"}));
  support::ChildProcess& player = start_player(bus_address_, {.device = disc, .extra = extra_});
  ASSERT_TRUE(eventually([&] { return track_number() == 1; }, start_timeout_ms));
  ASSERT_NO_FATAL_FAILURE(follow());

  EXPECT_EQ(playerctl({"--list-all"}).out, "cdplayer");
  EXPECT_EQ(playerctl({"status"}).out, "Stopped");
  expect_metadata(1);
  EXPECT_EQ(playerctl({"position"}).out, "0.000000");
  run_steps({
      {"pause", true, "Stopped", 1, std::nullopt},
      {"stop", true, "Stopped", 1, std::nullopt},
      {"previous", false, "Stopped", 1, std::nullopt},
      {"play", true, "Playing", 1, "play <ID>"},
  });
  // While it plays, playerctl still finds a player that can play: the one it controls.
  expect_metadata(1);
  ASSERT_TRUE(eventually([&] { return position_s() > 0.1; })) << position_s();
  EXPECT_LT(position_s(), 30.0);
  run_steps({
      {"play", true, "Playing", 1, std::nullopt},
      {"play-pause", true, "Paused", 1, "pause <ID>"},
      {"pause", true, "Paused", 1, std::nullopt},
  });
  // Paused, the position stands still.
  const double paused_at_s = position_s();
  EXPECT_GT(paused_at_s, 0.0);
  run_steps({
      {"play-pause", true, "Playing", 1, "play <ID>"},
      {"pause", true, "Paused", 1, "pause <ID>"},
      {"next", true, "Paused", 2, "seek <ID> to 02:00:00:00"},
      {"play", true, "Playing", 2, "play <ID>"},
      {"stop", true, "Stopped", 2, "stop <ID>"},
  });
  EXPECT_EQ(position_s(), 0.0);
  expect_metadata(2);

  // Track 3 holds data: there is a track, but nothing to play or pause.
  run_step({"next", true, "Stopped", 3, "seek <ID> to 03:00:00:00"});
  EXPECT_EQ(flag("CanPlay"), "false");
  EXPECT_EQ(flag("CanPause"), "false");
  EXPECT_THAT(property(player_interface, "Metadata").toStdString(),
              HasSubstr("'xesam:title': <'Track 3'>"));
  const ToolRun refused =
      call(player_name, player_interface + ".PlayPause");  // what playerctl does not even try
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_THAT(refused.err.toStdString(), HasSubstr("org.freedesktop.DBus.Error.NotSupported"));
  run_steps({
      {"play", false, "Stopped", 3, std::nullopt},
      {"play-pause", false, "Stopped", 3, std::nullopt},
      {"pause", false, "Stopped", 3, std::nullopt},
      {"stop", false, "Stopped", 3, std::nullopt},
      {"next", true, "Stopped", 4, "seek <ID> to 04:00:00:00"},
      {"previous", true, "Stopped", 3, "seek <ID> to 03:00:00:00"},
  });
  // No message box stood in the way: the window still answers at once.
  EXPECT_FALSE(commands().empty());

  EXPECT_EQ(
      followed(*follow_status_, "follow-status.txt"),
      (QStringList{"Stopped", "Playing", "Paused", "Playing", "Paused", "Playing", "Stopped"}));
  // playerctl shows nothing of a player that cannot play: the data track is left out.
  EXPECT_EQ(followed(*follow_track_, "follow-track.txt"), (QStringList{"1", "2", "4"}));
  // The disc has no CD-Text: the titles were asked once, when it came in, and answered empty.
  EXPECT_EQ(info_commands(), title_commands(4));
  quit_and_expect_closed(player);
}

// The disc's CD-Text, written by mkdisc, reaches desktop widgets: titles, album and artists, in
// UTF-8 from the command line through the cue sheet, the driver's Latin-1 and back.
TEST_F(PlayerctlTest, ADiscWithCdTextNamesItsTracks) {
  const QString disc = path("titled.cue");
  ASSERT_TRUE(make_disc(disc, {"--title", "Tones", "--performer", "The Generators", "--track-title",
                               "1=First Light", "--track-title", QString::fromUtf8("2=Caf\xc3\xa9"),
                               "--track-performer", "2=Guest", "0:30", "0:30", "0:30"}));
  support::ChildProcess& player = start_player(bus_address_, {.device = disc, .extra = extra_});
  ASSERT_TRUE(eventually([&] { return track_number() == 1; }, start_timeout_ms));
  const std::vector<std::string> disc_lines = {
      "cdplayer xesam:album               Tones",
      "cdplayer xesam:albumArtist         The Generators",
  };
  auto with = [&](std::vector<std::string> lines) {
    lines.insert(lines.end(), disc_lines.begin(), disc_lines.end());
    return lines;
  };
  expect_metadata(1, "First Light", with({"cdplayer xesam:artist              The Generators"}));
  run_step({"next", true, "Stopped", 2, "seek <ID> to 02:00:00:00"});
  expect_metadata(2, "Caf\xc3\xa9", with({"cdplayer xesam:artist              Guest"}));
  // A track the disc does not title keeps its number for a name.
  run_step({"next", true, "Stopped", 3, "seek <ID> to 03:00:00:00"});
  expect_metadata(3, "", with({"cdplayer xesam:artist              The Generators"}));
  EXPECT_EQ(playerctl({"metadata", "xesam:artist"}).out, "The Generators");
  // Asked once for the disc, not at each refresh.
  EXPECT_EQ(info_commands(), title_commands(3));
  quit_and_expect_closed(player);
}

// `playerctl position` moves a playing disc: "10+" by Seek, "30" by SetPosition on the current
// track; the disc plays on from there, and the window's hold-to-seek requests carry the move.
TEST_F(PlayerctlTest, PositionMovesAPlayingDisc) {
  const QString disc = path("disc.cue");
  ASSERT_TRUE(make_disc(disc, {"1:00", "1:00"}));
  support::ChildProcess& player = start_player(bus_address_, {.device = disc, .extra = extra_});
  ASSERT_TRUE(eventually([&] { return track_number() == 1; }, start_timeout_ms));
  run_step({"play", true, "Playing", 1, "play <ID>"});
  ASSERT_TRUE(eventually([&] { return position_s() > 0.5; }));

  const double before_s = position_s();
  std::size_t mark = commands().size();
  ToolRun run = playerctl({"position", "10+"});
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_TRUE(eventually([&] { return position_s() >= before_s + 10; })) << position_s();
  EXPECT_LT(position_s(), before_s + 12);
  EXPECT_TRUE(eventually([&] {
    const std::vector<std::string> sent = commands_since(mark);
    return std::any_of(sent.begin(), sent.end(), [](const std::string& command) {
      return command.starts_with("play <ID> from ");
    });
  }));
  EXPECT_TRUE(sent_since(mark, "set <ID> time format milliseconds"));
  EXPECT_TRUE(sent_since(mark, "set <ID> time format tmsf"));

  mark = commands().size();
  run = playerctl({"position", "30"});
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_TRUE(eventually([&] { return sent_since(mark, "play <ID> from 32000"); }));
  EXPECT_TRUE(eventually([&] { return position_s() >= 30; })) << position_s();
  EXPECT_LT(position_s(), 32);
  EXPECT_EQ(playerctl({"status"}).out, "Playing");
  EXPECT_EQ(track_number(), 1);
  quit_and_expect_closed(player);
}

// Volume: "The volume level", linear, "0.0 means mute and 1.0 is a sensible maximum volume
// level". Through SDL's disk driver the samples come out exactly as the disc holds them at 1.0,
// and halved from `playerctl volume 0.5` on, frame after frame with none lost.
TEST_F(PlayerctlTest, VolumeHalvesThePlayingSamples) {
  const QString disc = path("counter.cue");
  ASSERT_TRUE(make_disc(disc, {"--pattern", "counter", "0:30"}));
  const QString output = path("output.raw");
  QProcessEnvironment sound = extra_;
  sound.insert("MCI_CDAUDIO_OUTPUT", "sdl");
  sound.insert("SDL_AUDIODRIVER", "disk");
  sound.insert("SDL_DISKAUDIOFILE", output);
  // Paced in real time, as a sound card plays, whatever the test run asks of SDL's disk driver.
  support::ChildProcess& player = start_player(
      bus_address_, {.device = disc, .extra = sound, .without = {"SDL_DISKAUDIODELAY"}});
  ASSERT_TRUE(eventually([&] { return track_number() == 1; }, start_timeout_ms));
  EXPECT_EQ(playerctl({"volume"}).out, "1.000000");
  run_step({"play", true, "Playing", 1, "play <ID>"});
  // Half a second more than the counts below need: what is heard runs ahead of what the disk
  // driver has written out by a buffer or two, and a new volume is heard from the next buffer on.
  ASSERT_TRUE(eventually([&] { return position_s() > 1.5; }));

  std::size_t mark = commands().size();
  const ToolRun run = playerctl({"volume", "0.5"});
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_TRUE(eventually([&] { return sent_since(mark, "setaudio <ID> volume to 500"); }));
  EXPECT_EQ(playerctl({"volume"}).out, "0.500000");
  const double halved_from_s = position_s();
  ASSERT_TRUE(eventually([&] { return position_s() > halved_from_s + 1.5; }));
  quit_and_expect_closed(player);

  // Each sounding frame is the counter frame of the position after the one before, as read or
  // halved (to the nearest step); once halved, the rest are.
  const std::vector<platform::disc::StereoFrame> frames =
      platform::audio::testing::read_frames(output.toStdString());
  auto halves = [](std::int16_t from, std::int16_t to) { return std::abs(2 * to - from) <= 1; };
  std::optional<platform::disc::FramePosition> next;
  std::size_t exact = 0;
  std::size_t halved = 0;
  std::size_t other = 0;
  for (const platform::disc::StereoFrame& frame : frames) {
    if (frame == platform::disc::StereoFrame{}) continue;
    if (!next) next = platform::disc::decode_counter(frame);
    const platform::disc::StereoFrame expected = platform::disc::encode_counter(*next);
    if (halved == 0 && frame == expected) {
      ++exact;
    } else if (halves(expected.left, frame.left) && halves(expected.right, frame.right)) {
      ++halved;
    } else {
      ++other;
    }
    ++*next;
  }
  EXPECT_EQ(other, 0u);
  EXPECT_GT(exact, 44'100u);   // a second and more at 1.0
  EXPECT_GT(halved, 44'100u);  // a second and more at 0.5
}

// A disc without CD-Text: its titles and cover, from the online service (the local fixture
// server here), reach desktop widgets when they arrive, through PropertiesChanged; the same disc
// ID from the image and from the drive that holds it (the virtual drive).
TEST_F(PlayerctlTest, ADiscWithoutCdTextIsNamedByTheOnlineService) {
  const QString disc = path("untitled.cue");
  ASSERT_TRUE(make_disc(disc, {"0:30", "0:30", "0:30"}));
  // The disc as mkdisc lays it out: three tracks of 2,250 frames from 00:02:00.
  const std::string id = musicbrainz_disc_id(
      {.first_track = 1, .last_track = 3, .leadout = 6900, .starts = {150, 2400, 4650}});
  const std::string release = "8a9f0b2c-0000-4000-8000-000000000001";
  online::testing::FixtureServer server;
  server.answer("/ws/2/discid/" + id,
                {{.body = online::testing::disc_id_answer(
                      id, {{.id = release,
                            .title = "Tones",
                            .artist = "The Generators",
                            .date = "1998",
                            .tracks = {{"First Light"}, {"Second"}, {"Third"}}}}),
                  .delay = std::chrono::milliseconds{300}}});
  server.answer("/release/" + release + "/front-250", {{.headers = {{"Content-Type", "image/jpeg"}},
                                                        .body = online::testing::fixture_jpeg()}});
  extra_.insert("CDPLAYER_MUSICBRAINZ_URL", QString::fromStdString(server.base_url()));
  extra_.insert("CDPLAYER_COVERART_URL", QString::fromStdString(server.base_url()));
  extra_.insert("XDG_CONFIG_HOME", path("config"));

  const std::vector<std::pair<QString, Start>> starts = {
      {"image", {.device = disc, .extra = extra_}},
      {"drive",
       {.device = "/dev/sr0", .wrapper = {VIRTUAL_DRIVE_PATH, disc, "--"}, .extra = extra_}},
  };
  for (auto [kind, start] : starts) {
    SCOPED_TRACE(kind.toStdString());
    // A cache of its own each time, so that each asks.
    start.extra.insert("XDG_CACHE_HOME", path("cache-" + kind));
    const std::size_t asked = server.requests().size();
    support::ChildProcess& player = start_player(bus_address_, start);
    ASSERT_TRUE(eventually([&] { return track_number() == 1; }, start_timeout_ms)) << said(player);
    const QString titles_file = "follow-titles-" + kind + ".txt";
    support::ChildProcess& titles = follower("{{xesam:title}}", titles_file);

    const QString cover = "file://" + path("cache-" + kind + "/cdplayer/covers/" +
                                           QString::fromStdString(release) + ".jpg");
    EXPECT_TRUE(eventually([&] {
      return playerctl({"metadata", "mpris:artUrl"}).out == cover;
    })) << playerctl({"metadata"}).out.toStdString();
    expect_metadata(1, "First Light",
                    {"cdplayer xesam:album               Tones",
                     "cdplayer xesam:albumArtist         The Generators",
                     "cdplayer xesam:artist              The Generators"},
                    cover);
    EXPECT_THAT(followed(titles, titles_file), ::testing::Contains("First Light"));
    const std::vector<online::testing::FixtureRequest> sent = server.requests();
    ASSERT_EQ(sent.size(), asked + 2);  // the titles by the disc's ID, and the cover
    EXPECT_TRUE(sent[asked].target.starts_with("/ws/2/discid/" + id + "?")) << sent[asked].target;
    EXPECT_EQ(sent[asked].headers.at("user-agent").rfind("cdplayer/", 0), 0u);
    quit_and_expect_closed(player);
  }
}

TEST_F(PlayerctlTest, TrayOpenAndNoDisc) {
  const QString disc = path("disc.cue");
  ASSERT_TRUE(make_disc(disc, {"0:30", "0:30"}));
  support::ChildProcess& player = start_player(
      bus_address_,
      {.device = "/dev/sr0", .wrapper = {VIRTUAL_DRIVE_PATH, disc, "--"}, .extra = extra_});
  ASSERT_TRUE(eventually([&] { return track_number() == 1; }, start_timeout_ms)) << said(player);
  run_step({"play", true, "Playing", 1, "play <ID>"});

  // The virtual drive takes lines on its standard input as a person at the drive.
  auto at_the_drive = [&](const char* line) {
    ASSERT_TRUE(player.write(std::string(line) + "\n"));
  };
  const std::vector<Step> nothing_to_do = {
      {"play", false, "Stopped", 0, std::nullopt},
      {"play-pause", false, "Stopped", 0, std::nullopt},
      {"pause", false, "Stopped", 0, std::nullopt},
      {"stop", false, "Stopped", 0, std::nullopt},
      {"next", false, "Stopped", 0, std::nullopt},
      {"previous", false, "Stopped", 0, std::nullopt},
  };
  for (const char* scene : {"open", "remove\nclose"}) {
    SCOPED_TRACE(scene);
    const std::size_t mark = commands().size();
    at_the_drive(scene);
    settle(mark);
    EXPECT_TRUE(eventually([&] { return track_number() == 0; }));
    EXPECT_EQ(playerctl({"status"}).out, "Stopped");
    EXPECT_EQ(property(player_interface, "Metadata"), "@a{sv} {}");
    EXPECT_EQ(playerctl({"position"}).out, "0.000000");
    const ToolRun metadata = playerctl({"metadata"});
    EXPECT_EQ(metadata.exit_code, 1);
    EXPECT_EQ(metadata.err, not_handled);
    run_steps(nothing_to_do);
  }

  at_the_drive(("insert " + disc).toUtf8().constData());
  EXPECT_TRUE(eventually([&] { return track_number() == 1; }));
  expect_metadata(1);
  run_step({"play", true, "Playing", 1, "play <ID>"});
  quit_and_expect_closed(player);
}

}  // namespace
}  // namespace ui::mpris::testing
