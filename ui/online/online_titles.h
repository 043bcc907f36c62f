#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "ui/disc_titles.h"
#include "ui/online/online_settings.h"
#include "ui/online/polite_client.h"
#include "ui/online/title_file.h"

namespace ui::online {

// The titles of a disc from, in this order: the user's store, the disc's CD-Text, the cache of
// earlier answers, the online disc database (a disc with CD-Text or a stored one is not looked
// up); and the front cover of the release they came from, from the cover archive. Each disc ID
// and each cover is asked for once a run at most; an answer is kept in the cache (a "not found"
// for a day), so that a disc seen once is not asked for again. With the lookup off nothing is
// sent. On the thread of a Qt event loop, which delivers the answers.
class OnlineTitles final : public TitleFinder {
 public:
  explicit OnlineTitles(OnlineSettings settings);
  ~OnlineTitles() override;

  DiscTitles disc_in(cdaudio::MciCDPlayer& player, const DiscTitles& cd_text, Found found) override;
  void disc_out() override;

  // The disc ID of the disc in, empty when there is none or it has none.
  const std::string& disc_id() const { return disc_id_; }
  // Whether an answer for the disc in is still awaited (its titles or its cover).
  bool waiting() const { return service_request_ != 0 || cover_request_ != 0; }

 private:
  std::filesystem::path store_file() const;
  std::filesystem::path cache_file() const;
  std::filesystem::path not_found_file() const;
  // Shows the titles kept for the disc, with their cover when it is cached or on its way.
  DiscTitles kept(const KeptTitles& kept);
  void ask_service();
  void answered(const PoliteClient::Answer& answer);
  void ask_cover(const std::string& release);
  void cover_answered(const std::string& release, const PoliteClient::Answer& answer);

  OnlineSettings settings_;
  std::unique_ptr<PoliteClient> service_;
  std::unique_ptr<PoliteClient> covers_;
  // The disc in: its ID, audio track count, table for the fuzzy match and titles shown.
  std::string disc_id_;
  std::int32_t track_count_ = 0;
  std::string toc_;
  DiscTitles titles_;
  Found found_;
  std::uint64_t service_request_ = 0;
  std::uint64_t cover_request_ = 0;
  std::set<std::string> asked_discs_;
  std::set<std::string> asked_covers_;
};

// The cover kept for `release` under `cache_dir` (covers/RELEASE.jpg or .png), empty when none.
std::filesystem::path cached_cover(const std::filesystem::path& cache_dir,
                                   const std::string& release);

}  // namespace ui::online
