// A fault injector loaded with LD_PRELOAD into the program under test. It counts the calls that
// change the disk and, at a chosen count, kills the process or makes the call fail, so that a
// test can stop or fail a real run at every step in turn, deterministically.
//
// Environment:
//   FAULT_PROGRAM   the program name it acts in (default "tambrl"); child programs such as zip
//                   inherit the preload but are left alone
//   FAULT_KILL_AT   N: SIGKILL just before the Nth counted call (writes, renames, unlinks,
//                   directory changes, opens for writing)
//   FAULT_FAIL_AT   N: the Nth call of the kinds in FAULT_KINDS (only those are counted then)
//                   fails with FAULT_ERRNO and does nothing
//   FAULT_FAIL_ALL  1: every call from the Nth on fails (a disk that stays full)
//   FAULT_KINDS     any of "write", "rename", "open" (default all three) for FAULT_FAIL_AT
//   FAULT_ERRNO     "ENOSPC" (default) or "EROFS"
//   FAULT_PATH      only calls that name a path holding this text count (a directory that is
//                   full or read-only); writes to open files then never count
//   FAULT_COUNT_FILE  at exit the number of counted calls is written there, and "hit" after it
//                   when a fault was injected
// Writes to standard output and error are never counted.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

enum kind { kWrite = 1, kRename = 2, kOpen = 4, kOther = 8 };

static int active = -1;  // -1: not yet looked at the environment
static long kill_at, fail_at;
static int fail_all, fail_kinds = kWrite | kRename | kOpen, fail_errno = ENOSPC;
static const char* only_path;
static atomic_long counted;
static atomic_int hit;

static void setup(void) {
  if (active >= 0) return;
  const char* program = getenv("FAULT_PROGRAM");
  if (!program) program = "tambrl";
  active = strcmp(program_invocation_short_name, program) == 0;
  const char* s;
  if ((s = getenv("FAULT_KILL_AT"))) kill_at = atol(s);
  if ((s = getenv("FAULT_FAIL_AT"))) fail_at = atol(s);
  if ((s = getenv("FAULT_FAIL_ALL"))) fail_all = atoi(s);
  if ((s = getenv("FAULT_KINDS"))) {
    fail_kinds = 0;
    if (strstr(s, "write")) fail_kinds |= kWrite;
    if (strstr(s, "rename")) fail_kinds |= kRename;
    if (strstr(s, "open")) fail_kinds |= kOpen;
  }
  if ((s = getenv("FAULT_ERRNO")) && strcmp(s, "EROFS") == 0) fail_errno = EROFS;
  only_path = getenv("FAULT_PATH");
}

// 0: go on with the call; -1: fail it (errno set). path: the path the call names, or null.
static int fault_at(int kind, const char* path) {
  setup();
  if (!active) return 0;
  if (only_path && (!path || !strstr(path, only_path))) return 0;
  // Failing, only the calls of the kinds that may fail are counted: each count meets a fault.
  if (fail_at > 0 && !(kind & fail_kinds)) return 0;
  long n = atomic_fetch_add(&counted, 1) + 1;
  if (kill_at > 0 && n == kill_at) {
    atomic_store(&hit, 1);
    kill(getpid(), SIGKILL);
  }
  if (fail_at > 0 && (kind & fail_kinds) && (n == fail_at || (fail_all && n > fail_at))) {
    atomic_store(&hit, 1);
    errno = fail_errno;
    return -1;
  }
  return 0;
}

static int fault(int kind) { return fault_at(kind, NULL); }

__attribute__((destructor)) static void report(void) {
  setup();
  const char* path = getenv("FAULT_COUNT_FILE");
  if (!active || !path) return;
  char line[64];
  int n = snprintf(line, sizeof line, "%ld%s\n", atomic_load(&counted),
                   atomic_load(&hit) ? " hit" : "");
  int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  syscall(SYS_write, fd, line, (size_t)n);
  syscall(SYS_close, fd);
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static int for_writing(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

ssize_t write(int fd, const void* buf, size_t n) {
  if (fd > 2 && fault(kWrite)) return -1;
  return REAL(write)(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  if (fault(kWrite)) return -1;
  return REAL(pwrite)(fd, buf, n, off);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) {
  if (fault(kWrite)) return -1;
  return REAL(pwrite64)(fd, buf, n, off);
}
ssize_t writev(int fd, const struct iovec* iov, int count) {
  if (fd > 2 && fault(kWrite)) return -1;
  return REAL(writev)(fd, iov, count);
}
ssize_t copy_file_range(int in, off_t* in_off, int out, off_t* out_off, size_t n, unsigned flags) {
  if (fault(kWrite)) return -1;
  return REAL(copy_file_range)(in, in_off, out, out_off, n, flags);
}
size_t fwrite(const void* buf, size_t size, size_t count, FILE* f) {
  if (fileno(f) > 2 && fault(kWrite)) return 0;
  return REAL(fwrite)(buf, size, count, f);
}
int fflush(FILE* f) {
  if (f && fileno(f) > 2 && fault(kWrite)) return EOF;
  return REAL(fflush)(f);
}
int ftruncate(int fd, off_t size) {
  if (fault(kWrite)) return -1;
  return REAL(ftruncate)(fd, size);
}

int rename(const char* a, const char* b) {
  if (fault_at(kRename, b)) return -1;
  return REAL(rename)(a, b);
}
int renameat(int da, const char* a, int db, const char* b) {
  if (fault_at(kRename, b)) return -1;
  return REAL(renameat)(da, a, db, b);
}
int renameat2(int da, const char* a, int db, const char* b, unsigned flags) {
  if (fault_at(kRename, b)) return -1;
  return REAL(renameat2)(da, a, db, b, flags);
}

int linkat(int da, const char* a, int db, const char* b, int flags) {
  if (fault_at(kOpen, b)) return -1;  // gives a file made unnamed its name: part of creating it
  return REAL(linkat)(da, a, db, b, flags);
}

int unlink(const char* p) {
  if (fault_at(kOther, p)) return -1;
  return REAL(unlink)(p);
}
int unlinkat(int d, const char* p, int flags) {
  if (fault_at(kOther, p)) return -1;
  return REAL(unlinkat)(d, p, flags);
}
int mkdir(const char* p, mode_t m) {
  if (fault_at(kOther, p)) return -1;
  return REAL(mkdir)(p, m);
}
int rmdir(const char* p) {
  if (fault_at(kOther, p)) return -1;
  return REAL(rmdir)(p);
}

static mode_t mode_of(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
}

int open(const char* p, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t m = mode_of(flags, ap);
  va_end(ap);
  if (for_writing(flags) && fault_at(kOpen, p)) return -1;
  return REAL(open)(p, flags, m);
}
int open64(const char* p, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t m = mode_of(flags, ap);
  va_end(ap);
  if (for_writing(flags) && fault_at(kOpen, p)) return -1;
  return REAL(open64)(p, flags, m);
}
int openat(int d, const char* p, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t m = mode_of(flags, ap);
  va_end(ap);
  if (for_writing(flags) && fault_at(kOpen, p)) return -1;
  return REAL(openat)(d, p, flags, m);
}
int openat64(int d, const char* p, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t m = mode_of(flags, ap);
  va_end(ap);
  if (for_writing(flags) && fault_at(kOpen, p)) return -1;
  return REAL(openat64)(d, p, flags, m);
}
int mkstemp(char* t) {
  if (fault_at(kOpen, t)) return -1;
  return REAL(mkstemp)(t);
}
int mkstemp64(char* t) {
  if (fault_at(kOpen, t)) return -1;
  return REAL(mkstemp64)(t);
}
static int mode_writes(const char* mode) { return strpbrk(mode, "wax+") != NULL; }
FILE* fopen(const char* p, const char* mode) {
  if (mode_writes(mode) && fault_at(kOpen, p)) return NULL;
  return REAL(fopen)(p, mode);
}
FILE* fopen64(const char* p, const char* mode) {
  if (mode_writes(mode) && fault_at(kOpen, p)) return NULL;
  return REAL(fopen64)(p, mode);
}
