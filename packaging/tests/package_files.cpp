/*
 * Runs the external tools for the packaging tests and builds the paths those tests expect to find
 * after an install. The path functions feed installed_files, whose set can be compared directly
 * with that of files_under, since both hold paths relative to a root.
 */
#include "packaging/tests/package_files.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace packaging::testing {
namespace {

namespace fs = std::filesystem;

// Far more than the slowest tool takes, in the slowest build.
constexpr std::chrono::milliseconds tool_timeout_ms{10 * 60'000};

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv) {
  // The ten minutes (10 * 60'000 ms) apply to each command, not to a whole test.
  return support::run(argv, {.timeout = tool_timeout_ms});
}

std::set<fs::path> files_under(const fs::path& root) {
  std::set<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Empty folders leave no trace in the set, and a link to a folder counts as a folder here, so
    // it is neither listed nor entered.
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root));
  }
  return files;
}

std::string read_file(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, without an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path icon_file(int size_px) {
  const std::string size = std::to_string(size_px);
  // 16 gives share/icons/hicolor/16x16/apps/ID.png, with CDPLAYER_APP_ID as ID.
  return fs::path("share/icons/hicolor") / (size + "x" + size) / "apps" /
         (std::string(CDPLAYER_APP_ID) + ".png");
}

fs::path scalable_icon_file() {
  return fs::path("share/icons/hicolor/scalable/apps") / (std::string(CDPLAYER_APP_ID) + ".svg");
}

fs::path desktop_file() {
  return fs::path("share/applications") / (std::string(CDPLAYER_APP_ID) + ".desktop");
}

fs::path metainfo_file() {
  return fs::path("share/metainfo") / (std::string(CDPLAYER_APP_ID) + ".metainfo.xml");
}

fs::path man_page(const std::string& program) {
  return fs::path("share/man/man1") / (program + ".1.gz");
}

// Tests compare this set for equality, so a file added to or dropped from the install must change
// here too.
std::set<fs::path> installed_files() {
  return {"bin/cdplayer",
          "bin/mcish",
          "bin/mkdisc",
          desktop_file(),
          icon_file(16),
          icon_file(32),
          icon_file(48),
          scalable_icon_file(),
          metainfo_file(),
          man_page("cdplayer"),
          man_page("mcish"),
          man_page("mkdisc"),
          "share/doc/cdplayer/copyright",
          "share/doc/cdplayer/changelog.Debian.gz",
          "share/lintian/overrides/cdplayer"};
}

}  // namespace packaging::testing
