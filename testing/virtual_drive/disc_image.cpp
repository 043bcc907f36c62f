/*
 * Turns a cue sheet and its data file into a disc that can be asked about its tracks and read
 * sector by sector. Loading goes through the sheet line by line, then takes the lead-out from the
 * size of the data file and each track's length from where the next one starts. Any failure gives
 * a null image and a message. The finished image is handed out as const, and lookups and reads
 * rely on the lengths and lead-out set at loading. Sector 0 is the first sector of the data file.
 */
#include "testing/virtual_drive/disc_image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace virtual_drive {
namespace {

// Converts minutes:seconds:frames to a sector number at 75 frames a second: 02:10:30 gives (2 * 60
// + 10) * 75 + 30 = 9780.
std::optional<int32_t> parse_msf(const std::string& text) {
  int minutes = 0, seconds = 0, frames = 0;
  char tail = 0;
  // The fourth conversion matches only when something follows the frames, so "00:02:00x" yields 4
  // and is refused.
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &minutes, &seconds, &frames, &tail) != 3)
    return std::nullopt;
  if (minutes < 0 || seconds < 0 || seconds > 59 || frames < 0 || frames > 74) return std::nullopt;
  return (minutes * 60 + seconds) * 75 + frames;
}

// The rest of a line after its keyword, without surrounding quotes.
std::string quoted_rest(std::istringstream& words) {
  std::string rest;
  std::getline(words, rest);
  const auto first = rest.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  rest = rest.substr(first);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
    rest = rest.substr(1, rest.size() - 2);
  return rest;
}

}  // namespace

std::shared_ptr<const DiscImage> DiscImage::load(const std::string& cue_path, std::string& error) {
  std::ifstream cue(cue_path);
  if (!cue) {
    error = "cannot read the cue sheet " + cue_path + ": " + std::strerror(errno);
    return nullptr;
  }
  auto image = std::make_shared<DiscImage>();
  image->cue_path_ = cue_path;
  std::string line;
  int line_number = 0;
  // Checks made after the loop use this too and then name the last line read.
  const auto fail = [&](const std::string& why) {
    error = cue_path + ":" + std::to_string(line_number) + ": " + why;
    return nullptr;
  };
  while (std::getline(cue, line)) {
    ++line_number;
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    // Looked up afresh for each line, since adding a track may move the others in memory. While it
    // is null, TITLE and PERFORMER describe the disc; afterwards they describe the latest track.
    ImageTrack* track = image->tracks_.empty() ? nullptr : &image->tracks_.back();
    if (keyword == "CATALOG") {
      words >> image->catalog_;
    } else if (keyword == "TITLE") {
      (track ? track->title : image->title_) = quoted_rest(words);
    } else if (keyword == "PERFORMER") {
      (track ? track->performer : image->performer_) = quoted_rest(words);
    } else if (keyword == "FILE") {
      if (!image->bin_path_.empty()) return fail("only one data file is supported");
      std::string name = quoted_rest(words);
      // The type is split off at the last space, so a name with spaces stays whole: "my disc.bin"
      // BINARY gives my disc.bin. The quotes are still there at this point because the line ended
      // in the type, not in a quote.
      const auto type_at = name.rfind(' ');
      if (type_at != std::string::npos && name.substr(type_at + 1) == "BINARY") {
        name = name.substr(0, type_at);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
          name = name.substr(1, name.size() - 2);
      } else {
        return fail("the data file must be BINARY");
      }
      const std::filesystem::path path(name);
      // A relative name is taken from the cue sheet's folder, not from the working directory.
      image->bin_path_ = path.is_absolute()
                             ? name
                             : (std::filesystem::path(cue_path).parent_path() / path).string();
    } else if (keyword == "TRACK") {
      int number = 0;
      std::string type;
      if (!(words >> number >> type) || number < 1 || number > 99)
        return fail("a TRACK needs its number and type");
      if (image->bin_path_.empty()) return fail("TRACK before FILE");
      // The first track may have any number from 1 to 99; only the ones after it must follow on.
      if (!image->tracks_.empty() && number != image->tracks_.back().number + 1)
        return fail("tracks must be numbered one after another");
      ImageTrack next;
      next.number = number;
      // Marks a track whose INDEX 01 has not been seen; the final pass refuses it if this is still
      // so.
      next.lba = -1;
      if (type == "AUDIO") {
        next.audio = true;
      } else if (type == "MODE1/2352") {
        next.audio = false;
      } else if (type == "MODE1/2048") {
        next.audio = false;
        image->sector_bytes_ = data_sector_bytes;
      } else {
        return fail("unsupported track type " + type);
      }
      image->tracks_.push_back(next);
    } else if (keyword == "INDEX") {
      int index = 0;
      std::string at;
      if (!track || !(words >> index >> at)) return fail("an INDEX needs a track, number and time");
      const auto lba = parse_msf(at);
      if (!lba) return fail("bad time " + at);
      // Other indexes are checked but not kept. Sectors between a track's INDEX 00 and INDEX 01
      // therefore count towards the track before it.
      if (index == 1) track->lba = *lba;
    } else if (keyword == "FLAGS" && track) {
      for (std::string flag; words >> flag;) track->pre_emphasis |= flag == "PRE";
    } else if (keyword == "REM" || keyword == "FLAGS" || keyword == "ISRC" || keyword == "PREGAP" ||
               keyword == "POSTGAP" || keyword == "SONGWRITER") {
      // Nothing the drive reports from these.
    } else {
      return fail("unknown cue sheet command " + keyword);
    }
  }
  if (image->tracks_.empty()) return fail("no tracks");
  // One sector size serves the whole file when offsets are computed, so tracks of different sizes
  // cannot be mixed.
  if (image->tracks_.size() > 1 && image->sector_bytes_ != raw_sector_bytes)
    return fail("2048-byte sectors only on a single data track");

  struct stat info {};
  if (stat(image->bin_path_.c_str(), &info) != 0) {
    error = "cannot read " + image->bin_path_ + ": " + std::strerror(errno);
    return nullptr;
  }
  // The division drops an incomplete sector at the end: 614,500 bytes of 2048-byte sectors give
  // 300.
  image->leadout_lba_ = static_cast<int32_t>(info.st_size / image->sector_bytes_);
  for (std::size_t i = 0; i < image->tracks_.size(); ++i) {
    ImageTrack& track = image->tracks_[i];
    // With tracks at 0 and 9780 and the lead-out at 20000, the lengths are 9780 and 10220.
    const int32_t end =
        i + 1 < image->tracks_.size() ? image->tracks_[i + 1].lba : image->leadout_lba_;
    if (track.lba < 0) return fail("track " + std::to_string(track.number) + " has no INDEX 01");
    if (end <= track.lba) return fail("track " + std::to_string(track.number) + " has no sectors");
    track.length = end - track.lba;
  }
  // Each read opens the file again by this path, so it must still hold if the working directory
  // changes.
  image->bin_path_ = std::filesystem::absolute(image->bin_path_).string();
  return image;
}

bool DiscImage::has_cd_text() const {
  if (!title_.empty() || !performer_.empty()) return true;
  return std::any_of(tracks_.begin(), tracks_.end(), [](const ImageTrack& track) {
    return !track.title.empty() || !track.performer.empty();
  });
}

bool DiscImage::has_audio() const {
  return std::any_of(tracks_.begin(), tracks_.end(), [](const ImageTrack& t) { return t.audio; });
}

bool DiscImage::has_data() const {
  return std::any_of(tracks_.begin(), tracks_.end(), [](const ImageTrack& t) { return !t.audio; });
}

// A track covers its first sector up to, but not including, the next track's. Null for sectors
// before the first track and from the lead-out on.
const ImageTrack* DiscImage::track_at(int32_t lba) const {
  for (const ImageTrack& track : tracks_)
    if (lba >= track.lba && lba < track.lba + track.length) return &track;
  return nullptr;
}

// `out` must have room for `count` raw sectors, whichever size the file stores. A range may end
// exactly at the lead-out; one that goes past it is refused before anything is written.
bool DiscImage::read_raw(int32_t lba, int count, std::byte* out) const {
  if (lba < 0 || count < 0 || lba + count > leadout_lba_) return false;
  FILE* file = std::fopen(bin_path_.c_str(), "rbe");
  if (file == nullptr) return false;
  bool ok = true;
  if (sector_bytes_ == raw_sector_bytes) {
    ok = fseeko(file, static_cast<off_t>(lba) * raw_sector_bytes, SEEK_SET) == 0 &&
         std::fread(out, raw_sector_bytes, static_cast<std::size_t>(count), file) ==
             static_cast<std::size_t>(count);
  } else {
    // A 2048-byte image keeps only user data: the rest of each raw sector stays zero.
    std::memset(out, 0, static_cast<std::size_t>(count) * raw_sector_bytes);
    // One seek is enough: the file is read on in 2048-byte steps, while the place in `out` moves
    // by a whole raw sector each time.
    ok = fseeko(file, static_cast<off_t>(lba) * data_sector_bytes, SEEK_SET) == 0;
    for (int i = 0; ok && i < count; ++i)
      ok = std::fread(out + static_cast<std::size_t>(i) * raw_sector_bytes + mode1_user_data_offset,
                      data_sector_bytes, 1, file) == 1;
  }
  std::fclose(file);
  return ok;
}

}  // namespace virtual_drive
