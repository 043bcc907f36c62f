#pragma once

#include <QByteArray>
#include <filesystem>
#include <string>
#include <vector>

// Writes the window's icon as the files of an icon theme, drawn by the same code as the window's
// own icon: PNG images at the sizes the window carries and one scalable SVG.
namespace tools::iconexport {

inline constexpr int png_sizes_px[] = {16, 32, 48};
// The SVG's canvas, in its own units: the largest raster size, so its strokes match that image.
inline constexpr int svg_size_units = 48;

// The files `write_icons` makes, relative to the theme folder, e.g. "16x16/apps/NAME.png" and
// "scalable/apps/NAME.svg".
std::vector<std::filesystem::path> icon_files(const std::string& icon_name);

// The window icon as an SVG document.
QByteArray window_icon_svg();

// Writes every file of `icon_files` under `theme_folder`, making folders as needed. Returns an
// empty text on success and otherwise what failed, naming the file.
std::string write_icons(const std::filesystem::path& theme_folder, const std::string& icon_name);

}  // namespace tools::iconexport
