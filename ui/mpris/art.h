#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ui::mpris {

// The folders an installed icon may be under, in the order they are searched: the share folder
// beside the program's (PROGRAM_DIR/../share, for a prefix such as /usr/local or /opt/x), then
// $XDG_DATA_HOME (default ~/.local/share) and each of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share). Empty entries are left out.
std::vector<std::filesystem::path> icon_data_dirs(const std::filesystem::path& program_dir);

// The first of DIR/icons/hicolor/scalable/apps/NAME.svg, then the 48, 32 and 16 pixel PNGs,
// that exists in the first folder that has one, as a file:// URL with its characters escaped;
// empty when there is none.
std::string installed_icon_url(const std::vector<std::filesystem::path>& data_dirs,
                               std::string_view icon_name);

}  // namespace ui::mpris
