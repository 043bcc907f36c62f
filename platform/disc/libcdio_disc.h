#pragma once

// What the image and drive sources share: a libcdio handle and reading through it.

#include <cdio/cdio.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/disc/disc_source.h"
#include "platform/disc/libcdio_source.h"

namespace platform::disc {

class ParanoiaReader;

struct CdioDeleter {
  void operator()(CdIo_t* cdio) const;
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioDeleter>;

/// The table of contents libcdio reports, nullopt when it has none or an inconsistent one.
std::optional<TableOfContents> read_cdio_toc(CdIo_t* cdio);

/// The disc's catalogue number, empty when there is none.
std::string read_cdio_mcn(CdIo_t* cdio);

/// The titles and performers of the disc's CD-Text for the tracks of `toc`, empty when it has
/// none.
CdText read_cdio_cd_text(CdIo_t* cdio, const TableOfContents& toc);

/// Reads audio sectors as DiscSource::read_audio does, given the disc's table of contents:
/// sectors before the first track and of data tracks are silence, sectors libcdio cannot read
/// are silence, the count stops at the leadout. With `paranoia`, audio sectors are read through it.
int read_cdio_audio(CdIo_t* cdio, const TableOfContents& toc, int32_t start, int count,
                    std::byte* out, ParanoiaReader* paranoia = nullptr);

/// With `paranoia` set, audio is read through paranoia within those limits, as on a drive.
std::unique_ptr<DiscSource> open_cdio_image(const std::string& path, std::string& error,
                                            std::optional<ParanoiaLimits> paranoia = {});
std::unique_ptr<DiscSource> open_cdio_drive(const std::string& path, std::string& error);

}  // namespace platform::disc
