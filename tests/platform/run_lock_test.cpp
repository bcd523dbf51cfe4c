/*
 * Exercises host::RunLock on real files in temporary directories: taking and refusing the lock,
 * reading the holder's name, handing the lock to a child and losing it when the holder is killed.
 * Checks that need a second process fork, and the child's result comes back as an exit code,
 * because a failed expectation inside the child would not reach the parent's test run. The lock
 * gets paths with backslashes from dos_of, while the helpers that read and write files use the
 * host form of the same path.
 */
#include "platform/run_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/error.h"
#include "support/test_dir.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Runs `body` in a forked child and gives its exit code.
int in_child(const std::function<int()>& body) {
  // _exit skips the exit handlers and stdio buffers copied from the parent, so nothing is run or
  // printed twice. Objects inside body are already destroyed by then. A child ended by a signal
  // gives 100, which no body here returns.
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Changes separators only and adds no drive: "/tmp/a" becomes "\tmp\a".
std::string dos_of(const std::string& host) {
  std::string d = host;
  for (char& c : d)
    if (c == '/') c = '\\';
  return d;
}

TEST(RunLock, OneHolderAtATimeTheFileStaysAndNamesTheHolder) {
  TempDir dir;
  const std::string lock_path = dos_of(dir / "tambrl.lck");
  host::RunLock first;
  ASSERT_EQ(first.try_take(lock_path), host::RunLock::kTaken);
  ASSERT_TRUE(first.write_holder("tbsetup"));
  EXPECT_EQ(read_file(dir / "tambrl.lck"), "tbsetup " + std::to_string(getpid()) + "\n");
  EXPECT_EQ(host::read_lock_holder(lock_path), "tbsetup (PID " + std::to_string(getpid()) + ")");

  // A second open of the file in this process, or another process, finds it busy.
  host::RunLock second;
  EXPECT_EQ(second.try_take(lock_path), host::RunLock::kBusy);
  EXPECT_EQ(in_child([&] {
              host::RunLock other;
              return other.try_take(lock_path) == host::RunLock::kBusy ? 0 : 1;
            }),
            0);
  // Closing gives up the lock but must leave the file: were it removed, one process could lock the
  // old file while another locks a new one of the same name. The object refused above can simply
  // try again.
  first.close();
  EXPECT_EQ(second.try_take(lock_path), host::RunLock::kTaken);
  EXPECT_TRUE(testing_support::file_exists(dir / "tambrl.lck"));
}

TEST(RunLock, HolderTextThatNamesNoProgramGivesNothing) {
  TempDir dir;
  const std::string lock_path = dos_of(dir / "tambrl.lck");
  // In turn: empty, only a line end, a name without a number, a number without a name, a number
  // that is not one, an escape character in the name, and a name of 24 characters.
  for (const char* text : {"", "\n", "tambrl", " 12\n", "tambrl x\n", "\x1b[2Jevil 5\n",
                           "sehr-langer-programmname 5\n"}) {
    write_file(dir / "tambrl.lck", text);
    EXPECT_EQ(host::read_lock_holder(lock_path), "") << text;
  }
  EXPECT_EQ(host::read_lock_holder(dos_of(dir / "missing.lck")), "");
}

TEST(RunLock, ALinkOrDirectoryIsNoLockFile) {
  TempDir dir;
  write_file(dir / "target", "keep");
  // The target's text is compared at the end, which shows that nothing was written or truncated
  // through the link.
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link.lck").c_str()), 0);
  host::RunLock lock;
  EXPECT_EQ(lock.try_take(dos_of(dir / "link.lck")), host::RunLock::kFailed);
  testing_support::make_dirs(dir / "dir.lck");
  EXPECT_EQ(lock.try_take(dos_of(dir / "dir.lck")), host::RunLock::kFailed);
  EXPECT_EQ(read_file(dir / "target"), "keep");
}

TEST(RunLock, ALockFileThatMayOnlyBeReadIsLockedAllTheSame) {
  TempDir dir;
  const std::string lock_path = dos_of(dir / "tambrl.lck");
  write_file(dir / "tambrl.lck", "tbsetup 1\n");
  // Others need search permission on the directory to reach the file once the child has changed
  // its user.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "tambrl.lck").c_str(), 0444), 0);
  // Root may write anything: the check runs as another user then.
  EXPECT_EQ(in_child([&] {
              // Changing the user cannot be undone, so it happens in the child and the parent
              // keeps its rights. Exit code 2 means that this change failed, 1 that the lock was
              // not taken, 3 that a second open was not refused.
              if (geteuid() == 0 && setuid(65534) != 0) return 2;
              host::RunLock lock;
              if (lock.try_take(lock_path) != host::RunLock::kTaken) return 1;
              host::RunLock other;
              return other.try_take(lock_path) == host::RunLock::kBusy ? 0 : 3;
            }),
            0);
  EXPECT_EQ(read_file(dir / "tambrl.lck"), "tbsetup 1\n");
}

TEST(RunLock, AChildTakesOverOnlyTheLockReallyHandedDown) {
  TempDir dir;
  const std::string lock_path = dos_of(dir / "tambrl.lck");
  host::RunLock parent;
  ASSERT_EQ(parent.try_take(lock_path), host::RunLock::kTaken);
  // Starts without the variable, so that a value found below can only come from HandDown.
  unsetenv(host::kLockFdVariable);

  {
    host::RunLock::HandDown hand_down(parent);
    const char* value = std::getenv(host::kLockFdVariable);
    ASSERT_NE(value, nullptr);
    // The handed-down descriptor survives exec.
    EXPECT_EQ(fcntl(std::atoi(value), F_GETFD) & FD_CLOEXEC, 0);
    // The child works on its own copy of the environment. Removing the variable there leaves the
    // parent's in place, and the second child below still finds it.
    EXPECT_EQ(in_child([&] {
                host::RunLock child;
                if (!child.adopt_handed_down(lock_path) || !child.held() || !child.handed_down())
                  return 1;
                // Read once: the child's own children neither see it nor get the descriptor.
                if (std::getenv(host::kLockFdVariable) != nullptr) return 2;
                return 0;
              }),
              0);
    // A lock file of another directory is not this one.
    TempDir other;
    EXPECT_EQ(in_child([&] {
                host::RunLock child;
                return child.adopt_handed_down(dos_of(other / "tambrl.lck")) ? 1 : 0;
              }),
              0);
  }
  EXPECT_EQ(std::getenv(host::kLockFdVariable), nullptr);

  // A descriptor of the lock file that does not hold the lock (another open of it), one of
  // another file, a standard stream and no number at all are refused.
  int own_open = ::open((dir / "tambrl.lck").c_str(), O_RDWR);
  write_file(dir / "plain", "x");
  int plain = ::open((dir / "plain").c_str(), O_RDWR);
  // The first value is the hard case: it names the right file, so comparing files is not enough to
  // refuse it. The lock belongs to one open of the file, not to the file's name or the process.
  for (std::string value :
       {std::to_string(own_open), std::to_string(plain), std::string("1"), std::string("x")}) {
    setenv(host::kLockFdVariable, value.c_str(), 1);
    EXPECT_EQ(in_child([&] {
                host::RunLock child;
                return child.adopt_handed_down(lock_path) ? 1 : 0;
              }),
              0)
        << value;
  }
  unsetenv(host::kLockFdVariable);
  ::close(own_open);
  ::close(plain);

  // The child ending does not end the parent's lock.
  host::RunLock after;
  EXPECT_EQ(after.try_take(lock_path), host::RunLock::kBusy);
}

TEST(RunLock, AKilledHolderLeavesNoLock) {
  TempDir dir;
  const std::string lock_path = dos_of(dir / "tambrl.lck");
  // The child sends one byte once it has the lock and has written its name. Without that wait the
  // parent could try first and take the lock itself.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    host::RunLock lock;
    if (lock.try_take(lock_path) != host::RunLock::kTaken) _exit(1);
    lock.write_holder("tambrl");
    char c = 'x';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    // Never returns, so the destructor of lock does not run and only the end of the process can
    // release it.
    for (;;) pause();
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  host::RunLock mine;
  EXPECT_EQ(mine.try_take(lock_path), host::RunLock::kBusy);
  EXPECT_EQ(host::read_lock_holder(lock_path), "tambrl (PID " + std::to_string(pid) + ")");
  kill(pid, SIGKILL);
  // Waits until the child is really gone, since kill returns before its descriptors are sure to be
  // closed. The name it left in the file does not keep the lock.
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(mine.try_take(lock_path), host::RunLock::kTaken);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
