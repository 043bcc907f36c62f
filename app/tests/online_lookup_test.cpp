// The real program and the online lookup, against the local fixture server: a disc without
// CD-Text is asked for once, with the program's User-Agent; --offline and online-lookup=false in
// the configuration file send nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/tests/player_run.h"
#include "testing/desktop/disc.h"
#include "testing/desktop/process.h"
#include "testing/support/case_name.h"
#include "testing/support/child_process.h"
#include "testing/support/temp_folder.h"
#include "ui/online/testing/fixture_server.h"

namespace {

using ui::online::testing::FixtureRequest;
using ui::online::testing::FixtureServer;

struct LookupCase {
  std::string name;
  QStringList arguments;
  QByteArray configuration;  // cdplayer.conf; empty: none
  std::size_t requests;
};

void PrintTo(const LookupCase& row, std::ostream* out) { *out << row.name; }

class OnlineLookup : public ::testing::TestWithParam<LookupCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(desktop::make_disc(path("disc.cue"), {"5", "5", "5"}));
  }
  void TearDown() override { player_.reset(); }

  QString path(const std::string& name) const { return QString::fromStdString(folder_.file(name)); }

  support::TempFolder folder_{"app-online"};
  FixtureServer server;
  std::optional<support::ChildProcess> player_;
};

TEST_P(OnlineLookup, SendsOneRequestOrNone) {
  const LookupCase& run = GetParam();
  QProcessEnvironment environment = app::testing::player_environment(
      QString::fromStdString(folder_.path().string()), path("trace.log"));
  environment.insert("CDPLAYER_MUSICBRAINZ_URL", QString::fromStdString(server.base_url()));
  environment.insert("CDPLAYER_COVERART_URL", QString::fromStdString(server.base_url()));
  environment.insert("XDG_CONFIG_HOME", path("config"));
  environment.insert("XDG_DATA_HOME", path("data"));
  environment.insert("XDG_CACHE_HOME", path("cache"));
  if (!run.configuration.isEmpty()) {
    ASSERT_TRUE(QDir().mkpath(path("config/cdplayer")));
    QFile file(path("config/cdplayer/cdplayer.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(run.configuration);
  }
  std::string error;
  player_ =
      support::ChildProcess::spawn(desktop::child_argv(QStringList{CDPLAYER_PATH} + run.arguments +
                                                       QStringList{path("disc.cue")}),
                                   {.environment = desktop::child_environment(environment),
                                    .output = support::Output::discarded,
                                    .grace_ms = std::chrono::milliseconds{0}},
                                   error);
  ASSERT_TRUE(player_) << error;

  // The window has read the disc once the trace shows the track count; an answer arrives in
  // well under the wait that follows.
  const QRegularExpression loaded(R"(^status \S+ number of tracks -> 0 "3"$)",
                                  QRegularExpression::MultilineOption);
  ASSERT_TRUE(desktop::eventually(
      [&] { return loaded.match(app::testing::read_text(path("trace.log"))).hasMatch(); },
      desktop::start_timeout_ms));
  if (run.requests > 0) {
    ASSERT_TRUE(desktop::eventually([&] { return !server.requests().empty(); }));
  }
  desktop::eventually([] { return false; }, 1500);
  const std::vector<FixtureRequest> sent = server.requests();
  ASSERT_EQ(sent.size(), run.requests);
  if (sent.empty()) return;
  EXPECT_TRUE(sent[0].target.starts_with("/ws/2/discid/")) << sent[0].target;
  // The project names no address of its own yet: the agent is the program and its version.
  EXPECT_EQ(sent[0].headers.at("user-agent"), "cdplayer/" CDPLAYER_VERSION);
  // Unknown to the service: "not found" is kept in the user's cache.
  EXPECT_EQ(QDir(path("cache/cdplayer/titles")).entryList({"*.not-found"}).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OnlineLookup,
    ::testing::ValuesIn(std::vector<LookupCase>{
        {"ByDefault", {}, {}, 1},
        {"Offline", {"--offline"}, {}, 0},
        {"TurnedOffInTheConfiguration", {}, "# mine\nonline-lookup=false\n", 0},
        {"OfflineOverTheConfiguration", {"--offline"}, "online-lookup=true\n", 0},
    }),
    support::case_name);

}  // namespace
