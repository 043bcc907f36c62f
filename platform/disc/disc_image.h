#pragma once

// Disc images read by our own parsers: CUE/BIN, TOC (cdrdao), NRG, and FLAC (as a cue sheet's
// data file, or alone with its cue sheet embedded), decoded through libFLAC. Every size, count and
// offset in a sheet or image is checked before it is used, every track and index must lie in its
// data file, and only regular files are ever read, so no image can crash, hang or mislead the
// player. Audio sectors are served with plain file reads.

#include <memory>
#include <string>

#include "platform/disc/disc_source.h"
#include "platform/disc/failure.h"

namespace platform::disc {

// What kind of image a path names, by its extension in any case: the rule open_disc_image
// follows before it looks inside a file.
enum class ImageKind { cue, toc, nrg, bin, flac, other };
ImageKind image_kind_of(const std::string& path);

// Opens a disc image in a simulated drive whose tray opens and closes in memory. The kind comes
// from the extension (".cue", ".toc", ".nrg"); a ".bin" opens through the cue sheet of the same
// name beside it, and so does a ".flac" when there is one (else through the cue sheet embedded in
// it); any other name is tried as FLAC (by its first bytes), NRG, cue sheet and TOC file in turn.
// On failure
// returns null with `error` filled in (not_found or invalid_image); nothing the attempt opened
// stays open.
std::unique_ptr<DiscSource> open_disc_image(const std::string& path, Failure& error);

}  // namespace platform::disc
