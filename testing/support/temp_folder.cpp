/*
 * mkdtemp() fills in the pattern in place, so path_ is taken from it only on success; errors while
 * removing the folder are dropped.
 */
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <system_error>

namespace support {

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = ::testing::TempDir() + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace support
