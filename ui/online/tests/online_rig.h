/*
 * Gives a test a lookup it can run for real: one local server answers for the title service and
 * the cover service, two temporary folders serve as store and cache, and a player reads a disc in
 * an in-memory drive. A test sets up answers on the server, builds a finder from settings(), calls
 * disc_in() and waits with settle(). The wait runs Qt's event loop, and titles that come late pile
 * up in arrivals through the callback. The results are then read from arrivals, the server's
 * request list and the cache's files.
 */
#pragma once

// What the lookup's tests share: the fixture server standing in for both services, a store and a
// cache of their own, and the documentation's disc in an in-memory drive on the real runtime.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cdaudio/mci_cd_player.h"
#include "mci/mci_services.h"
#include "platform/disc/testing/memory_disc.h"
#include "platform/mci/testing/memory_drive.h"
#include "testing/desktop/application.h"
#include "testing/support/temp_folder.h"
#include "ui/online/online_titles.h"
#include "ui/online/testing/documented_disc.h"
#include "ui/online/testing/fixture_server.h"

namespace ui::online::testing {

// Inline makes this one object however many test files include the header, so the environment is
// registered once; googletest owns and deletes it.
inline const ::testing::Environment* const application_environment =
    ::testing::AddGlobalTestEnvironment(new desktop::CoreApplicationEnvironment("ui_online_tests"));

inline constexpr const char* agent = "cdplayer/9.9 ( https://example.org/cdplayer )";

class OnlineRig : public ::testing::Test {
 protected:
  OnlineRig() : player(cdaudio::MciCDPlayer::Create(mci::platform_services())) {}

  // Bounded tighter than the product's, so that the slow answers take a test little time.
  OnlineSettings settings() const {
    OnlineSettings made;
    made.musicbrainz_base = server.base_url();
    made.coverart_base = server.base_url();
    made.store_dir = store.path();
    made.cache_dir = cache.path();
    made.user_agent = agent;
    made.timeout = std::chrono::milliseconds{1000};
    return made;
  }

  // The callback holds this, so a finder must be gone before the rig is.
  DiscTitles disc_in(OnlineTitles& finder, const DiscTitles& cd_text = {}) {
    return finder.disc_in(*player, cd_text,
                          [this](const DiscTitles& titles) { arrivals.push_back(titles); });
  }

  // Runs the event loop for `time`.
  static void spin(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
  }

  // The predicate is tried before the clock, so one that already holds returns without running any
  // events; the limit is looked at only between polls 5 ms apart.
  template <typename Predicate>
  static bool eventually_true(Predicate predicate,
                              std::chrono::milliseconds limit = std::chrono::seconds{5}) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
      if (std::chrono::steady_clock::now() > end) return false;
      spin(std::chrono::milliseconds{5});
    }
    return true;
  }

  // Until nothing is awaited any more.
  static bool settle(const OnlineTitles& finder,
                     std::chrono::milliseconds limit = std::chrono::seconds{5}) {
    return eventually_true([&finder] { return !finder.waiting(); }, limit);
  }

  // Both services share the server, so covers are told apart by target alone; a redirected cover
  // such as /images/front.jpg would be counted here.
  std::size_t requests_to_service() const {
    std::size_t count = 0;
    for (const FixtureRequest& request : server.requests()) {
      if (!request.target.starts_with("/release/")) ++count;
    }
    return count;
  }

  std::filesystem::path cache_file() const {
    return cache.path() / "titles" / (std::string(documented_id) + ".txt");
  }
  std::filesystem::path not_found_file() const {
    return cache.path() / "titles" / (std::string(documented_id) + ".not-found");
  }

  static void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  FixtureServer server;
  support::TempFolder store{"online-store"};
  support::TempFolder cache{"online-cache"};
  platform::mci::testing::MemoryDrive drive{documented_disc(), nullptr,
                                            std::chrono::milliseconds{2}};
  // Declared after drive, since members are built in this order and the drive must exist when the
  // constructor calls Create().
  std::shared_ptr<cdaudio::MciCDPlayer> player;
  std::vector<DiscTitles> arrivals;
};

}  // namespace ui::online::testing
