#include "platform/disc/libcdio/libcdio_private.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/disc/cd_text.h"
#include "platform/disc/disc_layout.h"

namespace platform::disc {

void CdioDeleter::operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }

std::optional<TableOfContents> read_cdio_toc(CdIo_t* cdio) {
  if (cdio == nullptr) return std::nullopt;
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
    return std::nullopt;
  }
  TableOfContents toc;
  for (int number = first; number < first + count; ++number) {
    const lsn_t lsn = cdio_get_track_lsn(cdio, static_cast<track_t>(number));
    if (lsn == CDIO_INVALID_LSN) return std::nullopt;
    const bool audio =
        cdio_get_track_format(cdio, static_cast<track_t>(number)) == TRACK_FORMAT_AUDIO;
    toc.tracks.push_back(
        {.number = number, .start = lsn + pregap_frames, .length = 0, .audio = audio});
    // The pre-emphasis bit of the track's control field.
    toc.tracks.back().pre_emphasis =
        cdio_get_track_preemphasis(cdio, static_cast<track_t>(number)) == CDIO_TRACK_FLAG_TRUE;
  }
  const lsn_t leadout = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (leadout == CDIO_INVALID_LSN) return std::nullopt;
  toc.leadout = leadout + pregap_frames;
  for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
    const int32_t end = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].start : toc.leadout;
    toc.tracks[i].length = end - toc.tracks[i].start;
    // A cue sheet whose indexes run past the end of its data file ends up here.
    if (toc.tracks[i].start < 0 || toc.tracks[i].length <= 0) return std::nullopt;
  }
  return toc;
}

std::string read_cdio_mcn(CdIo_t* cdio) {
  if (cdio == nullptr) return {};
  char* mcn = cdio_get_mcn(cdio);
  if (mcn == nullptr) return {};
  std::string text = mcn;
  cdio_free(mcn);
  // Discs without a catalogue number may report thirteen zeros.
  if (text.find_first_not_of('0') == std::string::npos) return {};
  return text;
}

namespace {

// The packs as the drive sent them, read with our own parser: libcdio's moves the texts after a
// track whose text is empty one track back. Nullopt when there are none (images, or a drive
// that sends none).
std::optional<CdText> cd_text_from_drive_packs(CdIo_t* cdio) {
  std::uint8_t* reply = cdio_get_cdtext_raw(cdio);
  if (reply == nullptr) return std::nullopt;
  // Two bytes of length, counting the two reserved bytes after them, and then the packs.
  const std::size_t length = std::size_t{reply[0]} << 8 | reply[1];
  std::optional<CdText> cd_text;
  if (length >= 2 && length - 2 <= max_cd_text_file_bytes) {
    cd_text = cd_text_from_packs(std::as_bytes(std::span(reply + 4, length - 2)));
  }
  cdio_free(reply);
  return cd_text;
}

}  // namespace

CdText read_cdio_cd_text(CdIo_t* cdio, const TableOfContents& toc) {
  if (cdio == nullptr) return {};
  if (std::optional<CdText> packed = cd_text_from_drive_packs(cdio)) return *packed;
  CdText cd_text;
  cdtext_t* text = cdio_get_cdtext(cdio);
  if (text == nullptr) return cd_text;
  // libcdio gives its strings in UTF-8; set_cd_text brings them to Latin-1.
  const auto take = [&](int track) {
    const auto number = static_cast<track_t>(track);
    if (const char* title = cdtext_get_const(text, CDTEXT_FIELD_TITLE, number)) {
      set_cd_text(cd_text, track, CdTextField::title, title);
    }
    if (const char* performer = cdtext_get_const(text, CDTEXT_FIELD_PERFORMER, number)) {
      set_cd_text(cd_text, track, CdTextField::performer, performer);
    }
  };
  take(0);
  for (const Track& track : toc.tracks) take(track.number);
  return cd_text;
}

namespace {

void read_run(CdIo_t* cdio, int32_t address, int count, std::byte* out) {
  const lsn_t lsn = address - pregap_frames;
  if (cdio_read_audio_sectors(cdio, out, lsn, static_cast<uint32_t>(count)) == DRIVER_OP_SUCCESS) {
    return;
  }
  // Find the sectors that fail and let only those be silence.
  for (int i = 0; i < count; ++i) {
    std::byte* sector = out + static_cast<std::size_t>(i) * bytes_per_sector;
    if (count == 1 || cdio_read_audio_sector(cdio, sector, lsn + i) != DRIVER_OP_SUCCESS) {
      std::memset(sector, 0, bytes_per_sector);
    }
  }
}

}  // namespace

int read_cdio_audio(CdIo_t* cdio, const TableOfContents& toc, int32_t start, int count,
                    std::byte* out, ParanoiaReader* paranoia) {
  if (count <= 0) return 0;
  std::memset(out, 0, static_cast<std::size_t>(count) * bytes_per_sector);
  if (cdio == nullptr || toc.tracks.empty() || start < 0 || start >= toc.leadout) return 0;
  const int available = static_cast<int>(std::min<int64_t>(count, toc.leadout - start));
  int done = 0;
  while (done < available) {
    const int32_t address = start + done;
    const Track* track = track_at(toc, address);
    if (track == nullptr) {
      done = std::min(available, static_cast<int>(toc.tracks.front().start - start));
      continue;
    }
    const int run = static_cast<int>(
        std::min<int64_t>(available - done, track->start + track->length - address));
    if (track->audio) {
      std::byte* at = out + static_cast<std::size_t>(done) * bytes_per_sector;
      if (paranoia != nullptr) {
        paranoia->read(address, run, at);
      } else {
        read_run(cdio, address, run, at);
      }
    }
    done += run;
  }
  return available;
}

}  // namespace platform::disc
