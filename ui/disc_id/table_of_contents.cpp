#include "ui/disc_id/table_of_contents.h"

#include <cstddef>
#include <string>

#include "mci/raised_error.h"

namespace ui {
namespace {

// "mm:ss:ff" as frames; -1 when the text is not so shaped.
std::int32_t msf_frames(const std::string& text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return -1;
  std::int32_t parts[3] = {};
  for (std::size_t part = 0; part < 3; ++part) {
    const char high = text[part * 3];
    const char low = text[part * 3 + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') return -1;
    parts[part] = (high - '0') * 10 + (low - '0');
  }
  if (parts[1] >= 60 || parts[2] >= 75) return -1;
  return (parts[0] * 60 + parts[1]) * 75 + parts[2];
}

// Puts the device's time format back however the reading ends.
class TimeFormatKept {
 public:
  explicit TimeFormatKept(cdaudio::MciCDPlayer& player)
      : player_(player), format_(player.TimeFormat()) {}
  ~TimeFormatKept() {
    try {
      player_.TimeFormat(format_);
    } catch (const mci::RaisedError&) {
      // The disc went meanwhile: the window's next refresh finds out on its own.
    }
  }
  TimeFormatKept(const TimeFormatKept&) = delete;
  TimeFormatKept& operator=(const TimeFormatKept&) = delete;

 private:
  cdaudio::MciCDPlayer& player_;
  cdaudio::TimeFormatCode format_;
};

}  // namespace

TableOfContents audio_session(const std::vector<ReportedTrack>& tracks) {
  std::size_t audio_count = 0;
  while (audio_count < tracks.size() && tracks[audio_count].audio) ++audio_count;
  for (std::size_t i = audio_count; i < tracks.size(); ++i) {
    if (tracks[i].audio) return {};
  }
  if (audio_count == 0) return {};
  TableOfContents toc;
  toc.last_track = static_cast<std::int32_t>(audio_count);
  for (std::size_t i = 0; i < audio_count; ++i) {
    if (tracks[i].start < 0 || (i > 0 && tracks[i].start <= tracks[i - 1].start)) return {};
    toc.starts.push_back(tracks[i].start);
  }
  const ReportedTrack& last = tracks[audio_count - 1];
  toc.leadout = last.start + last.length;
  // A data track that follows in a second session; an image that puts it in the first, with no
  // gap for the session, leaves the audio track's own end as the lead-out.
  if (audio_count < tracks.size() && tracks[audio_count].start - session_gap_frames > last.start) {
    toc.leadout = tracks[audio_count].start - session_gap_frames;
  }
  if (toc.leadout <= last.start) return {};
  return toc;
}

TableOfContents read_table_of_contents(cdaudio::MciCDPlayer& player) {
  const std::int32_t count = player.Tracks();
  std::vector<ReportedTrack> tracks;
  {
    const TimeFormatKept kept(player);
    player.TimeFormat(cdaudio::TimeFormatCode::msf);
    for (std::int32_t track = 1; track <= count; ++track) {
      tracks.push_back({.start = msf_frames(player.TrackStart(track).to_text()),
                        .length = msf_frames(player.TrackLength(track)),
                        .audio = player.TrackType(track) == 0});
      if (tracks.back().start < 0 || tracks.back().length < 0) return {};
    }
  }
  return audio_session(tracks);
}

}  // namespace ui
