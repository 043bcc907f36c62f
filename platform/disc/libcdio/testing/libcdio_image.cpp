// Disc images through libcdio's parsers, in a drive simulated in memory: for the tests that hold
// our readers against libcdio, and of the paranoia path. The player reads images with its own
// readers (disc_image.h).

#include "platform/disc/libcdio/testing/libcdio_image.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/disc/disc_image.h"
#include "platform/disc/libcdio/libcdio_private.h"
#include "platform/disc/libcdio/testing/libcdio_sheets.h"

namespace platform::disc {
namespace {

namespace fs = std::filesystem;

// A cue sheet or TOC file is a few kilobytes; anything far larger is no such file.
constexpr std::uintmax_t max_sheet_bytes = 1 << 20;

std::optional<std::string> read_text(const fs::path& path) {
  std::error_code failure;
  const std::uintmax_t size = fs::file_size(path, failure);
  if (failure || size > max_sheet_bytes) return std::nullopt;
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A data file that is there but is no regular file: libcdio would wait for good to open a FIFO,
// and read a device as if it were the image.
bool exists_as_other_than_file(const fs::path& path) {
  std::error_code failure;
  return fs::exists(path, failure) && !fs::is_regular_file(path, failure);
}

std::string not_a_file(const fs::path& path) {
  return "the data file " + path.string() + " is not a regular file";
}

// libcdio resolves the file names in a TOC file against the current directory, not the TOC
// file's. Changing directory would affect the whole process, so a copy with the names made
// absolute is parsed instead.
CdIo_t* open_toc_file(const fs::path& path, std::string& error) {
  const std::optional<std::string> text = read_text(path);
  if (!text) return nullptr;
  if (const std::size_t line = libcdio_sheets::track_without_mode(*text)) {
    error = "line " + std::to_string(line) + " starts a TRACK without its mode";
    return nullptr;
  }
  const libcdio_sheets::AbsoluteToc toc =
      libcdio_sheets::toc_with_absolute_names(*text, path.parent_path());
  for (const fs::path& name : toc.data_files) {
    if (exists_as_other_than_file(name)) {
      error = not_a_file(name);
      return nullptr;
    }
  }
  const std::string& rewritten = toc.text;

  std::string copy = (fs::temp_directory_path() / "cdplayer-toc-XXXXXX.toc").string();
  // libcdio takes only files ending in ".toc" for TOC files.
  const int fd = mkstemps(copy.data(), 4);
  if (fd < 0) return nullptr;
  const bool written =
      write(fd, rewritten.data(), rewritten.size()) == static_cast<ssize_t>(rewritten.size());
  close(fd);
  CdIo_t* cdio = written ? cdio_open_cdrdao(copy.c_str()) : nullptr;
  unlink(copy.c_str());
  return cdio;
}

// libcdio ignores the name in a cue sheet's FILE line and reads the file named like the sheet
// with ".bin". When the two differ, the sheet is opened through a private folder holding links
// of the expected names to the real files.
CdIo_t* open_cue_sheet(const fs::path& path, std::string& error) {
  const std::optional<std::string> text = read_text(path);
  if (!text) return nullptr;
  const std::optional<std::string> name = libcdio_sheets::cue_data_file(*text);
  if (!name) return cdio_open_cue(path.c_str());
  fs::path data = *name;
  if (data.is_relative()) data = path.parent_path() / data;
  fs::path expected = path;
  expected.replace_extension(".bin");
  if (exists_as_other_than_file(data)) {
    error = not_a_file(data);
    return nullptr;
  }
  std::error_code failure;
  if (fs::equivalent(data, expected, failure) || data == expected) {
    return cdio_open_cue(path.c_str());
  }
  if (!fs::exists(data, failure)) {
    error = "the cue sheet names " + data.string() + ", which does not exist";
    return nullptr;
  }

  std::string folder = (fs::temp_directory_path() / "cdplayer-cue-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return nullptr;
  const fs::path link_cue = fs::path(folder) / "image.cue";
  const fs::path link_bin = fs::path(folder) / "image.bin";
  CdIo_t* cdio = nullptr;
  fs::create_symlink(path, link_cue, failure);
  if (!failure) fs::create_symlink(fs::absolute(data), link_bin, failure);
  if (!failure) cdio = cdio_open_cue(link_cue.c_str());
  fs::remove_all(folder, failure);
  // Tell of the files by their own names.
  error = libcdio_sheets::replaced(take_libcdio_message(), link_cue.string(), path.string());
  error = libcdio_sheets::replaced(std::move(error), link_bin.string(), data.string());
  return cdio;
}

CdIo_t* open_image(const fs::path& path, ImageKind kind, std::string& error) {
  switch (kind) {
    case ImageKind::cue:
      return open_cue_sheet(path, error);
    case ImageKind::toc:
      return open_toc_file(path, error);
    case ImageKind::nrg:
      return cdio_open_nrg(path.c_str());
    case ImageKind::bin:
    case ImageKind::flac:
    case ImageKind::other:
      break;
  }
  return cdio_open(path.c_str(), DRIVER_UNKNOWN);
}

class CdioImageSource final : public DiscSource {
 public:
  CdioImageSource(std::string path, CdioHandle cdio, TableOfContents toc, std::string product,
                  std::unique_ptr<ParanoiaReader> paranoia)
      : path_(std::move(path)),
        cdio_(std::move(cdio)),
        paranoia_(std::move(paranoia)),
        toc_(std::move(toc)),
        mcn_(read_cdio_mcn(cdio_.get())),
        cd_text_(read_cdio_cd_text(cdio_.get(), toc_)),
        product_(std::move(product)) {}

  DriveStatus probe() override { return tray_open_ ? DriveStatus::tray_open : DriveStatus::ready; }

  std::optional<TableOfContents> read_toc() override {
    if (tray_open_) return std::nullopt;
    return toc_;
  }

  int read_audio(int32_t start, int count, std::byte* out) override {
    if (tray_open_) {
      if (count > 0) std::memset(out, 0, static_cast<std::size_t>(count) * bytes_per_sector);
      return 0;
    }
    return read_cdio_audio(cdio_.get(), toc_, start, count, out, paranoia_.get());
  }

  std::string product() override { return product_; }
  std::string media_catalog_number() override { return tray_open_ ? std::string() : mcn_; }
  CdText cd_text() override { return tray_open_ ? CdText() : cd_text_; }

  bool set_tray(bool open) override {
    tray_open_ = open;
    return true;
  }
  bool can_eject() const override { return true; }
  std::string lock_path() const override { return path_; }

 private:
  std::string path_;
  CdioHandle cdio_;
  std::unique_ptr<ParanoiaReader>
      paranoia_;  // declared after the handle it reads through, so it goes first
  TableOfContents toc_;
  std::string mcn_;
  CdText cd_text_;
  std::string product_;
  bool tray_open_ = false;
};

std::unique_ptr<DiscSource> open_through_libcdio(const std::string& path, std::string product,
                                                 std::string& error,
                                                 std::optional<ParanoiaLimits> paranoia) {
  quiet_libcdio_log();
  take_libcdio_message();
  const fs::path absolute = fs::absolute(path);
  const ImageKind kind = image_kind_of(absolute.string());
  std::string why;
  CdioHandle cdio(open_image(absolute, kind, why));
  if (!cdio) {
    if (why.empty()) why = take_libcdio_message();
    error = "cannot read the disc image " + path +
            (why.empty() ? std::string(": not a CUE, TOC or NRG image") : ": " + why);
    return nullptr;
  }
  std::optional<TableOfContents> toc = read_cdio_toc(cdio.get());
  if (!toc) {
    const std::string more = take_libcdio_message();
    if (!more.empty()) why += (why.empty() ? "" : "; ") + more;
    error = "the disc image " + path + " has no usable table of contents" +
            (why.empty() ? std::string() : ": " + why);
    return nullptr;
  }
  std::unique_ptr<ParanoiaReader> reader;
  if (paranoia) {
    reader = ParanoiaReader::open(cdio.get(), std::move(*paranoia));
    take_libcdio_message();
    if (!reader) {
      error = "cannot read the disc image " + path + " through paranoia";
      return nullptr;
    }
  }
  return std::make_unique<CdioImageSource>(absolute.string(), std::move(cdio), std::move(*toc),
                                           std::move(product), std::move(reader));
}

}  // namespace

std::unique_ptr<DiscSource> open_cdio_image(const std::string& path, std::string& error,
                                            std::optional<ParanoiaLimits> paranoia) {
  // Only images our own reader takes reach libcdio's parsers, which are not safe on others.
  // Their reading also says which kind of image it is.
  Failure refusal;
  const std::unique_ptr<DiscSource> ours = open_disc_image(path, refusal);
  if (!ours) {
    error = refusal.reason;
    return nullptr;
  }
  try {
    return open_through_libcdio(path, ours->product(), error, std::move(paranoia));
  } catch (const std::exception& failure) {
    error = "cannot read the disc image " + path + ": " + failure.what();
    return nullptr;
  }
}

}  // namespace platform::disc
