// Deleted and replaced files give their blocks back in a second thread: the names change at
// once, and no descriptor is left behind.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/fs.h"
#include "platform/released_files.h"
#include "support/test_dir.h"

using namespace testing_support;

namespace {

// Descriptors of this process that refer to a deleted file.
int deleted_references() {
  int n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return -1;
  while (dirent* e = ::readdir(d)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t len = ::readlink(link.c_str(), target, sizeof target - 1);
    if (len <= 0) continue;
    if (std::string(target, static_cast<std::size_t>(len)).find(" (deleted)") != std::string::npos) ++n;
  }
  ::closedir(d);
  return n;
}

TEST(ReleasedFiles, DeletedAndReplacedFilesLeaveNoReferenceBehind) {
  TempDir t;
  const std::string block(8192, 'x');
  // More files than wait for the thread at any time, so that some are let go here.
  for (int i = 0; i < 200; ++i) write_file(t / ("f" + std::to_string(i) + ".bin"), block);
  write_file(t / "files.bbs", block);
  write_file(t / "empty.dat", "");

  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(host::remove_file(t.dos() + "F" + std::to_string(i) + ".BIN")) << i;
    EXPECT_FALSE(file_exists(t / ("f" + std::to_string(i) + ".bin"))) << i;
  }
  ASSERT_TRUE(host::remove_file(t.dos() + "empty.dat"));
  ASSERT_TRUE(host::write_file_atomic(t.dos() + "files.bbs", "new list\r\n", false));
  EXPECT_EQ(read_file(t / "files.bbs"), "new list\r\n");

  host::released::wait_until_done();
  EXPECT_EQ(deleted_references(), 0);

  // A failed deletion holds nothing either.
  EXPECT_FALSE(host::remove_file(t.dos() + "f0.bin"));
  host::released::wait_until_done();
  EXPECT_EQ(deleted_references(), 0);
}

// A child made by fork has no second thread of its own: it deletes all the same and ends.
TEST(ReleasedFiles, ForkedChildDeletesAndEnds) {
#if defined(__SANITIZE_ADDRESS__)
  // The AddressSanitizer of GCC 12 does not hold its allocator's lock across fork: when the
  // parent's second thread allocates at that moment, the child's first allocation waits forever.
  GTEST_SKIP() << "fork from a program with a second thread is not safe under this sanitizer";
#endif
  TempDir t;
  write_file(t / "before.bin", std::string(8192, 'b'));
  ASSERT_TRUE(host::remove_file(t.dos() + "before.bin"));  // the parent's thread is running
  write_file(t / "child.bin", std::string(8192, 'c'));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const bool ok = host::remove_file(t.dos() + "child.bin");
    host::released::wait_until_done();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(file_exists(t / "child.bin"));
}

}  // namespace
