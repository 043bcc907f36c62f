/*
 * Makes a uniquely named folder with mkdtemp and removes the whole tree in the destructor; a
 * failed creation leaves the path empty, which the destructor skips.
 */
#include "testing/support/temp_folder.h"

#include <stdlib.h>

#include <system_error>

namespace support {
namespace {

std::string temporary_folder() {
  for (const char* variable : {"TEST_TMPDIR", "TMPDIR"}) {
    const char* value = getenv(variable);
    // A variable set to nothing counts as unset, so the next one is tried.
    if (value == nullptr || *value == '\0') continue;
    std::string folder = value;
    if (folder.back() != '/') folder += '/';
    return folder;
  }
  return "/tmp/";
}

}  // namespace

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = temporary_folder() + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace support
