// Where the picture shown with each track is looked for, and how it is named.

#include "ui/mpris/art.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "testing/support/temp_folder.h"

namespace ui::mpris {
namespace {

namespace fs = std::filesystem;

constexpr const char* icon_name = "org.cdplayer.CDPlayer";

// Sets or removes an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    // Copied, since the pointer from getenv may no longer hold the old value once the variable is
    // changed.
    if (const char* before = std::getenv(name)) before_ = before;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (before_) {
      ::setenv(name_, before_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  // Keeps the pointer and not the text, so the name must outlive the object; the tests pass
  // literals.
  const char* name_;
  // None when the variable was not set, in which case the destructor removes it again.
  std::optional<std::string> before_;
};

// Gives the tests a temporary folder in which to build icon trees that stand in for data folders.
class ArtTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test's body from running without a folder.
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  // Puts an icon file at DIR/icons/hicolor/SIZE/apps/NAME.EXTENSION.
  void put(const fs::path& dir, const std::string& size, const std::string& extension) {
    const fs::path folder = dir / "icons/hicolor" / size / "apps";
    fs::create_directories(folder);
    std::ofstream(folder / (std::string(icon_name) + "." + extension)) << "icon";
  }

  support::TempFolder folder_{"cdplayer-art"};
  // Initialized from folder_, so it must stay declared after it.
  const fs::path root_ = folder_.path();
};

TEST_F(ArtTest, TheFirstFolderWithAnIconWinsAndScalableComesFirst) {
  const fs::path first = root_ / "first";
  const fs::path second = root_ / "second";
  put(second, "32x32", "png");
  put(second, "scalable", "svg");
  // The first folder does not exist yet and is passed over; in the second, the SVG wins over the
  // 32 pixel PNG.
  EXPECT_EQ(
      installed_icon_url({first, second}, icon_name),
      "file://" + (second / "icons/hicolor/scalable/apps/org.cdplayer.CDPlayer.svg").string());
  // Folder order counts before size: a 16 pixel PNG in the first folder beats the SVG in the
  // second.
  put(first, "16x16", "png");
  EXPECT_EQ(installed_icon_url({first, second}, icon_name),
            "file://" + (first / "icons/hicolor/16x16/apps/org.cdplayer.CDPlayer.png").string());
  // Within one folder, 48 pixels come before 16.
  put(first, "48x48", "png");
  EXPECT_EQ(installed_icon_url({first, second}, icon_name),
            "file://" + (first / "icons/hicolor/48x48/apps/org.cdplayer.CDPlayer.png").string());
}

TEST_F(ArtTest, NoIconGivesNoUrl) {
  // One folder that does not exist, and one that exists but holds no icon.
  EXPECT_EQ(installed_icon_url({root_ / "none", root_}, icon_name), "");
  EXPECT_EQ(installed_icon_url({}, icon_name), "");
  // A folder where the file should be is no icon.
  fs::create_directories(root_ / "icons/hicolor/scalable/apps/org.cdplayer.CDPlayer.svg");
  EXPECT_EQ(installed_icon_url({root_}, icon_name), "");
}

TEST_F(ArtTest, TheUrlIsAbsoluteAndEscaped) {
  // Left unescaped in a URL, # or ? would end the path and % would begin an escape.
  const fs::path odd = root_ / "a b%#?";
  put(odd, "scalable", "svg");
  // The system can follow "bin/.." only if bin exists.
  fs::create_directories(root_ / "bin");
  const std::string url = installed_icon_url({root_ / "bin/../a b%#?"}, icon_name);
  // The ".." must be gone from the result. The root is inserted as it is, so its own path must
  // need no escaping.
  EXPECT_EQ(url, "file://" + root_.string() +
                     "/a%20b%25%23%3F/icons/hicolor/scalable/apps/org.cdplayer.CDPlayer.svg");
}

TEST_F(ArtTest, FoldersBesideTheProgramThenTheUsersThenTheSystems) {
  {
    // The block's end restores both variables before the next case sets its own.
    const ScopedEnvironment data_home("XDG_DATA_HOME", "/home/u/data");
    // The doubled colon makes an empty entry, which must not turn up as a folder.
    const ScopedEnvironment data_dirs("XDG_DATA_DIRS", "/opt/a/share::/opt/b/share");
    EXPECT_EQ(icon_data_dirs("/usr/local/bin"),
              (std::vector<fs::path>{"/usr/local/share", "/home/u/data", "/opt/a/share",
                                     "/opt/b/share"}));
  }
  {
    const ScopedEnvironment data_home("XDG_DATA_HOME", std::nullopt);
    // Without XDG_DATA_HOME the user's folder is built from HOME, so that is fixed as well.
    const ScopedEnvironment home("HOME", "/home/u");
    const ScopedEnvironment data_dirs("XDG_DATA_DIRS", "");
    // /usr/share comes up twice, once beside /usr/bin and once among the system's folders; the
    // list keeps both.
    EXPECT_EQ(icon_data_dirs("/usr/bin"),
              (std::vector<fs::path>{"/usr/share", "/home/u/.local/share", "/usr/local/share",
                                     "/usr/share"}));
  }
}

}  // namespace
}  // namespace ui::mpris
