// Drive locks hold between one user's processes only: a flock that anyone able to read the image
// takes on it no longer locks the user out, while the user's own opens still exclude each other.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/mci/driver/mci_errors.h"
#include "platform/mci/drivers/cdaudio/drive_lock.h"
#include "testing/support/temp_folder.h"

namespace platform::mci::cdaudio {
namespace {

class DriveLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    image_ = folder_.file("disc.cue");
    std::ofstream(image_) << "FILE \"disc.bin\" BINARY\n";
    runtime_ = folder_.path() / "runtime";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    if (const char* saved = getenv("XDG_RUNTIME_DIR")) saved_ = saved;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

  support::TempFolder folder_{"drive-lock"};
  std::filesystem::path runtime_;
  std::string image_;
  std::optional<std::string> saved_;
};

TEST_F(DriveLockTest, AFlockOnTheImageItselfLocksNobodyOut) {
  // What any user who can read the image could do.
  const int foreign = open(image_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(foreign, 0);
  ASSERT_EQ(flock(foreign, LOCK_EX | LOCK_NB), 0);
  DriveLock lock;
  EXPECT_EQ(DriveLock::acquire(image_, Sharing::exclusive, lock), 0u);
  DriveLock shared;
  EXPECT_EQ(DriveLock::acquire(image_, Sharing::shareable, shared), MCIERR_MUST_USE_SHAREABLE)
      << "our own exclusive open still excludes";
  close(foreign);
}

TEST_F(DriveLockTest, TheUsersOwnOpensShareOrExcludeAsBefore) {
  {
    DriveLock first;
    DriveLock second;
    ASSERT_EQ(DriveLock::acquire(image_, Sharing::shareable, first), 0u);
    EXPECT_EQ(DriveLock::acquire(image_, Sharing::shareable, second), 0u);
    DriveLock exclusive;
    EXPECT_EQ(DriveLock::acquire(image_, Sharing::exclusive, exclusive), MCIERR_MUST_USE_SHAREABLE);
  }
  DriveLock exclusive;
  EXPECT_EQ(DriveLock::acquire(image_, Sharing::exclusive, exclusive), 0u);
  DriveLock late;
  EXPECT_EQ(DriveLock::acquire(image_, Sharing::shareable, late), MCIERR_MUST_USE_SHAREABLE);
  // The lock file is the user's own, closed to others.
  struct stat info {};
  ASSERT_EQ(stat((runtime_ / "cdplayer-drive-locks").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(DriveLockTest, ALockFolderOthersCouldWriteIsNotUsed) {
  const auto lax = runtime_ / "cdplayer-drive-locks";
  ASSERT_EQ(mkdir(lax.c_str(), 0700), 0);
  ASSERT_EQ(chmod(lax.c_str(), 0777), 0);
  DriveLock lock;
  EXPECT_EQ(DriveLock::acquire(image_, Sharing::exclusive, lock), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(lax));
}

TEST_F(DriveLockTest, AMissingDriveIsAMissingFile) {
  DriveLock lock;
  EXPECT_EQ(DriveLock::acquire(folder_.file("gone.cue"), Sharing::exclusive, lock),
            MCIERR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace platform::mci::cdaudio
