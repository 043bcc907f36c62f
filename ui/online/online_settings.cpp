/*
 * Builds the lookup's settings from environment variables and a small key=value text.
 * settings_from_environment starts from the struct's defaults and replaces a base address only
 * when its variable is set and not empty. Raw values pass through small helpers that drop what
 * they cannot use, so an odd locale ends in an empty country and an absent configuration file
 * leaves the lookup on, rather than raising an error. Nothing is kept between calls.
 */
#include "ui/online/online_settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace ui::online {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  // A null pointer cannot become a std::string, so an unset variable reads the same as an empty
  // one.
  return value != nullptr ? std::string(value) : std::string();
}

// $NAME when it is an absolute path, else $HOME/fallback.
std::filesystem::path xdg_folder(const char* name, const char* fallback) {
  const std::string value = environment(name);
  if (!value.empty() && value.front() == '/') return value;
  const std::string home = environment("HOME");
  return home.empty() ? std::filesystem::path() : std::filesystem::path(home) / fallback;
}

std::string trimmed(std::string_view text) {
  // The cast matters for UTF-8 text: isspace is undefined for a negative char.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

std::string without_trailing_slashes(std::string url) {
  while (url.size() > 1 && url.back() == '/') url.pop_back();
  return url;
}

// "de_DE.UTF-8" gives "DE"; "C" and "POSIX" give none.
std::string country_of_locale(const std::string& locale) {
  const size_t underscore = locale.find('_');
  // Two characters must follow the underscore: "de_DE" has it at 2 and size 5, so 5 > 5 is false
  // and it passes; "de_D" gives 5 > 4 and no country.
  if (underscore == std::string::npos || underscore + 3 > locale.size()) return {};
  std::string country = locale.substr(underscore + 1, 2);
  for (char& c : country) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return {};
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return country;
}

}  // namespace

std::string user_agent(const std::string& version, const std::string& project_address) {
  std::string agent = "cdplayer/" + version;
  if (!project_address.empty()) agent += " ( " + project_address + " )";
  return agent;
}

bool lookup_turned_off(const std::string& configuration) {
  std::istringstream lines(configuration);
  std::string line;
  bool off = false;
  while (std::getline(lines, line)) {
    const std::string text = trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const size_t equals = text.find('=');
    if (equals == std::string::npos || trimmed(text.substr(0, equals)) != "online-lookup") continue;
    std::string value = trimmed(text.substr(equals + 1));
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Overwritten at each matching line, so the last one wins, and a value outside this list turns
    // the lookup on again.
    off = value == "false" || value == "no" || value == "off" || value == "0";
  }
  return off;
}

OnlineSettings settings_from_environment(bool offline, const std::string& user_agent_text) {
  OnlineSettings settings;
  settings.user_agent = user_agent_text;
  if (const std::string base = environment("CDPLAYER_MUSICBRAINZ_URL"); !base.empty()) {
    settings.musicbrainz_base = without_trailing_slashes(base);
  }
  if (const std::string base = environment("CDPLAYER_COVERART_URL"); !base.empty()) {
    settings.coverart_base = without_trailing_slashes(base);
  }
  settings.store_dir = xdg_folder("XDG_DATA_HOME", ".local/share") / "cdplayer" / "titles";
  settings.cache_dir = xdg_folder("XDG_CACHE_HOME", ".cache") / "cdplayer";
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const std::string locale = environment(name); !locale.empty()) {
      // The first variable that is not empty decides, even if it yields no country: LC_ALL=C hides
      // LANG=de_DE.
      settings.country = country_of_locale(locale);
      break;
    }
  }
  const std::filesystem::path configuration =
      xdg_folder("XDG_CONFIG_HOME", ".config") / "cdplayer" / "cdplayer.conf";
  std::ifstream file(configuration);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  settings.lookup_on = !offline && !lookup_turned_off(text.str());
  return settings;
}

}  // namespace ui::online
