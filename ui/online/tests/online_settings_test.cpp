// What turns the lookup off, and what it says of itself to the service.

#include "ui/online/online_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "testing/support/case_name.h"
#include "testing/support/temp_folder.h"

namespace ui::online {
namespace {

// Without an address the brackets go as well, rather than staying empty.
TEST(UserAgent, NamesTheProgramItsVersionAndTheProjectsAddress) {
  EXPECT_EQ(user_agent("0.1", "https://example.org/cdplayer"),
            "cdplayer/0.1 ( https://example.org/cdplayer )");
  EXPECT_EQ(user_agent("0.1", ""), "cdplayer/0.1");
}

struct ConfigurationCase {
  std::string name;
  std::string text;
  bool off;
};

// googletest finds PrintTo by the type of its argument and so prints a failing row by its name.
void PrintTo(const ConfigurationCase& row, std::ostream* out) { *out << row.name; }

// Spaces around key and value are dropped and FALSE counts like false. The key must match in full:
// online-lookups is another one. Of two lines for the same key the later decides, so false
// followed by true leaves the lookup on.
const std::vector<ConfigurationCase> configuration_cases = {
    {"Empty", "", false},
    {"False", "online-lookup=false\n", true},
    {"SpacedAndUpperCase", "  online-lookup = FALSE  \n", true},
    {"No", "online-lookup=no", true},
    {"True", "online-lookup=true\n", false},
    {"CommentedOut", "# online-lookup=false\n", false},
    {"LastLineWins", "online-lookup=false\nonline-lookup=true\n", false},
    {"AnotherKey", "online-lookups=false\n", false},
};

class Configuration : public ::testing::TestWithParam<ConfigurationCase> {};

TEST_P(Configuration, TurnsTheLookupOffOnlyWhenItSaysSo) {
  EXPECT_EQ(lookup_turned_off(GetParam().text), GetParam().off);
}

INSTANTIATE_TEST_SUITE_P(Files, Configuration, ::testing::ValuesIn(configuration_cases),
                         support::case_name);

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
 public:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv(), which may change the text getenv() points to.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty when the variable was not set, which the destructor must tell from one set to an empty
  // text: the first is unset again, the second put back.
  std::optional<std::string> old_;
};

TEST(SettingsFromEnvironment, TakeTheBasesFoldersFileAndOfflineFlag) {
  support::TempFolder home("online-settings");
  ASSERT_TRUE(home.ok());
  const ScopedVariable config("XDG_CONFIG_HOME", home.file("config"));
  const ScopedVariable data("XDG_DATA_HOME", home.file("data"));
  const ScopedVariable cache("XDG_CACHE_HOME", home.file("cache"));
  const ScopedVariable service("CDPLAYER_MUSICBRAINZ_URL", "http://127.0.0.1:8000/");
  const ScopedVariable covers("CDPLAYER_COVERART_URL", "http://127.0.0.1:8001");
  const ScopedVariable language("LC_ALL", "de_DE.UTF-8");
  OnlineSettings settings = settings_from_environment(false, "cdplayer/0.1");
  EXPECT_TRUE(settings.lookup_on);
  // The base was given with a slash at its end, which is cut off.
  EXPECT_EQ(settings.musicbrainz_base, "http://127.0.0.1:8000");
  EXPECT_EQ(settings.coverart_base, "http://127.0.0.1:8001");
  EXPECT_EQ(settings.store_dir, home.path() / "data/cdplayer/titles");
  EXPECT_EQ(settings.cache_dir, home.path() / "cache/cdplayer");
  // Comes from the territory in LC_ALL, the DE of de_DE.UTF-8.
  EXPECT_EQ(settings.country, "DE");
  EXPECT_EQ(settings.user_agent, "cdplayer/0.1");
  EXPECT_FALSE(settings_from_environment(true, "cdplayer/0.1").lookup_on);

  // Written only now, so the first call above shows that a configuration folder without the file
  // leaves the lookup on.
  std::filesystem::create_directories(home.path() / "config/cdplayer");
  std::ofstream(home.path() / "config/cdplayer/cdplayer.conf") << "online-lookup=false\n";
  EXPECT_FALSE(settings_from_environment(false, "cdplayer/0.1").lookup_on);
}

}  // namespace
}  // namespace ui::online
