/*
 * Finds the installed icon of a given name and returns it as a file URL. `icon_data_dirs` builds
 * the ordered list of data directories from the program's place and the environment, and
 * `installed_icon_url` searches that list and encodes the first match.
 */
#include "ui/mpris/art.h"

#include <cstdlib>
#include <system_error>

namespace ui::mpris {
namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one both give an empty string, so the callers' fallbacks cover
// both cases.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Splits at colons and skips empty entries: "/a::/b" adds "/a" and "/b". An empty list adds
// nothing.
void add_list(std::vector<fs::path>& dirs, const std::string& list) {
  std::size_t begin = 0;
  while (begin <= list.size()) {
    std::size_t end = list.find(':', begin);
    if (end == std::string::npos) end = list.size();
    if (end > begin) dirs.emplace_back(list.substr(begin, end - begin));
    begin = end + 1;
  }
}

// RFC 3986: everything but the unreserved characters and the slash is percent-encoded.
std::string file_url(const fs::path& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // Taken as unsigned so that bytes above 127 give table indexes from 0 to 15. A space, 0x20,
  // becomes "%20".
  for (unsigned char c : path.string()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 0xF];
    }
  }
  return url;
}

}  // namespace

std::vector<fs::path> icon_data_dirs(const fs::path& program_dir) {
  std::vector<fs::path> dirs;
  // For "/opt/x/bin" this gives "/opt/x/share". It comes first, so icons beside the running
  // program win over those elsewhere. A trailing slash would make the parent "/opt/x/bin" itself.
  if (!program_dir.empty()) dirs.push_back(program_dir.parent_path() / "share");
  const std::string data_home = environment("XDG_DATA_HOME");
  const std::string home = environment("HOME");
  if (!data_home.empty()) {
    dirs.emplace_back(data_home);
  } else if (!home.empty()) {
    dirs.push_back(fs::path(home) / ".local/share");
  }
  const std::string data_dirs = environment("XDG_DATA_DIRS");
  add_list(dirs, data_dirs.empty() ? "/usr/local/share:/usr/share" : data_dirs);
  return dirs;
}

std::string installed_icon_url(const std::vector<fs::path>& data_dirs, std::string_view icon_name) {
  const std::string name(icon_name);
  const fs::path candidates[] = {
      fs::path("icons/hicolor/scalable/apps") / (name + ".svg"),
      fs::path("icons/hicolor/48x48/apps") / (name + ".png"),
      fs::path("icons/hicolor/32x32/apps") / (name + ".png"),
      fs::path("icons/hicolor/16x16/apps") / (name + ".png"),
  };
  // Directories are the outer loop, so a small PNG in an earlier directory wins over an SVG in a
  // later one. Within a directory the SVG is tried first, then PNGs from large to small.
  for (const fs::path& dir : data_dirs) {
    for (const fs::path& candidate : candidates) {
      std::error_code error;
      const fs::path file = dir / candidate;
      // The error code form does not throw for a file system error, so a missing or unreadable
      // candidate is simply passed over.
      if (!fs::is_regular_file(file, error)) continue;
      // A URL names an absolute path; "bin/../share" is written without the detour.
      const fs::path absolute = fs::weakly_canonical(file, error);
      // If the path cannot be resolved, the file was still found, so its path is used as built.
      return file_url(error ? file : absolute);
    }
  }
  return {};
}

}  // namespace ui::mpris
