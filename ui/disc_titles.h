#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cdaudio/mci_cd_player.h"
#include "ui/toolkit/toolkit.h"

// The disc's own titles, its CD-Text, as the cdaudio device gives them ("info <ID> title" and
// "info <ID> artist", of the disc and of each track), and where the window shows them: in tool
// tips on the display and the labels, and after the display's accessible description. None of
// them changes what the window prints or its layout.
namespace ui {

struct TrackTitle {
  std::string title;   // empty when the disc names none
  std::string artist;  // empty when the disc names none
  friend bool operator==(const TrackTitle&, const TrackTitle&) = default;
};

// Texts are UTF-8, as MCIDevice gives its replies; empty where the disc names nothing.
struct DiscTitles {
  std::string album = {};
  std::string album_artist = {};
  std::vector<TrackTitle> tracks = {};  // tracks[n - 1] for track n
  // The disc's front cover as a file:// URL; empty when there is none.
  std::string art_url = {};
  friend bool operator==(const DiscTitles&, const DiscTitles&) = default;

  // An empty one for a track it does not name.
  TrackTitle track(std::int32_t number) const;
};

// Asks the device for the titles of a disc of `track_count` tracks: the disc's title and artist,
// then each track's. A device that refuses a question (another driver, a disc gone meanwhile)
// gives no titles rather than an error.
DiscTitles read_disc_titles(cdaudio::MciCDPlayer& player, std::int32_t track_count);

// "Title, by Artist", "Title" or "", as the tool tips show a title.
std::string titled(const std::string& title, const std::string& artist);

// Where the titles of a disc come from besides its CD-Text: a store of the user's own, a cache,
// an online service. Everything runs on the window's thread.
class TitleFinder {
 public:
  using Found = std::function<void(const DiscTitles& titles)>;
  virtual ~TitleFinder() = default;

  // A disc came in, whose CD-Text gave `cd_text` (empty without any). Answers the titles to show
  // at once, without waiting on the network, and may later call `found` with titles that arrived
  // since, each time from the event loop, until disc_out() or its destruction. A device that
  // fails meanwhile gives `cd_text` back; it never raises.
  virtual DiscTitles disc_in(cdaudio::MciCDPlayer& player, const DiscTitles& cd_text,
                             Found found) = 0;
  // The disc went out: what is still on its way for it is dropped, and `found` not called again.
  virtual void disc_out() = 0;
};

// Follows the window's refreshes: reads the titles when a disc comes in (the first refresh that
// finds a disc after one that found none, or a disc of another number of tracks) and keeps them
// while it stays, and shows those of the disc and of the shown track on the form. A disc
// without CD-Text leaves every tool tip and the display's detail empty, as without titles,
// unless a finder names it. Titles the finder finds later are shown at once, for the track the
// last refresh showed, and handed to the change handler.
class TitleTips {
 public:
  using ChangedHandler = std::function<void(const DiscTitles& titles)>;

  explicit TitleTips(toolkit::Form& form, std::shared_ptr<TitleFinder> finder = nullptr)
      : form_(form), finder_(std::move(finder)) {}
  ~TitleTips();
  TitleTips(const TitleTips&) = delete;
  TitleTips& operator=(const TitleTips&) = delete;

  // Called when titles arrive between refreshes.
  void on_changed(ChangedHandler handler) { changed_ = std::move(handler); }

  // After a refresh that found a disc of `track_count` tracks showing `track`, or no disc.
  void follow(cdaudio::MciCDPlayer& player, bool disc_present, std::int32_t track_count,
              std::int32_t track);

  const DiscTitles& titles() const { return titles_; }

 private:
  void show(std::int32_t track);
  void found(const DiscTitles& titles);
  void forget_disc();

  toolkit::Form& form_;
  std::shared_ptr<TitleFinder> finder_;
  ChangedHandler changed_;
  DiscTitles titles_;
  bool read_ = false;
  std::int32_t read_track_count_ = 0;
  std::int32_t shown_track_ = -1;
};

}  // namespace ui
