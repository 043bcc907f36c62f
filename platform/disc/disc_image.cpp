/*
 * Turns a path into an open disc source, choosing the parser from the extension or, failing that,
 * from the file's content. The path is made absolute and classified, a data file is swapped for
 * the cue sheet beside it, and the file is then opened once and handed to a reader that fills an
 * ImageLayout. That layout is finished before a source is built from it. Readers report through
 * one shared Failure, whose reason gains the image's name on the way out, and exceptions end as a
 * Failure too.
 */
#include "platform/disc/disc_image.h"

#include <cctype>
#include <filesystem>
#include <new>

#include "platform/disc/image_layout.h"

namespace platform::disc {
namespace {

namespace fs = std::filesystem;
using namespace image;

using TextReader = bool (*)(const std::string&, std::string_view, ImageLayout&, Failure&);

// Takes the file by const reference, so the caller's file is still there for a second attempt with
// another reader.
bool read_sheet(const std::string& path, const OpenFile& file, TextReader reader,
                ImageLayout& layout, Failure& error) {
  // The size limit is passed to the read itself; the size is looked at again only to word the
  // failure.
  const std::optional<std::string> text = read_all(file, max_sheet_bytes);
  if (!text) {
    error = {FailureCode::invalid_image, file.size > max_sheet_bytes
                                             ? "it is far larger than any cue sheet or TOC file"
                                             : "it cannot be read"};
    return false;
  }
  return reader(path, *text, layout, error);
}

// An image of no known extension: FLAC's magic makes it FLAC, an NRG footer NRG; otherwise the text
// is tried as a cue sheet and then as a TOC file.
bool read_unknown(const std::string& path, OpenFile file, ImageLayout& layout, Failure& error) {
  // The file is moved away only in a branch that returns, so the tests further down still have it.
  // The binary formats come first because their marks settle the matter without parsing any text.
  if (has_flac_magic(file)) return read_flac_image(path, std::move(file), layout, error);
  if (has_nrg_footer(file)) return read_nrg(path, std::move(file), layout, error);
  if (file.size > max_sheet_bytes) {
    error = {FailureCode::invalid_image, "it is no CUE, TOC, NRG or FLAC image"};
    return false;
  }
  Failure as_cue;
  if (read_sheet(path, file, read_cue_sheet, layout, as_cue)) return true;
  // A cue attempt that failed midway may have left entries in the layout; without this reset the
  // TOC reader would add to them.
  layout = ImageLayout();
  Failure as_toc;
  if (read_sheet(path, file, read_toc_file, layout, as_toc)) return true;
  error = {FailureCode::invalid_image,
           "it is no CUE, TOC, NRG or FLAC image (as a cue sheet: " + as_cue.reason +
               "; as a TOC file: " + as_toc.reason + ")"};
  return false;
}

std::string cannot_read(const std::string& given, const std::string& why) {
  return "cannot read the disc image " + given + ": " + why;
}

// The layout of an image whose file is open.
bool read_layout(const fs::path& path, ImageKind kind, OpenFile file, ImageLayout& layout,
                 Failure& error) {
  switch (kind) {
    case ImageKind::cue:
      return read_sheet(path.string(), file, read_cue_sheet, layout, error);
    case ImageKind::toc:
      return read_sheet(path.string(), file, read_toc_file, layout, error);
    case ImageKind::nrg:
      return read_nrg(path.string(), std::move(file), layout, error);
    // A FLAC file gets here only when no cue sheet lies beside it. open_image turns a BIN into a
    // cue sheet or refuses it, so that case only completes the switch.
    case ImageKind::flac:
    case ImageKind::bin:
    case ImageKind::other:
      return read_unknown(path.string(), std::move(file), layout, error);
  }
  return false;
}

std::unique_ptr<DiscSource> open_image(const std::string& given, Failure& error) {
  if (given.empty()) {
    error = {FailureCode::not_found, cannot_read(given, "no disc image given")};
    return nullptr;
  }
  std::error_code failure;
  fs::path path = fs::absolute(given, failure);
  // On failure fs::absolute returns an empty path, so the name is used as it was given.
  if (failure) path = given;
  ImageKind kind = image_kind_of(path.string());
  if (kind == ImageKind::bin || kind == ImageKind::flac) {
    // A data file alone stands for the cue sheet of its name beside it; a FLAC file without one
    // may carry its own.
    fs::path sheet = path;
    sheet.replace_extension(".cue");
    // For "Disc.bin" this tries "Disc.cue", then "Disc.CUE". symlink_status does not follow links,
    // so a dangling link counts as a sheet that is there, and the failure then comes from opening
    // it.
    if (!fs::exists(fs::symlink_status(sheet, failure))) sheet.replace_extension(".CUE");
    if (fs::exists(fs::symlink_status(sheet, failure))) {
      path = sheet;
      kind = ImageKind::cue;
    } else if (kind == ImageKind::bin) {
      error = {
          FailureCode::invalid_image,
          cannot_read(given, "it is a data file, and no cue sheet of its name lies beside it")};
      return nullptr;
    }
  }
  // Its reason names the image already.
  std::optional<OpenFile> file = open_regular(path.string(), "the disc image", error);
  if (!file) return nullptr;
  ImageLayout layout;
  // The order matters: finish_layout runs only on a layout that a reader has accepted. Whichever
  // of the two fails, its reason gets the image's name in front.
  if (!read_layout(path, kind, std::move(*file), layout, error) || !finish_layout(layout, error)) {
    error.reason = cannot_read(given, error.reason);
    return nullptr;
  }
  // When a data file was given, path is by now the cue sheet's, so the source goes by the sheet.
  return make_image_source(path.string(), std::move(layout));
}

}  // namespace

ImageKind image_kind_of(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold for bytes above 127.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".cue") return ImageKind::cue;
  if (extension == ".toc") return ImageKind::toc;
  if (extension == ".nrg") return ImageKind::nrg;
  if (extension == ".bin") return ImageKind::bin;
  if (extension == ".flac") return ImageKind::flac;
  return ImageKind::other;
}

std::unique_ptr<DiscSource> open_disc_image(const std::string& path, Failure& error) {
  // bad_alloc derives from std::exception, so its handler must stand first to give its own
  // message.
  try {
    return open_image(path, error);
  } catch (const std::bad_alloc&) {
    error = {FailureCode::invalid_image, cannot_read(path, "out of memory")};
  } catch (const std::exception& failure) {
    error = {FailureCode::invalid_image, cannot_read(path, failure.what())};
  }
  return nullptr;
}

}  // namespace platform::disc
