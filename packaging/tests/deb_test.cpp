// The .deb: made with cpack from the normal build, installed into an empty root with its own dpkg
// database, and removed again.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "packaging/tests/package_files.h"
#include "testing/support/temp_folder.h"

namespace packaging::testing {
namespace {

namespace fs = std::filesystem;

const std::string package_version = std::string(CDPLAYER_VERSION) + "-1";

std::string trimmed(std::string text) {
  const size_t first = text.find_first_not_of(" \n");
  const size_t last = text.find_last_not_of(" \n");
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(CDPLAYER_SANITIZER_BUILD) != "") {
      GTEST_SKIP() << "the package is made from the normal build only";
    }
    ASSERT_FALSE(folder_.path().empty());
  }

  // cpack into the temporary folder, leaving the path of the package in deb_.
  void build_package() {
    const CommandResult arch = run_command({"dpkg", "--print-architecture"});
    ASSERT_EQ(arch.exit_code, 0) << arch.output;
    const fs::path out = folder_.path() / "out";
    const CommandResult cpack =
        run_command({CDPLAYER_CPACK, "-G", "DEB", "--config",
                     fs::path(CDPLAYER_BUILD_DIR) / "CPackConfig.cmake", "-B", out});
    ASSERT_EQ(cpack.exit_code, 0) << cpack.output;
    deb_ = out / ("cdplayer_" + package_version + "_" + trimmed(arch.output) + ".deb");
    ASSERT_TRUE(fs::is_regular_file(deb_)) << cpack.output;
  }

  // `dpkg --root` with the log kept beside the root, not in the host's /var/log. Without root
  // privileges dpkg still installs into a root of one's own, the files owned by the caller.
  CommandResult dpkg(const fs::path& root, std::vector<std::string> arguments) {
    std::vector<std::string> argv = {"dpkg", "--root=" + root.string(),
                                     "--log=" + (folder_.path() / "dpkg.log").string(),
                                     "--force-not-root"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_command(argv);
  }

  support::TempFolder folder_{"cdplayer-packaging"};
  fs::path deb_;
};

// An empty root holds only the dpkg database, which knows no packages.
void make_bare_root(const fs::path& root) {
  const fs::path database = root / "var/lib/dpkg";
  fs::create_directories(database / "info");
  fs::create_directories(database / "updates");
  for (const char* name : {"status", "available"}) std::ofstream(database / name).flush();
}

std::string field(const std::string& control, const std::string& name) {
  std::istringstream lines(control);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with(name + ": ")) return line.substr(name.size() + 2);
  }
  return {};
}

TEST_F(DebianPackage, InstallsIntoABareRootAndRemovesCleanly) {
  ASSERT_NO_FATAL_FAILURE(build_package());
  const fs::path root = folder_.path() / "root";
  make_bare_root(root);

  // The bare root has none of the libraries the package depends on.
  const CommandResult install = dpkg(root, {"--force-depends", "--install", deb_});
  ASSERT_EQ(install.exit_code, 0) << install.output;

  const CommandResult status = dpkg(root, {"--status", "cdplayer"});
  ASSERT_EQ(status.exit_code, 0) << status.output;
  EXPECT_EQ(field(status.output, "Status"), "install ok installed");
  EXPECT_EQ(field(status.output, "Version"), package_version);
  EXPECT_EQ(field(status.output, "Section"), "sound");
  EXPECT_EQ(field(status.output, "Maintainer"), "cdplayer developers <cdplayer@example.org>");
  EXPECT_EQ(field(status.output, "Recommends"), "qt6-wayland");
  EXPECT_NE(field(status.output, "Description"), "");

  std::set<fs::path> expected;
  for (const fs::path& file : installed_files()) expected.insert("usr" / file);
  std::set<fs::path> outside_database;
  for (const fs::path& file : files_under(root)) {
    if (!file.string().starts_with("var/lib/dpkg/")) outside_database.insert(file);
  }
  EXPECT_EQ(outside_database, expected);
  EXPECT_NE(fs::status(root / "usr/bin/cdplayer").permissions() & fs::perms::others_exec,
            fs::perms::none);

  const CommandResult remove = dpkg(root, {"--remove", "cdplayer"});
  ASSERT_EQ(remove.exit_code, 0) << remove.output;
  std::set<fs::path> left;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path file = fs::relative(entry.path(), root);
    if (!file.string().starts_with("var")) left.insert(file);
  }
  EXPECT_EQ(left, std::set<fs::path>{}) << "files or folders outside the database after removal";
  const CommandResult after = run_command(
      {"dpkg-query", "--root=" + root.string(), "--show", "--showformat=${Status}", "cdplayer"});
  EXPECT_TRUE(after.exit_code != 0 || after.output.find("not-installed") != std::string::npos)
      << after.output;
}

// lintian, Debian's package checker, finds no error and no warning. Running it as root (as CI
// does) only makes it print a notice, which is no tag.
TEST_F(DebianPackage, LintianFindsNoErrorOrWarning) {
  ASSERT_NO_FATAL_FAILURE(build_package());
  const CommandResult lintian =
      run_command({"lintian", "--fail-on", "error,warning", "--display-info", "--pedantic", deb_});
  std::vector<std::string> faults;
  std::istringstream lines(lintian.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("E: ") || line.starts_with("W: ")) faults.push_back(line);
  }
  EXPECT_EQ(faults, std::vector<std::string>{}) << lintian.output;
  EXPECT_EQ(lintian.exit_code, 0) << lintian.output;
}

struct Dependency {
  std::string package;
  std::string relation;  // e.g. ">=", empty when any version does
  std::string version;
};

// "a (>= 1), b | c" as its packages, alternatives included.
std::vector<Dependency> parse_depends(const std::string& depends) {
  std::vector<Dependency> parsed;
  std::string item;
  std::istringstream items(depends);
  while (std::getline(items, item, ',')) {
    std::string alternative;
    std::istringstream alternatives(item);
    while (std::getline(alternatives, alternative, '|')) {
      std::istringstream words(alternative);
      Dependency dependency;
      words >> dependency.package;
      std::string relation;
      if (words >> relation && relation.starts_with("(")) {
        dependency.relation = relation.substr(1);
        words >> dependency.version;
        if (dependency.version.ends_with(")")) dependency.version.pop_back();
      }
      dependency.package = dependency.package.substr(0, dependency.package.find(':'));
      parsed.push_back(dependency);
    }
  }
  return parsed;
}

bool has_apt_lists() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/var/lib/apt/lists", error)) {
    if (entry.path().filename().string().find("_Packages") != std::string::npos) return true;
  }
  return false;
}

// Each dependency has a version in the Debian 12 archives that satisfies it.
TEST_F(DebianPackage, DependsOnPackagesOfDebian12) {
  if (!has_apt_lists()) GTEST_SKIP() << "no apt package lists on this machine";
  ASSERT_NO_FATAL_FAILURE(build_package());
  const CommandResult depends = run_command({"dpkg-deb", "--field", deb_, "Depends"});
  ASSERT_EQ(depends.exit_code, 0) << depends.output;
  const std::vector<Dependency> dependencies = parse_depends(trimmed(depends.output));

  std::set<std::string> names;
  for (const Dependency& dependency : dependencies) names.insert(dependency.package);
  // SDL is given by hand; the rest comes from the program's own libraries.
  for (const char* expected : {"libsdl2-2.0-0", "libc6", "libqt6widgets6", "libcdio19"}) {
    EXPECT_TRUE(names.contains(expected)) << expected << " missing from " << depends.output;
  }

  // One query for all: "package | version | source suite/component arch Packages" per line.
  std::vector<std::string> madison_argv = {"apt-cache", "madison"};
  madison_argv.insert(madison_argv.end(), names.begin(), names.end());
  const CommandResult madison = run_command(madison_argv);
  ASSERT_EQ(madison.exit_code, 0) << madison.output;
  std::map<std::string, std::vector<std::string>> debian_12_versions;
  std::istringstream lines(madison.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream columns(line);
    std::string name, bar, version;
    columns >> name >> bar >> version;
    if (line.find(" bookworm") != std::string::npos) debian_12_versions[name].push_back(version);
  }

  for (const Dependency& dependency : dependencies) {
    bool satisfied = false;
    for (const std::string& version : debian_12_versions[dependency.package]) {
      satisfied = satisfied || dependency.relation.empty() ||
                  run_command({"dpkg", "--compare-versions", version, dependency.relation,
                               dependency.version})
                          .exit_code == 0;
    }
    EXPECT_TRUE(satisfied) << dependency.package << " " << dependency.relation << " "
                           << dependency.version << " has no such version in Debian 12:\n"
                           << madison.output;
  }
}

}  // namespace
}  // namespace packaging::testing
