/*
 * Finds the titles of the disc just inserted, first on disk and then from the web service. disc_in
 * returns at once with what is at hand; what the service sends later goes out through the found
 * callback, first the titles and then, if a cover had to be fetched, the same titles with its
 * address. Both the local and the online path end in kept, which adds the cover. The disc's id,
 * track count and callback are shared state that the answer handlers rely on, so disc_out cancels
 * both requests before clearing it.
 */
#include "ui/online/online_titles.h"

#include <QUrl>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "mci/raised_error.h"
#include "ui/disc_id/disc_id.h"
#include "ui/disc_id/table_of_contents.h"
#include "ui/online/release_choice.h"

namespace ui::online {
namespace {

namespace fs = std::filesystem;

constexpr int http_ok = 200;
constexpr int http_not_found = 404;
// A title file bigger than this is none: 99 tracks of long titles fit many times over.
constexpr std::uintmax_t max_title_file_bytes = 256 * 1024;

std::optional<std::string> read_small_file(const fs::path& path, std::uintmax_t max_bytes) {
  std::error_code error;
  // With an error_code a missing file is reported here instead of thrown, and ends as nullopt like
  // one that is too big.
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || size > max_bytes) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Writes beside the file and renames it into place, so that a reader never sees half of it.
// Failing to write leaves nothing behind; the lookup goes on without its cache.
void write_file(const fs::path& path, const std::string& contents) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return;
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    if (!file) return;
    file << contents;
    // Flushing brings out write errors, such as a full disk, while the partial file can still be
    // dropped; the destructor would swallow them.
    if (!file.flush()) {
      file.close();
      fs::remove(partial, error);
      return;
    }
  }
  // The stream's block has ended, so the file is closed before it takes its final name.
  fs::rename(partial, path, error);
  if (error) fs::remove(partial, error);
}

bool younger_than(const fs::path& path, std::chrono::hours age) {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(path, error);
  // A missing file counts as old, so a disc or cover without a marker gets asked for.
  if (error) return false;
  return fs::file_time_type::clock::now() - written < age;
}

// The file extension of an image the cover archive gives: JPEG or PNG, by their first bytes.
std::string image_extension(const std::string& bytes) {
  if (bytes.size() > 3 && bytes.compare(0, 3, "\xff\xd8\xff") == 0) return ".jpg";
  if (bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return ".png";
  return {};
}

std::string file_url(const fs::path& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
}

bool is_empty(const DiscTitles& titles) { return titles == DiscTitles{}; }

}  // namespace

fs::path cached_cover(const fs::path& cache_dir, const std::string& release) {
  for (const char* extension : {".jpg", ".png"}) {
    const fs::path path = cache_dir / "covers" / (release + extension);
    std::error_code error;
    if (fs::is_regular_file(path, error)) return path;
  }
  return {};
}

OnlineTitles::OnlineTitles(OnlineSettings settings) : settings_(std::move(settings)) {
  // Each client has its own size limit, hence two. With the lookup off both stay null, and every
  // use tests for that, so nothing is sent.
  if (settings_.lookup_on) {
    service_ = std::make_unique<PoliteClient>(settings_, settings_.max_answer_bytes);
    covers_ = std::make_unique<PoliteClient>(settings_, settings_.max_image_bytes);
  }
}

OnlineTitles::~OnlineTitles() = default;

fs::path OnlineTitles::store_file() const { return settings_.store_dir / (disc_id_ + ".txt"); }
fs::path OnlineTitles::cache_file() const {
  return settings_.cache_dir / "titles" / (disc_id_ + ".txt");
}
fs::path OnlineTitles::not_found_file() const {
  return settings_.cache_dir / "titles" / (disc_id_ + ".not-found");
}

DiscTitles OnlineTitles::disc_in(cdaudio::MciCDPlayer& player, const DiscTitles& cd_text,
                                 Found found) {
  // The former disc's requests must go first, or a late answer would be stored under the new
  // disc's id.
  disc_out();
  TableOfContents toc;
  try {
    toc = read_table_of_contents(player);
  } catch (const mci::RaisedError&) {
    return cd_text;
  }
  disc_id_ = musicbrainz_disc_id(toc);
  if (disc_id_.empty()) return cd_text;
  found_ = std::move(found);
  // Both ends count: tracks 1 to 12 give 12 - 1 + 1 = 12.
  track_count_ = toc.last_track - toc.first_track + 1;
  toc_ = toc_parameter(toc);
  titles_ = cd_text;

  if (const auto text = read_small_file(store_file(), max_title_file_bytes)) {
    if (const auto stored = read_title_file(*text, track_count_)) return kept(*stored);
  }
  // The user's own file outranks CD-Text, but CD-Text outranks the cache and the service, which
  // serve only discs that name nothing.
  if (!is_empty(cd_text)) return cd_text;
  if (const auto text = read_small_file(cache_file(), max_title_file_bytes)) {
    if (const auto cached = read_title_file(*text, track_count_)) return kept(*cached);
  }
  if (younger_than(not_found_file(), settings_.not_found_kept)) return cd_text;
  ask_service();
  return cd_text;
}

void OnlineTitles::disc_out() {
  if (service_) service_->cancel(service_request_);
  if (covers_) covers_->cancel(cover_request_);
  service_request_ = 0;
  cover_request_ = 0;
  found_ = nullptr;
  disc_id_.clear();
  titles_ = {};
}

DiscTitles OnlineTitles::kept(const KeptTitles& kept) {
  titles_ = kept.titles;
  // The release becomes part of a file name and a URL, so only one that passes this check is used
  // for a cover.
  if (is_release_id(kept.release)) {
    if (const fs::path cover = cached_cover(settings_.cache_dir, kept.release); !cover.empty()) {
      titles_.art_url = file_url(cover);
    } else {
      ask_cover(kept.release);
    }
  }
  return titles_;
}

void OnlineTitles::ask_service() {
  // insert gives false for a disc already asked for, and disc_out leaves the set alone, so putting
  // the disc in again sends no second request.
  if (!service_ || !asked_discs_.insert(disc_id_).second) return;
  const std::string url = settings_.musicbrainz_base + "/ws/2/discid/" + disc_id_ +
                          "?inc=artist-credits+recordings&cdstubs=no&toc=" + toc_ + "&fmt=json";
  service_request_ = service_->get(
      url, "application/json", [this](const PoliteClient::Answer& answer) { answered(answer); });
}

void OnlineTitles::answered(const PoliteClient::Answer& answer) {
  // The request is over, so disc_out must not cancel it later.
  service_request_ = 0;
  if (answer.status == http_not_found) {
    // The marker is empty because only its write time is read, by younger_than.
    write_file(not_found_file(), "");
    return;
  }
  // Other statuses leave nothing on disk, so they do not count as "not found" in a later run.
  if (answer.status != http_ok) return;
  const auto candidates = fitting_releases(answer.body, disc_id_, track_count_);
  // Garbage is no answer: nothing is kept, and the disc is not asked for again this run.
  if (!candidates) return;
  const std::optional<KeptTitles> chosen = choose_release(*candidates, settings_.country);
  if (!chosen) {
    write_file(not_found_file(), "");
    return;
  }
  write_file(cache_file(), write_title_file(disc_id_, *chosen));
  const DiscTitles titles = kept(*chosen);
  if (found_) found_(titles);
}

void OnlineTitles::ask_cover(const std::string& release) {
  if (!covers_) return;
  const fs::path none = settings_.cache_dir / "covers" / (release + ".none");
  if (younger_than(none, settings_.not_found_kept)) return;
  if (!asked_covers_.insert(release).second) return;
  const std::string url = settings_.coverart_base + "/release/" + release + "/front-250";
  // The release is captured by copy, since the caller's string may be gone when the answer comes.
  cover_request_ = covers_->get(
      url, "image/*",
      [this, release](const PoliteClient::Answer& answer) { cover_answered(release, answer); });
}

void OnlineTitles::cover_answered(const std::string& release, const PoliteClient::Answer& answer) {
  cover_request_ = 0;
  const fs::path folder = settings_.cache_dir / "covers";
  if (answer.status == http_not_found) {
    write_file(folder / (release + ".none"), "");
    return;
  }
  const std::string extension = image_extension(answer.body);
  // The bytes decide what counts as an image; an answer that is neither JPEG nor PNG is dropped
  // without a marker.
  if (answer.status != http_ok || extension.empty()) return;
  const fs::path cover = folder / (release + extension);
  write_file(cover, answer.body);
  std::error_code error;
  // write_file does not report failure, so the file itself is checked before its address is handed
  // out.
  if (!fs::is_regular_file(cover, error)) return;
  titles_.art_url = file_url(cover);
  if (found_) found_(titles_);
}

}  // namespace ui::online
