/*
 * Turns the JSON of a disc lookup into candidate releases and picks one of them.
 * fitting_releases() runs fitting() on each release, which looks through its media and has
 * medium_titles() read the tracks of one that may match. Two kinds of failure are kept apart: an
 * empty optional means that a medium or release does not fit, while a thrown Unfit abandons the
 * whole release and is caught per release. choose_release() then orders the candidates by a fixed
 * key, independent of their order in the answer.
 */
#include "ui/online/release_choice.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <algorithm>
#include <tuple>

namespace ui::online {
namespace {

constexpr std::size_t max_text_bytes = 1000;

// Raised inside the parse of one release that breaks the format; the release is left out.
struct Unfit {};

// A missing or null value reads as empty, but one of another type, such as a number, throws Unfit
// and so costs the release.
std::string text_of(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return {};
  if (!value.isString()) throw Unfit{};
  // The limit counts UTF-8 bytes, not characters: 600 letters of two bytes each are 1,200 and too
  // long.
  const QByteArray bytes = value.toString().toUtf8();
  std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (!is_plain_text(text, max_text_bytes)) throw Unfit{};
  return text;
}

QJsonArray array_of(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return {};
  if (!value.isArray()) throw Unfit{};
  return value.toArray();
}

QJsonObject object_in(const QJsonValue& value) {
  if (!value.isObject()) throw Unfit{};
  return value.toObject();
}

// The credit as it is printed: each name followed by its join phrase.
std::string credit_of(const QJsonObject& object) {
  std::string credit;
  for (const QJsonValue& entry : array_of(object, "artist-credit")) {
    const QJsonObject part = object_in(entry);
    // "A" with the join phrase " & " followed by "B" with none gives "A & B".
    credit += text_of(part, "name") + text_of(part, "joinphrase");
  }
  // Checked again as a whole, since parts that each pass can be too long together: two names of
  // 600 bytes make 1,200.
  if (!is_plain_text(credit, max_text_bytes)) throw Unfit{};
  return credit;
}

bool medium_lists(const QJsonObject& medium, std::string_view disc_id) {
  for (const QJsonValue& entry : array_of(medium, "discs")) {
    if (text_of(object_in(entry), "id") == disc_id) return true;
  }
  return false;
}

bool is_cd(const QJsonObject& medium) {
  const std::string format = text_of(medium, "format");
  // A medium without a format gets the benefit of the doubt. The search is for a part of the text,
  // so "Enhanced CD" passes and "DVD" does not.
  return format.empty() || format.find("CD") != std::string::npos;
}

// The medium's titles when it has `track_count` tracks numbered 1 to track_count by position.
std::optional<DiscTitles> medium_titles(const QJsonObject& medium, std::int32_t track_count,
                                        const std::string& album_artist) {
  const QJsonArray tracks = array_of(medium, "tracks");
  // Another number of tracks only rules out this medium; the release may have a further one that
  // fits.
  if (tracks.size() != track_count) return std::nullopt;
  const QJsonValue count = medium.value(QLatin1String("track-count"));
  // toInt(-1) gives -1 for a number that is not whole, which then differs from the track count.
  if (!count.isUndefined() && (!count.isDouble() || count.toInt(-1) != track_count)) {
    return std::nullopt;
  }
  DiscTitles titles;
  titles.album_artist = album_artist;
  titles.tracks.resize(static_cast<std::size_t>(track_count));
  std::vector<bool> seen(static_cast<std::size_t>(track_count), false);
  for (const QJsonValue& entry : tracks) {
    const QJsonObject track = object_in(entry);
    const QJsonValue position = track.value(QLatin1String("position"));
    if (!position.isDouble()) throw Unfit{};
    // A position such as 1.5 becomes 0 here and fails the range check below.
    const int number = position.toInt(0);
    // With as many entries as slots, no number out of range and none twice, each slot is filled
    // once the loop ends. Positions 2, 3, 1 fill slots 1, 2, 0; positions 1, 1, 3 throw at the
    // second 1.
    if (number < 1 || number > track_count || seen[static_cast<std::size_t>(number - 1)]) {
      throw Unfit{};
    }
    seen[static_cast<std::size_t>(number - 1)] = true;
    TrackTitle& title = titles.tracks[static_cast<std::size_t>(number - 1)];
    title.title = text_of(track, "title");
    if (title.title.empty() && track.contains(QLatin1String("recording"))) {
      title.title = text_of(object_in(track.value(QLatin1String("recording"))), "title");
    }
    const std::string artist = credit_of(track);
    // A track's artist is set only where it differs from the album's; empty stands for the same
    // one.
    if (artist != album_artist) title.artist = artist;
  }
  return titles;
}

std::optional<Candidate> fitting(const QJsonObject& release, std::string_view disc_id,
                                 std::int32_t track_count) {
  Candidate candidate;
  candidate.release = text_of(release, "id");
  if (!is_release_id(candidate.release)) return std::nullopt;
  candidate.date = text_of(release, "date");
  candidate.country = text_of(release, "country");
  const std::string album = text_of(release, "title");
  const std::string album_artist = credit_of(release);
  std::optional<DiscTitles> by_toc;
  for (const QJsonValue& entry : array_of(release, "media")) {
    const QJsonObject medium = object_in(entry);
    const bool lists = medium_lists(medium, disc_id);
    // A medium that lists the disc ID is tried whatever its format. Of the others only the first
    // fitting CD is kept, and the search goes on in case a later medium lists the ID.
    if (!lists && (by_toc || !is_cd(medium))) continue;
    std::optional<DiscTitles> titles = medium_titles(medium, track_count, album_artist);
    if (!titles) continue;
    titles->album = album;
    if (lists) {
      candidate.carries_disc_id = true;
      candidate.titles = std::move(*titles);
      // A match by ID ends the search and displaces a match by track count found earlier.
      return candidate;
    }
    by_toc = std::move(titles);
  }
  if (!by_toc) return std::nullopt;
  candidate.titles = std::move(*by_toc);
  return candidate;
}

// "1998" before "1998-05" before "1998-06", and every date before none.
auto date_key(const std::string& date) { return std::make_tuple(date.empty(), date); }

}  // namespace

bool is_release_id(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = text[i];
    // Upper-case digits are refused too, so a text that passes holds nothing but 0-9, a-f and the
    // four dashes.
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::vector<Candidate>> fitting_releases(std::string_view json,
                                                       std::string_view disc_id,
                                                       std::int32_t track_count) {
  QJsonParseError error;
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonValue releases = document.object().value(QLatin1String("releases"));
  // A valid object without a release list is an answer with no candidates, unlike the unreadable
  // one above.
  if (!releases.isArray()) return std::vector<Candidate>{};
  std::vector<Candidate> candidates;
  for (const QJsonValue& entry : releases.toArray()) {
    if (!entry.isObject()) continue;
    // Caught per release, so that one malformed entry does not cost the others.
    try {
      if (std::optional<Candidate> candidate = fitting(entry.toObject(), disc_id, track_count)) {
        candidates.push_back(std::move(*candidate));
      }
    } catch (const Unfit&) {
    }
  }
  return candidates;
}

std::optional<KeptTitles> choose_release(const std::vector<Candidate>& candidates,
                                         std::string_view country) {
  if (candidates.empty()) return std::nullopt;
  const auto key = [country](const Candidate& candidate) {
    // Tuples compare from the left and false sorts before true, hence the negated flags. For "DE",
    // of a 1990 release without the disc ID and two of 1998 with it, from GB and DE, the DE one
    // wins. An empty `country` makes that field equal for all, leaving the tie to the release ID.
    return std::make_tuple(!candidate.carries_disc_id, date_key(candidate.date),
                           country.empty() || candidate.country != country, candidate.release);
  };
  const auto chosen =
      std::min_element(candidates.begin(), candidates.end(),
                       [&key](const Candidate& a, const Candidate& b) { return key(a) < key(b); });
  return KeptTitles{.release = chosen->release, .titles = chosen->titles};
}

}  // namespace ui::online
