#include "packaging/tests/package_files.h"

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <fstream>
#include <sstream>

namespace packaging::testing {
namespace {

namespace fs = std::filesystem;

std::string shell_quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& word : argv) command += shell_quoted(word) + " ";
  command += "2>&1 </dev/null";
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    result.output = "cannot start: " + command;
    return result;
  }
  std::array<char, 4096> buffer;
  size_t count;
  while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    result.output.append(buffer.data(), count);
  }
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::set<fs::path> files_under(const fs::path& root) {
  std::set<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root));
  }
  return files;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path icon_file(int size_px) {
  const std::string size = std::to_string(size_px);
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
