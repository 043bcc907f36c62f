#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace ui::online {

// Where the player looks titles up and keeps them, and the bounds of each lookup.
struct OnlineSettings {
  // Off: nothing is sent; the store and the cache are still read.
  bool lookup_on = true;
  // Without a trailing slash.
  std::string musicbrainz_base = "https://musicbrainz.org";
  std::string coverart_base = "https://coverartarchive.org";
  // The user's own titles, read first: $XDG_DATA_HOME/cdplayer/titles.
  std::filesystem::path store_dir = {};
  // Answers of the service and cover art: $XDG_CACHE_HOME/cdplayer.
  std::filesystem::path cache_dir = {};
  std::string user_agent = {};
  // The country of the user's locale ("DE" for de_DE.UTF-8), for choosing among releases.
  std::string country = {};

  std::chrono::milliseconds timeout{10'000};
  std::chrono::milliseconds min_interval{1'000};
  // How long a 503's Retry-After is waited at most before the one retry.
  std::chrono::milliseconds max_retry_after{120'000};
  std::int64_t max_answer_bytes = 1 << 20;
  std::int64_t max_image_bytes = 2 << 20;
  int max_redirects = 3;
  // How long "not found" is believed.
  std::chrono::hours not_found_kept{24};
};

// "cdplayer/0.1 ( https://... )", or "cdplayer/0.1" when the project names no address.
std::string user_agent(const std::string& version, const std::string& project_address);

// Whether the configuration file's text turns the lookup off: a line "online-lookup=false" (also
// "no", "off" or "0"; spaces around the "=" allowed; "#" starts a comment line).
bool lookup_turned_off(const std::string& configuration);

// The settings from the environment: CDPLAYER_MUSICBRAINZ_URL and CDPLAYER_COVERART_URL replace
// the bases; the XDG folders (with their defaults under $HOME) give the store, the cache and
// $XDG_CONFIG_HOME/cdplayer/cdplayer.conf; LC_ALL, LC_MESSAGES or LANG the country. `offline`
// (the command line's --offline) turns the lookup off whatever the file says.
OnlineSettings settings_from_environment(bool offline, const std::string& user_agent_text);

}  // namespace ui::online
