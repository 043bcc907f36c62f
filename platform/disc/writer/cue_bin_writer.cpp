/*
 * Turns an image description into a raw data file and a text cue sheet that points at it.
 * write_cue_bin runs check_image_description first, and the later code relies on its limits:
 * minutes fit in two digits and no text can break the quoting of the cue sheet. layout_toc then
 * gives each track its absolute addresses, and the sectors are generated and written in batches.
 * The data file is finished and closed before the cue sheet is opened, so a failure in the data
 * leaves the cue sheet untouched.
 */
#include "platform/disc/writer/cue_bin_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "platform/disc/writer/mode1_sector.h"

namespace platform::disc {
namespace {

constexpr int max_tracks = 99;
constexpr int32_t max_address = (100 * 60) * frames_per_second - 1;  // 99:59:74
// Bounds the memory used: a long track is generated and written piece by piece through one buffer
// of this many sectors.
constexpr int sectors_per_write = 75;

// Sector 4687, at 75 per second, gives 4687 / 4500 = 1 minute, 62 % 60 = 2 seconds and 37 frames:
// "01:02:37".
std::string msf(int32_t sectors) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", sectors / (60 * frames_per_second),
                sectors / frames_per_second % 60, sectors % frames_per_second);
  return text;
}

// An empty text passes, so the caller has to check the length as well.
bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string cue_sheet(const ImageDescription& description, const std::string& bin_name) {
  std::string cue;
  if (!description.media_catalog_number.empty()) {
    cue += "CATALOG " + description.media_catalog_number + "\n";
  }
  const auto cd_text = [&cue](std::string_view indent, const CdTextEntry& entry) {
    if (!entry.title.empty()) cue += std::string(indent) + "TITLE \"" + entry.title + "\"\n";
    if (!entry.performer.empty()) {
      cue += std::string(indent) + "PERFORMER \"" + entry.performer + "\"\n";
    }
  };
  cd_text("", {description.title, description.performer});
  cue += "FILE \"" + bin_name + "\" BINARY\n";
  // INDEX times count from the start of the data file, which holds no pregap, so they differ from
  // the absolute disc addresses. After a first track of 4537 sectors, the second has its index at
  // 01:00:37.
  int32_t offset = 0;
  for (std::size_t i = 0; i < description.tracks.size(); ++i) {
    const TrackLayout& track = description.tracks[i];
    char line[64];
    std::snprintf(line, sizeof line, "  TRACK %02zu %s\n", i + 1,
                  track.kind == TrackKind::audio ? "AUDIO" : "MODE1/2352");
    cue += line;
    if (i < description.track_text.size()) cd_text("    ", description.track_text[i]);
    cue += "    INDEX 01 " + msf(offset) + "\n";
    offset += track.length;
  }
  return cue;
}

}  // namespace

// Replaces an extension or adds a missing one: "disc.cue" and "disc" both give "disc.bin". A path
// that already ends in ".bin" comes back as it was, which write_cue_bin refuses.
std::string bin_path_for(const std::string& cue_path) {
  return std::filesystem::path(cue_path).replace_extension(".bin").string();
}

std::string check_image_description(const ImageDescription& description) {
  if (description.tracks.empty()) return "a disc needs at least one track";
  if (description.tracks.size() > max_tracks) return "a disc holds at most 99 tracks";
  // Starts with the pregap because the limit applies to absolute addresses. The sum is 64 bits
  // wide, so 99 lengths near the 32-bit maximum cannot overflow it before the comparison.
  int64_t end = pregap_frames;
  for (const TrackLayout& track : description.tracks) {
    if (track.length <= 0) return "every track needs a length of at least one sector";
    end += track.length;
  }
  // `end` is one past the last sector, hence the + 1.
  if (end > max_address + 1) return "the tracks do not fit on a disc (99:59:74 at most)";
  const std::string& mcn = description.media_catalog_number;
  if (!mcn.empty() && (mcn.size() != 13 || !all_digits(mcn))) {
    return "a media catalogue number has 13 digits";
  }
  if (description.track_text.size() > description.tracks.size()) {
    return "a title or performer is given for track " +
           std::to_string(description.tracks.size() + 1) + ", which the disc lacks";
  }
  // The cue sheet puts these texts in quotes without escaping: a quote would end the text early,
  // and a line break would start a new command.
  const auto unwritable = [](const std::string& text) {
    return text.find_first_of("\"\r\n") != std::string::npos;
  };
  bool bad_text = unwritable(description.title) || unwritable(description.performer);
  for (const CdTextEntry& entry : description.track_text) {
    bad_text = bad_text || unwritable(entry.title) || unwritable(entry.performer);
  }
  if (bad_text) return "a title or performer cannot hold double quotes or line breaks";
  return {};
}

bool write_cue_bin(const std::string& cue_path, const ImageDescription& description,
                   std::string& error) {
  error = check_image_description(description);
  if (!error.empty()) return false;

  const std::string bin_path = bin_path_for(cue_path);
  if (bin_path == cue_path) {
    error = "the cue sheet cannot be named like its data file: " + cue_path;
    return false;
  }
  // Reads errno when called, so call it directly after the failed operation, before anything else
  // can change errno.
  const auto fail = [&](const std::string& path) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  };

  {
    std::ofstream bin(bin_path, std::ios::binary | std::ios::trunc);
    if (!bin) return fail(bin_path);
    auto buffer = std::make_unique<std::byte[]>(sectors_per_write * bytes_per_sector);
    const TableOfContents toc = layout_toc(description.tracks);
    for (const Track& track : toc.tracks) {
      for (int done = 0; done < track.length;) {
        // The last batch of a track may be short: 200 sectors are written as 75, 75 and 50.
        const int count = std::min(sectors_per_write, track.length - done);
        const int32_t address = track.start + done;
        // Audio needs the track's start as well as the batch's address, so that the tone carries
        // on from one batch to the next.
        if (track.audio) {
          fill_sectors(
              description.pattern,
              {.address = address, .track_number = track.number, .track_start = track.start}, count,
              buffer.get());
        } else {
          for (int i = 0; i < count; ++i) {
            make_mode1_sector(address + i,
                              buffer.get() + static_cast<std::size_t>(i) * bytes_per_sector);
          }
        }
        bin.write(reinterpret_cast<const char*>(buffer.get()),
                  static_cast<std::streamsize>(count) * bytes_per_sector);
        if (!bin) return fail(bin_path);
        done += count;
      }
    }
    // Closing flushes what is still buffered, so an error such as a full disk may show only here;
    // the check has to follow the close.
    bin.close();
    if (!bin) return fail(bin_path);
  }

  std::ofstream cue(cue_path, std::ios::trunc);
  if (!cue) return fail(cue_path);
  // The sheet names the data file without its folder, so the two can be moved together.
  cue << cue_sheet(description, std::filesystem::path(bin_path).filename().string());
  cue.close();
  if (!cue) return fail(cue_path);
  return true;
}

}  // namespace platform::disc
