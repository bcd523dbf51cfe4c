#include "platform/error.h"

#include <cerrno>

namespace host {

namespace {
// Like errno, the error number belongs to the thread that made the failing call.
thread_local int g_error_number = 0;
}  // namespace

int error_number() { return g_error_number; }
void set_error_number(int number) { g_error_number = number; }

int error_from_errno(int e) {
  switch (e) {
    case ENOENT: return 1;
    case E2BIG: return 2;
    case ENOEXEC: return 3;
    case EBADF: return 4;
    case ENOMEM: return 5;
    case EACCES: return 6;
    case EEXIST: return 7;
    case EXDEV: return 8;
    case EINVAL: return 9;
    case ENFILE: return 10;
    case EMFILE: return 11;
    case ENOSPC: return 12;
    case EDOM: return 13;
    case ERANGE: return 14;
    case EDEADLK: return 15;
    case EINTR: return 16;
    case ECHILD: return 17;
    case EAGAIN: return 18;
    case EBUSY: return 19;
    case EFBIG: return 20;
    case EIO: return 21;
    case EISDIR: return 22;
    case ENOTDIR: return 23;
    case EMLINK: return 24;
    case ENOTBLK: return 25;
    case ENOSTR: return 26;
    case ENXIO: return 27;
    case EPERM: return 28;
    case EPIPE: return 29;
    case EROFS: return 30;
    case ESPIPE: return 31;
    case ESRCH: return 32;
    case ETXTBSY: return 33;
    case EFAULT: return 34;
    case ENAMETOOLONG: return 35;
    case ENODEV: return 36;
    case ENOLCK: return 37;
    case ENOSYS: return 38;
    case ENOTEMPTY: return 39;
    case ELOOP: return 1;    // a path that cannot be followed does not exist for us
    case EDQUOT: return 12;  // over quota is a full disk to the sysop
    default: return 0;
  }
}

void set_error_from_errno() { g_error_number = error_from_errno(errno); }

}  // namespace host
