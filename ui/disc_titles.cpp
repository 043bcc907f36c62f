/*
 * Reads a disc's titles from the player and shows them as tool tips. follow() reads them once,
 * until the disc goes or the track count changes, and otherwise only updates the tips when the
 * track changes. A finder, if there is one, gets the titles read and can replace them, by its
 * return value or through found().
 */
#include "ui/disc_titles.h"

#include <string_view>

#include "mci/raised_error.h"

namespace ui {
namespace {

using toolkit::LabelName;
using toolkit::PictureName;

}  // namespace

// Tracks count from 1. Number 0, or a track whose empty title was trimmed from the end, gives an
// empty title.
TrackTitle DiscTitles::track(std::int32_t number) const {
  if (number < 1 || static_cast<std::size_t>(number) > tracks.size()) return {};
  return tracks[static_cast<std::size_t>(number) - 1];
}

DiscTitles read_disc_titles(cdaudio::MciCDPlayer& player, std::int32_t track_count) {
  DiscTitles titles;
  try {
    titles.album = player.Title();
    titles.album_artist = player.Artist();
    for (std::int32_t track = 1; track <= track_count; ++track) {
      titles.tracks.push_back({.title = player.Title(track), .artist = player.Artist(track)});
    }
  } catch (const mci::RaisedError&) {
    // One failed read drops all the titles, including those already read.
    return {};
  }
  // Without any title there is nothing to keep, and nothing to tell apart from no CD-Text.
  while (!titles.tracks.empty() && titles.tracks.back() == TrackTitle{}) titles.tracks.pop_back();
  return titles;
}

// An artist without a title gives no text; "Song" and "Band" give "Song, by Band".
std::string titled(const std::string& title, const std::string& artist) {
  if (title.empty()) return {};
  return artist.empty() ? title : title + ", by " + artist;
}

// The callback handed to the finder captures this object, so the finder is told before it goes.
TitleTips::~TitleTips() {
  if (finder_) finder_->disc_out();
}

void TitleTips::forget_disc() {
  if (read_ && finder_) finder_->disc_out();
  read_ = false;
}

void TitleTips::follow(cdaudio::MciCDPlayer& player, bool disc_present, std::int32_t track_count,
                       std::int32_t track) {
  if (!disc_present) {
    forget_disc();
    // Clears the tips once; later calls without a disc leave the form alone.
    if (!(titles_ == DiscTitles{})) {
      titles_ = {};
      show(0);
    }
    return;
  }
  if (!read_ || track_count != read_track_count_) {
    forget_disc();
    titles_ = read_disc_titles(player, track_count);
    if (finder_) {
      titles_ =
          finder_->disc_in(player, titles_, [this](const DiscTitles& titles) { found(titles); });
    }
    read_ = true;
    read_track_count_ = track_count;
    // Makes the new titles show even if the track number has not changed.
    shown_track_ = -1;
  }
  if (track != shown_track_) show(track);
}

void TitleTips::found(const DiscTitles& titles) {
  titles_ = titles;
  show(shown_track_ < 0 ? 0 : shown_track_);
  if (changed_) changed_(titles_);
}

void TitleTips::show(std::int32_t track) {
  shown_track_ = track;
  // A track without an artist of its own takes the album's.
  const TrackTitle shown = titles_.track(track);
  const std::string track_text =
      titled(shown.title, shown.artist.empty() ? titles_.album_artist : shown.artist);
  const std::string disc_text = titled(titles_.album, titles_.album_artist);
  toolkit::PictureBox& display = form_.picture(PictureName::picDisplay);
  display.set_tool_tip(track_text);
  display.set_detail(track_text);
  form_.label(LabelName::lblTrackInfo).set_tool_tip(track_text);
  form_.label(LabelName::lblPlayInfo).set_tool_tip(disc_text);
}

}  // namespace ui
