#pragma once

#include <filesystem>
#include <string>

namespace support {

// A fresh folder under the test's temporary folder (TEST_TMPDIR, else TMPDIR, else /tmp, as
// GoogleTest's TempDir() chooses it), removed with everything in it when this goes away. `prefix`
// names the folder so that one left behind by a crashed test says whose it was.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "cdplayer");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // False when the folder could not be made; path() is then empty.
  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace support
