// A CD drive this user may not open: the reason names the node and the group that may, so that a
// desktop user knows what to ask for. Made as the system makes a drive's node (a block device of
// group cdrom, mode 0660) and opened by an unprivileged user, in a child process.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/disc/failure.h"
#include "platform/disc/libcdio/libcdio_source.h"
#include "testing/support/temp_folder.h"

namespace platform::disc {
namespace {

constexpr uid_t nobody = 65534;

TEST(RefusedDrive, TheReasonNamesTheNodeAndTheGroupThatMayOpenIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a device node and drop to nobody";
  const struct group* cdrom = ::getgrnam("cdrom");
  if (cdrom == nullptr) GTEST_SKIP() << "this system has no group cdrom";
  support::TempFolder folder("refused-drive");
  ASSERT_TRUE(folder.ok());
  ASSERT_EQ(::chmod(folder.file("").c_str(), 0755), 0);
  const std::string node = folder.file("sr0");
  if (::mknod(node.c_str(), S_IFBLK | 0660, ::makedev(11, 0)) != 0)
    GTEST_SKIP() << "cannot make a device node here";
  ASSERT_EQ(::chown(node.c_str(), 0, cdrom->gr_gid), 0);

  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(answer[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) _exit(3);
    Failure failure;
    const bool opened = open_drive_or_image(node, failure) != nullptr;
    const std::string told =
        (failure.code == FailureCode::unusable_drive ? "unusable: " : "other: ") + failure.reason;
    if (::write(answer[1], told.data(), told.size()) < 0) _exit(4);
    _exit(opened ? 1 : 0);
  }
  ::close(answer[1]);
  std::string told;
  char buffer[512];
  for (ssize_t got; (got = ::read(answer[0], buffer, sizeof buffer)) > 0;) told.append(buffer, got);
  ::close(answer[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << told;
  EXPECT_EQ(told.rfind("unusable: ", 0), 0u) << told;
  EXPECT_NE(told.find(node), std::string::npos) << told;
  EXPECT_NE(told.find("Permission denied"), std::string::npos) << told;
  EXPECT_NE(told.find("the group cdrom"), std::string::npos) << told;
}

}  // namespace
}  // namespace platform::disc
