/*
 * Draws the window icon at each raster size and once as SVG, and writes the results into a theme
 * folder. write_icons encodes each image in memory first, touches the disk only once there are
 * bytes to store, and stops at the first failure. It takes its relative paths from the same two
 * helpers as icon_files, so the list and the written files agree.
 */
#include "tools/iconexport/icon_export.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QSvgGenerator>
#include <system_error>

#include "ui/artwork/artwork.h"

namespace tools::iconexport {
namespace {

std::filesystem::path png_file(int size_px, const std::string& icon_name) {
  const std::string size = std::to_string(size_px);
  return std::filesystem::path(size + "x" + size) / "apps" / (icon_name + ".png");
}

std::filesystem::path svg_file(const std::string& icon_name) {
  return std::filesystem::path("scalable") / "apps" / (icon_name + ".svg");
}

// Returns an empty text on success. A failed open, a short write and a failed flush share one
// error path; the flush counts because QFile buffers, so a full disk may show only there.
std::string write_file(const std::filesystem::path& path, const QByteArray& bytes) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return path.parent_path().string() + ": " + error.message();
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush()) {
    return path.string() + ": " + file.errorString().toStdString();
  }
  return {};
}

QByteArray png_bytes(int size_px) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ui::artwork::window_icon_image(size_px).save(&buffer, "PNG");
  return bytes;
}

}  // namespace

std::vector<std::filesystem::path> icon_files(const std::string& icon_name) {
  std::vector<std::filesystem::path> files;
  for (int size_px : png_sizes_px) files.push_back(png_file(size_px, icon_name));
  files.push_back(svg_file(icon_name));
  return files;
}

QByteArray window_icon_svg() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(QSize(svg_size_units, svg_size_units));
  generator.setViewBox(QRect(0, 0, svg_size_units, svg_size_units));
  generator.setTitle("CD Player");
  generator.setDescription("A compact disc with a musical note");
  QPainter painter(&generator);
  ui::artwork::paint_window_icon(painter, svg_size_units);
  // QSvgGenerator writes the document out when painting ends; without this call, bytes would be
  // returned before it is complete.
  painter.end();
  return bytes;
}

std::string write_icons(const std::filesystem::path& theme_folder, const std::string& icon_name) {
  for (int size_px : png_sizes_px) {
    const QByteArray bytes = png_bytes(size_px);
    // This message gives the path relative to the theme folder, while those from write_file
    // include the folder.
    if (bytes.isEmpty()) return png_file(size_px, icon_name).string() + ": PNG encoding failed";
    if (std::string error = write_file(theme_folder / png_file(size_px, icon_name), bytes);
        !error.empty()) {
      return error;
    }
  }
  return write_file(theme_folder / svg_file(icon_name), window_icon_svg());
}

}  // namespace tools::iconexport
