#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/error.h"
#include "platform/path.h"

namespace host {

namespace {

// The lock file itself, never what a link of that name points to, and never blocking on a FIFO.
int open_lock_file(std::string_view dos_path, int flags) {
  std::string path;
  if (!resolve_path(dos_path, path)) return -1;
  int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    set_error_from_errno();
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    set_error_from_errno();
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    set_error_number(S_ISDIR(st.st_mode) ? 22 : 27);
    return -1;
  }
  return fd;
}

}  // namespace

RunLock::Result RunLock::try_take(std::string_view dos_path) {
  if (held_) return kTaken;
  if (fd_ < 0) {
    fd_ = open_lock_file(dos_path, O_RDWR | O_CREAT);
    // A lock file made by another user (the setup program run as root, cron as the sysop) can
    // still be locked when it can only be read; it just cannot name its holder.
    if (fd_ < 0 && (errno == EACCES || errno == EROFS)) fd_ = open_lock_file(dos_path, O_RDONLY);
    if (fd_ < 0) return kFailed;
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    held_ = true;
    return kTaken;
  }
  if (errno == EWOULDBLOCK || errno == EINTR) return kBusy;
  set_error_from_errno();
  return kFailed;
}

bool RunLock::adopt_handed_down(std::string_view dos_path) {
  const char* value = std::getenv(kLockFdVariable);
  if (!value) return false;
  char* end = nullptr;
  errno = 0;
  long fd = std::strtol(value, &end, 10);
  const bool number = errno == 0 && end != value && *end == '\0' && fd > 2 && fd < 1 << 20;
  // Read once: this run's own children (archivers) never see it.
  unsetenv(kLockFdVariable);
  if (!number) return false;
  std::string path;
  struct stat inherited, own;
  if (!resolve_path(dos_path, path) || fstat(static_cast<int>(fd), &inherited) != 0 ||
      lstat(path.c_str(), &own) != 0 || !S_ISREG(inherited.st_mode) || !S_ISREG(own.st_mode) ||
      inherited.st_dev != own.st_dev || inherited.st_ino != own.st_ino) {
    return false;
  }
  // The descriptor holds the lock when this succeeds: a second holder would make it fail.
  if (flock(static_cast<int>(fd), LOCK_EX | LOCK_NB) != 0) return false;
  int flags = fcntl(static_cast<int>(fd), F_GETFD);
  if (flags >= 0) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  close();
  fd_ = static_cast<int>(fd);
  held_ = true;
  handed_down_ = true;
  return true;
}

bool RunLock::write_holder(std::string_view program) {
  if (fd_ < 0) {
    set_error_number(4);
    return false;
  }
  std::string line(program);
  line += ' ';
  line += std::to_string(static_cast<long>(getpid()));
  line += '\n';
  if (ftruncate(fd_, 0) != 0 ||
      pwrite(fd_, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
    set_error_from_errno();
    return false;
  }
  return true;
}

void RunLock::close() {
  // Never LOCK_UN: a lock handed down is shared with the parent, and closing is what ends ours.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  held_ = false;
  handed_down_ = false;
}

RunLock::HandDown::HandDown(const RunLock& lock) {
  if (!lock.held_ || lock.fd_ < 0) return;
  int flags = fcntl(lock.fd_, F_GETFD);
  if (flags < 0 || fcntl(lock.fd_, F_SETFD, flags & ~FD_CLOEXEC) != 0) return;
  fd_ = lock.fd_;
  if (const char* old = std::getenv(kLockFdVariable)) {
    had_variable_ = true;
    old_value_ = old;
  }
  setenv(kLockFdVariable, std::to_string(fd_).c_str(), 1);
}

RunLock::HandDown::~HandDown() {
  if (fd_ < 0) return;
  int flags = fcntl(fd_, F_GETFD);
  if (flags >= 0) fcntl(fd_, F_SETFD, flags | FD_CLOEXEC);
  if (had_variable_) {
    setenv(kLockFdVariable, old_value_.c_str(), 1);
  } else {
    unsetenv(kLockFdVariable);
  }
}

std::string read_lock_holder(std::string_view dos_path) {
  int fd = open_lock_file(dos_path, O_RDONLY);
  if (fd < 0) return std::string();
  char buffer[64];
  ssize_t n = pread(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  if (n <= 0) return std::string();
  std::string_view text(buffer, static_cast<std::size_t>(n));
  // "<program> <pid>": a short name of letters, digits, '-' and '_', and a number.
  std::size_t i = 0;
  while (i < text.size() && i < 16 &&
         ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= '0' && text[i] <= '9') ||
          text[i] == '-' || text[i] == '_'))
    ++i;
  if (i == 0 || i >= text.size() || text[i] != ' ') return std::string();
  std::string_view name = text.substr(0, i);
  std::size_t j = i + 1;
  std::size_t digits = j;
  while (digits < text.size() && digits - j < 10 && text[digits] >= '0' && text[digits] <= '9')
    ++digits;
  if (digits == j) return std::string();
  return std::string(name) + " (PID " + std::string(text.substr(j, digits - j)) + ")";
}

}  // namespace host
