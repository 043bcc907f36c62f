// A FLAC file that carries its disc's cue sheet in a CUESHEET block: the file is the disc's one
// data file, its sample 0 at 00:02:00 as a cue sheet's single FILE would lie.

#include <string>
#include <utility>

#include "platform/disc/image_layout.h"

namespace platform::disc::image {

// Opens the stream, then maps the cue sheet's sample offsets to disc addresses, checking each
// offset against the decoded length before it is narrowed to 32 bits. The layout may be partly
// filled when this returns false.
bool read_flac_image(const std::string& path, OpenFile file, ImageLayout& layout, Failure& error) {
  const auto fail = [&](const std::string& why) {
    error = {FailureCode::invalid_image, why};
    return false;
  };
  layout.product = "CD image (FLAC)";
  DataFile data;
  data.path = path;
  // The descriptor moves into the stream; on failure the error has been written by open itself, so
  // fail is not used.
  data.flac = FlacStream::open(std::move(file.fd), file.size, path, error);
  if (!data.flac) return false;
  // Sizes and offsets of this data file count decoded PCM bytes, not the bytes of the compressed
  // file.
  data.size = data.flac->pcm_bytes();
  if (!data.flac->cue_sheet()) {
    if (!data.flac->cue_sheet_refused().empty()) {
      return fail("its CUESHEET block describes no CD: " + data.flac->cue_sheet_refused());
    }
    return fail("it holds no CUESHEET block, and no cue sheet of its name lies beside it");
  }
  const FlacCueSheet& sheet = *data.flac->cue_sheet();
  const int64_t frames = data.flac->frames();
  // The format's CD rules hold already: a lead-out last, sector-aligned offsets, indexes 00 or 01
  // first and counting up by one.
  const auto address_of = [](uint64_t sample) {
    // Sample 44100 is sector 44100 / 588 = 75, so its address is 150 + 75 = 225, or 00:03:00.
    return int64_t{pregap_frames} + static_cast<int64_t>(sample / samples_per_sector);
  };
  const FlacCueSheet::Track& lead_out = sheet.tracks.back();
  if (lead_out.offset > static_cast<uint64_t>(frames)) {
    return fail("its CUESHEET block runs past the end of its audio");
  }
  // The bound t + 1 leaves out the last entry, which is the lead-out and no track.
  for (std::size_t t = 0; t + 1 < sheet.tracks.size(); ++t) {
    const FlacCueSheet::Track& track = sheet.tracks[t];
    const std::string name = "track " + std::to_string(track.number);
    if (track.number < 1 || track.number > max_tracks) {
      return fail("in its CUESHEET block, a track is numbered " + std::to_string(track.number) +
                  "; a disc's tracks are 1 to 99");
    }
    const FlacCueSheet::Index* start = nullptr;
    // A track starts at its INDEX 01; an INDEX 00 before it marks the pregap and is passed over.
    for (const FlacCueSheet::Index& index : track.indices) {
      if (index.number == 1) start = &index;
    }
    if (start == nullptr) return fail("in its CUESHEET block, " + name + " has no INDEX 01");
    // The first test keeps the unsigned subtraction from wrapping, and subtracting rather than
    // adding the two offsets keeps their sum from overflowing.
    if (track.offset > static_cast<uint64_t>(frames) ||
        start->offset > static_cast<uint64_t>(frames) - track.offset) {
      return fail("in its CUESHEET block, " + name + " starts past the end of its audio");
    }
    layout.toc.tracks.push_back(
        {.number = track.number,
         .start = static_cast<int32_t>(address_of(track.offset + start->offset)),
         .length = 0,
         .audio = track.audio,
         .pre_emphasis = track.pre_emphasis});
  }
  layout.toc.leadout = static_cast<int32_t>(address_of(lead_out.offset));
  // One extent covers the whole program, from sample 0 at address 150. A lead-out at offset 0
  // gives address 150 and so no extent, rather than one of zero sectors.
  if (layout.toc.leadout > pregap_frames) {
    layout.extents.push_back({.address = pregap_frames,
                              .count = layout.toc.leadout - pregap_frames,
                              .file = 0,
                              .offset = 0,
                              .stride = bytes_per_sector});
  }
  if (const std::optional<std::string> mcn = catalog_number(sheet.media_catalog_number)) {
    layout.media_catalog_number = *mcn;
  }
  // The data file is moved last because sheet refers to an object reached through data.flac.
  layout.files.push_back(std::move(data));
  return true;
}

}  // namespace platform::disc::image
