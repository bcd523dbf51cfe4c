/*
 * Carries out file and directory work on paths in DOS form: a call first gets a host path, from
 * resolve_path for what should exist or from creation_path for a name about to be made, and then
 * makes the system call. Most failures come back as false with the number left in the thread's
 * error number. Calls that make, rename or remove a name tell dir_index once the system call has
 * succeeded, so that later lookups see the new state. File wraps a stdio stream with its own
 * buffer; positioned writes, range reads and bulk copies work on the descriptor beneath it, hence
 * the flushes and explicit offsets.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dir_index.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/released_files.h"
#include "platform/text.h"

namespace host {

namespace {

// Reads errno, so nothing that may change errno can come between the failed call and this one.
bool fail() {
  set_error_from_errno();
  return false;
}

// The host path of a name that is about to be created: the directory resolved without regard to
// case, the last component exactly as given.
bool creation_path(std::string_view dos, std::string& out) {
  // Trailing separators go first, so "a\b\" makes b inside a and not an empty name inside b. A
  // lone separator stays, being the root.
  std::string_view s = dos;
  while (s.size() > 1 && (s.back() == '\\' || s.back() == '/')) s.remove_suffix(1);
  std::size_t cut = s.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    // "x:name" keeps its drive with the name
    if (s.size() >= 2 && s[1] == ':') {
      // Only the drive, such as "c:", is resolved; that result has no separator before the name,
      // so one is added.
      std::string dir;
      if (!resolve_path(s.substr(0, 2), dir)) return false;
      out = dir + "/" + std::string(s.substr(2));
      return true;
    }
    // A bare name has no directory part whose spelling would have to be looked up.
    return map_path(s, out);
  }
  // The separator stays with the directory, so none is added when joining: "a\b\New" splits into
  // "a\b\" and "New".
  std::string dir;
  if (!resolve_path(s.substr(0, cut + 1), dir)) return false;
  out = dir + std::string(s.substr(cut + 1));
  return true;
}

// Follows links. An empty host path stands for the current directory, which stat would reject as
// "".
bool stat_host(const std::string& p, struct stat& st) {
  if (::stat(p.empty() ? "." : p.c_str(), &st) != 0) return fail();
  return true;
}

// With a slash at the end, lstat would follow a link instead of describing it. The root "/" keeps
// its slash.
std::string strip_trailing(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

// Describes what the path leads to, links followed, so a link to a directory counts as a
// directory. On failure info is left untouched.
bool stat_path(std::string_view dos, FileInfo& info) {
  std::string p;
  bool absent = false;
  if (!resolve_path(dos, p, &absent)) return false;
  struct stat st;
  // The lookup already knows that the name is missing, which saves the system call.
  if (absent) {
    set_error_number(error_from_errno(ENOENT));
    return false;
  }
  if (!stat_host(p, st)) return false;
  info.is_directory = S_ISDIR(st.st_mode);
  info.regular = S_ISREG(st.st_mode);
  // This is the owner's write bit, not an answer to whether this process may write.
  info.writable = (st.st_mode & S_IWUSR) != 0;
  info.mtime = st.st_mtime;
  info.size = static_cast<uint64_t>(st.st_size);
  return true;
}

// Differs from stat_path in describing a link itself: for a link, is_directory and regular both
// come out false.
bool stat_entry(std::string_view dos, FileInfo& info) {
  std::string p;
  bool absent = false;
  if (!resolve_path(dos, p, &absent)) return false;
  struct stat st;
  if (absent) {
    set_error_number(error_from_errno(ENOENT));
    return false;
  }
  if (::lstat(p.empty() ? "." : strip_trailing(p).c_str(), &st) != 0) return fail();
  info.is_directory = S_ISDIR(st.st_mode);
  info.regular = S_ISREG(st.st_mode);
  info.writable = (st.st_mode & S_IWUSR) != 0;
  info.mtime = st.st_mtime;
  info.size = static_cast<uint64_t>(st.st_size);
  return true;
}

// A dead link counts as missing, and so does a path that cannot be examined; the error number
// tells the cases apart.
bool exists(std::string_view dos) {
  FileInfo info;
  return stat_path(dos, info);
}

// Device and inode together identify a file, so different spellings, links and hard links of one
// file all compare equal. False also when either path cannot be examined.
bool same_file(std::string_view a, std::string_view b) {
  std::string pa, pb;
  if (!resolve_path(a, pa) || !resolve_path(b, pb)) return false;
  struct stat sa, sb;
  if (!stat_host(pa, sa) || !stat_host(pb, sb)) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool is_directory(std::string_view dos) {
  FileInfo info;
  if (!stat_path(dos, info)) return false;
  if (!info.is_directory) {
    // 23 is the table's number for ENOTDIR; stat_path itself succeeded and set none.
    set_error_number(23);
    return false;
  }
  return true;
}

bool set_file_time(std::string_view dos, int64_t mtime) {
  std::string p;
  if (!resolve_path(dos, p)) return false;
  struct timespec times[2];
  // Access and modification time both get the same whole second.
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(mtime);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, p.c_str(), times, 0) != 0) return fail();
  return true;
}

bool free_space(std::string_view dos, uint64_t& bytes) {
  std::string p;
  if (!resolve_path(dos, p)) return false;
  if (p.empty()) p = ".";
  // The nearest existing directory at or above the path tells the file system.
  struct statvfs vfs;
  // For "/data/new/sub" with only "/data" present, this tries the full path, then "/data/new",
  // then "/data".
  while (::statvfs(p.c_str(), &vfs) != 0) {
    // Only a missing or non-directory component is a reason to climb; other errors end the search.
    if (errno != ENOENT && errno != ENOTDIR) return fail();
    p = strip_trailing(p);
    std::size_t cut = p.find_last_of('/');
    // A relative path that has run out of components ends at the current directory.
    if (cut == std::string::npos) {
      p = ".";
    } else {
      p = cut == 0 ? "/" : p.substr(0, cut);
    }
  }
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // bytes give 4096000.
  bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

// The directory part of a DOS-form path, up to its last separator (empty: none).
std::string_view dos_directory(std::string_view dos) {
  // "a\b\c" gives "a\b\"; "c:name" has no separator and gives an empty view.
  std::size_t cut = dos.find_last_of("\\/");
  return cut == std::string_view::npos ? std::string_view() : dos.substr(0, cut + 1);
}

bool rename_path(std::string_view from, std::string_view to) {
  std::string a, b;
  if (!resolve_path(from, a)) return false;
  std::string_view dir = dos_directory(from);
  std::size_t host_cut = a.rfind('/');
  // The directory parts are compared as text, so "Dir\a" to "dir\b" merely misses this shortcut.
  // Both sides must also have a last component. With "Dir\old" resolved to "dir/old", the target
  // "Dir\New" becomes "dir/New".
  if (!dir.empty() && dir == dos_directory(to) && host_cut != std::string::npos &&
      host_cut + 1 < a.size() && to.size() > dir.size()) {
    // Within one directory, which resolving `from` has found already.
    b = a.substr(0, host_cut + 1) + std::string(to.substr(dir.size()));
  } else if (!creation_path(to, b)) {
    return false;
  }
  a = strip_trailing(a);
  b = strip_trailing(b);
  // DOS semantics: never replace an existing target.
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) {
    dir_index::renamed(a, b);
    return true;
  }
  // EINVAL and ENOSYS mean that the kernel or file system does not know RENAME_NOREPLACE; only
  // then is the check made separately below. An existing target has already failed here with
  // EEXIST.
  if (errno != EINVAL && errno != ENOSYS) return fail();
  struct stat st;
  // lstat rather than stat, so that even a dead link counts as an existing target.
  if (::lstat(b.c_str(), &st) == 0) {
    set_error_number(7);
    return false;
  }
  if (::rename(a.c_str(), b.c_str()) != 0) return fail();
  dir_index::renamed(a, b);
  return true;
}

bool replace_path(std::string_view from, std::string_view to) {
  std::string a, b;
  // An existing target is replaced under its real spelling.
  if (!resolve_path(from, a) || !resolve_path(to, b)) return false;
  a = strip_trailing(a);
  b = strip_trailing(b);
  // Unlike rename_path this replaces the target, in one step: others find either the old file or
  // the new one under the name.
  if (::rename(a.c_str(), b.c_str()) != 0) return fail();
  dir_index::renamed(a, b);
  return true;
}

bool remove_file(std::string_view dos) {
  std::string p;
  bool absent = false;
  if (!resolve_path(dos, p, &absent)) return false;
  if (absent) {  // what unlink would say, without asking again
    set_error_number(error_from_errno(ENOENT));
    return false;
  }
  // hold needs the path, so it runs while the name still exists. A descriptor it returns is closed
  // here if unlink fails and handed to let_go if it succeeds.
  const int held = released::hold(p, nullptr);
  if (::unlink(p.c_str()) != 0) {
    // Saved first, because close may overwrite errno.
    const int e = errno;
    if (held >= 0) ::close(held);
    set_error_number(error_from_errno(e));
    return false;
  }
  released::let_go(held);
  dir_index::removed(p);
  return true;
}

bool make_directory(std::string_view dos) {
  std::string p;
  if (!creation_path(dos, p)) return false;
  // The parent must exist already. The umask takes its bits from 0777.
  if (::mkdir(p.c_str(), 0777) != 0) return fail();
  dir_index::added(p);
  return true;
}

bool remove_directory(std::string_view dos) {
  std::string p;
  if (!resolve_path(dos, p)) return false;
  // rmdir removes only an empty directory; one with entries fails with ENOTEMPTY, number 39.
  if (::rmdir(strip_trailing(p).c_str()) != 0) return fail();
  dir_index::removed(strip_trailing(p));
  return true;
}

bool make_writable(std::string_view dos) {
  std::string p;
  if (!resolve_path(dos, p)) return false;
  struct stat st;
  if (!stat_host(p, st)) return false;
  if (st.st_mode & S_IWUSR) return true;
  // Adds the owner's write bit and keeps the other permissions: 0444 becomes 0644.
  if (::chmod(p.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return fail();
  return true;
}

bool list_directory(std::string_view dos, std::vector<DirEntry>& entries, Listing detail) {
  std::string p;
  if (!resolve_path(dos, p)) return false;
  if (p.empty()) p = ".";
  int dfd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return fail();
  // On success the stream owns dfd and closedir closes it; until then dfd also serves the fstatat
  // calls below.
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return fail();
  }
  entries.clear();
  // readdir returns null both at the end and on an error, and only errno tells them apart. It must
  // therefore be 0 before each call, which is why the branches of the loop clear it.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // The directory itself often tells the kind, which saves a stat per entry. Such entries get no
    // time or size, and kAttrWritable stays unset even for writable files. Links and entries of
    // unknown kind take the longer way below.
    if (detail == Listing::kNamesAndKinds && (e->d_type == DT_REG || e->d_type == DT_DIR)) {
      DirEntry entry;
      entry.name = text::to_lower(e->d_name);
      entry.attributes = e->d_type == DT_DIR ? kAttrDirectory : 0;
      entry.regular = e->d_type == DT_REG;
      entries.push_back(std::move(entry));
      errno = 0;
      continue;
    }
    // The entry itself first; a link is then described by what it points to, but never counts
    // as a plain file.
    struct stat st;
    bool regular = false;
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      regular = S_ISREG(st.st_mode);
      if (S_ISLNK(st.st_mode) && ::fstatat(dfd, e->d_name, &st, 0) != 0) {  // a dead link
        errno = 0;
        continue;
      }
    } else {      // vanished meanwhile
      errno = 0;  // not an error of the listing
      continue;
    }
    DirEntry entry;
    // Names are lowered for the caller, so "Readme" and "README" in one directory give two entries
    // with equal names.
    entry.name = text::to_lower(e->d_name);
    // Taken before the link was followed: a link to a file carries the target's size and time, yet
    // regular is false.
    entry.regular = regular;
    entry.attributes = static_cast<uint16_t>((S_ISDIR(st.st_mode) ? kAttrDirectory : 0) |
                                             ((st.st_mode & S_IWUSR) ? kAttrWritable : 0));
    entry.mtime = st.st_mtime;
    entry.size = static_cast<uint64_t>(st.st_size);
    entries.push_back(std::move(entry));
    errno = 0;
  }
  // Kept before closedir can change it. After a read error, entries still holds what was listed so
  // far.
  int err = errno;
  ::closedir(d);
  if (err != 0) {
    set_error_number(error_from_errno(err));
    return false;
  }
  return true;
}

bool read_file(std::string_view dos, std::string& bytes) {
  File f;
  if (!f.open(dos, "rb")) return false;
  uint64_t size = 0;
  // For a stream opened "rb" this is the size noted at opening, which may be out of date by now.
  if (!f.size(size)) return false;
  bytes.resize(static_cast<std::size_t>(size));
  // A file that has shrunk since it was opened fails here with number 21.
  if (size > 0 && !f.read(bytes.data(), bytes.size())) return false;
  // A file that grew meanwhile is read to its present end.
  char tail[65536];
  std::size_t n;
  while ((n = f.read_some(tail, sizeof tail)) > 0) bytes.append(tail, n);
  return true;
}

// The text ends at the first 0x1A, and each "\r\n" becomes "\n": "a\r\nb\rc\x1Ad" gives "a\nb\rc".
std::string from_dos_text(std::string_view raw) {
  std::size_t end = raw.find('\x1A');
  if (end != std::string_view::npos) raw = raw.substr(0, end);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Only the '\r' directly before '\n' is dropped, so "\r\r\n" becomes "\r\n" and a lone '\r'
    // stays.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out += raw[i];
  }
  return out;
}

std::string to_dos_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Pairs that are already complete are not doubled: "a\nb\r\n" becomes "a\r\nb\r\n". No 0x1A is
    // added at the end.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

bool read_text_file(std::string_view dos, std::string& text) {
  std::string raw;
  if (!read_file(dos, raw)) return false;
  text = from_dos_text(raw);
  return true;
}

namespace {

// Writes all bytes at the end of an open file. On failure the file goes back to old_size (never a
// half entry), the descriptor is closed and the error number set.
bool append_whole(int fd, std::string_view bytes, off_t old_size) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing is treated as a full disk; otherwise the loop could go on
    // forever.
    if (n <= 0) {
      int e = n < 0 ? errno : ENOSPC;
      const bool restored = ::ftruncate(fd, old_size) == 0;
      (void)restored;
      ::close(fd);
      set_error_number(error_from_errno(e));
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // On success the descriptor stays open, and closing it is the caller's part.
  return true;
}

}  // namespace

AppendResult append_to_file(std::string_view dos, std::string_view bytes, uint64_t expected_size) {
  std::string p;
  if (!resolve_path(dos, p)) return kAppendFailed;
  int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    fail();
    return kAppendFailed;
  }
  struct stat st;
  // expected_size is the length the caller believes the file has. Any difference means that
  // someone else wrote to it, and nothing is appended.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) != expected_size) {
    ::close(fd);
    // No error number is set here, so the caller must go by the result alone.
    return kChanged;
  }
  if (!append_whole(fd, bytes, static_cast<off_t>(expected_size))) return kAppendFailed;
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) {
    fail();
    return kAppendFailed;
  }
  return kAppended;
}

bool append_or_create(std::string_view dos, std::string_view bytes) {
  std::string p;
  if (!creation_path(dos, p)) return false;
  // O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK keeps the open from waiting
  // for a reader when the name is a FIFO.
  int fd =
      ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return fail();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    set_error_number(27);
    return false;
  }
  // Size 0 may mean that the open has just made the file. An existing empty file is reported as
  // well. It happens before the append, since the name remains even if that fails.
  if (st.st_size == 0) dir_index::added(p);
  if (!append_whole(fd, bytes, st.st_size)) return false;
  if (::close(fd) != 0) return fail();
  return true;
}

bool write_file_atomic(std::string_view dos, std::string_view bytes, bool durable) {
  std::string target;
  bool absent = false;
  if (!resolve_path(dos, target, &absent)) return false;
  struct stat old;
  const bool had_old = !absent && ::stat(target.c_str(), &old) == 0;
  std::size_t cut = target.find_last_of('/');
  std::string dir = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
  std::string name = cut == std::string::npos ? target : target.substr(cut + 1);
  // The temporary file lies beside the target because rename cannot cross file systems:
  // "dir/users.dat" is written as "dir/.users.dat.XXXXXX", with the X's filled in by mkstemp.
  std::string tmp = dir + "." + name + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return fail();
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      set_error_number(error_from_errno(e));
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The new file gets the permissions of the one it replaces (mkstemp made it 0600).
  mode_t mode = had_old ? (old.st_mode & 07777) : 0666 & ~[] {
    // The umask can only be read by setting it, so it is put back at once. With umask 022 a new
    // file gets 0644.
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  ::fchmod(fd, mode);
  // The data must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file. Callers choose this with durable.
  if ((durable && ::fsync(fd) != 0) || ::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    set_error_number(error_from_errno(e));
    return false;
  }
  // Must precede the rename, after which the name leads to the new file.
  const int held = had_old ? released::hold(target, &old) : -1;
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    if (held >= 0) ::close(held);
    ::unlink(tmp.c_str());
    set_error_number(error_from_errno(e));
    return false;
  }
  released::let_go(held);
  dir_index::added(target);
  return true;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The stream held so far is closed first; the result of that close is not passed on.
    close();
    fp_ = other.fp_;
    other.fp_ = nullptr;
    unnamed_ = other.unnamed_;
    other.unnamed_ = false;
    unnamed_dir_ = std::move(other.unnamed_dir_);
    // The buffer has to move with the stream, since stdio goes on using its memory.
    buffer_ = std::move(other.buffer_);
    opened_size_ = other.opened_size_;
    other.opened_size_ = -1;
  }
  return *this;
}

// Call it right after opening, because setvbuf must come before the first read or write. The
// buffer must outlive the stream. If the allocation fails, stdio keeps its own buffering.
void File::own_buffer() {
  constexpr std::size_t kBufferSize = 16384;
  buffer_.reset(new (std::nothrow) char[kBufferSize]);
  if (buffer_) std::setvbuf(fp_, buffer_.get(), _IOFBF, kBufferSize);
}

bool File::open(std::string_view dos, const char* mode) {
  close();
  std::string p;
  bool creating = mode[0] == 'w' || mode[0] == 'a';
  if (creating) {
    // An existing file keeps its real spelling; a new one is made with the name as given.
    // (A name missing from a directory that exists resolves to that directory and the name as
    // given, which is where it is made.)
    std::string existing;
    bool absent = false;
    if (!resolve_path(dos, existing, &absent)) return false;
    struct stat st;
    // When neither test holds, for instance because the directory is missing too, creation_path
    // decides and fopen reports the error.
    if (absent || ::stat(existing.c_str(), &st) == 0) {
      p = existing;
    } else if (!creation_path(dos, p)) {
      return false;
    }
  } else if (!resolve_path(dos, p)) {
    return false;
  }
  std::string m = mode;
  m += 'e';  // close on exec: children must not inherit our files
  fp_ = std::fopen(p.c_str(), m.c_str());
  if (!fp_) return fail();
  own_buffer();
  // Linux opens a directory for reading only; to the system a directory is never a file.
  struct stat st;
  // Only a stream that cannot write keeps its size for size(); on others it would change with each
  // write.
  const bool read_only = mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
  if (read_only && ::fstat(::fileno(fp_), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      std::fclose(fp_);
      fp_ = nullptr;
      // Only after fclose, as the stream uses this memory until then.
      buffer_.reset();
      set_error_number(22);
      return false;
    }
    opened_size_ = static_cast<int64_t>(st.st_size);
  }
  // Reported even when the file existed already.
  if (creating) dir_index::added(p);
  return true;
}

bool File::open_regular(std::string_view dos) {
  close();
  std::string p;
  if (!resolve_path(dos, p)) return false;
  // Without following a link, and without waiting for a writer when the name is a FIFO.
  int fd = ::open(p.empty() ? "." : p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail();
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    set_error_number(error_from_errno(e));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // 22 is EISDIR; 27, the number for ENXIO, stands for FIFOs, devices and the like.
    set_error_number(S_ISDIR(st.st_mode) ? 22 : 27);
    return false;
  }
  // Non-blocking mode was wanted only for the open and is taken off before reading starts.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int e = errno;
    ::close(fd);
    set_error_number(error_from_errno(e));
    return false;
  }
  // From here on the stream owns fd; each failure before this point closes it by hand.
  fp_ = ::fdopen(fd, "rb");
  if (!fp_) {
    const int e = errno;
    ::close(fd);
    set_error_number(error_from_errno(e));
    return false;
  }
  own_buffer();
  opened_size_ = static_cast<int64_t>(st.st_size);
  return true;
}

bool File::create_exclusive(std::string_view dos) {
  close();
  std::string p;
  if (!creation_path(dos, p)) return false;
  // "x": O_EXCL; "e": close on exec. The C library opens the file itself, so it need not ask
  // for the flags of a descriptor as fdopen would.
  fp_ = std::fopen(p.c_str(), "w+xe");
  if (!fp_) return fail();
  dir_index::added(p);
  own_buffer();
  return true;
}

namespace {

bool g_unnamed_files = true;  // see allow_unnamed_files

// The directory of a host path ("." for a bare name).
std::string directory_of(const std::string& p) {
  // "a/b" gives "a", "/b" gives "/", and "b" gives ".".
  const std::size_t cut = p.rfind('/');
  return cut == std::string::npos ? "." : (cut == 0 ? "/" : p.substr(0, cut));
}

// Gives the unnamed file open as fd the host path p, never replacing a file. Naming a
// descriptor directly needs a privilege most users lack; the link in /proc does not.
bool link_descriptor(int fd, const std::string& p) {
  // Kept across calls: once the direct way has been refused, later calls go straight to /proc.
  static bool by_descriptor = true;
  int rc = -1;
  if (by_descriptor) {
    rc = ::linkat(fd, "", AT_FDCWD, p.c_str(), AT_EMPTY_PATH);
    // The kernel answers ENOENT when the privilege is lacking. Other errors, such as EEXIST for a
    // taken name, are final and do not lead to the second try.
    if (rc != 0 && (errno == ENOENT || errno == EPERM)) by_descriptor = false;
  }
  if (rc != 0 && !by_descriptor) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // AT_SYMLINK_FOLLOW makes linkat name the open file behind the /proc entry and not the entry
    // itself.
    rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, p.c_str(), AT_SYMLINK_FOLLOW);
  }
  return rc == 0;
}

}  // namespace

bool File::create_exclusive_locked(std::string_view dos) {
  close();
  std::string p;
  if (!creation_path(dos, p)) return false;
  // An unnamed file, locked, then given its name: nobody ever sees it unlocked.
  int fd = ::open(directory_of(p).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) {
    // The lock belongs to the open file, so it stays through fdopen and ends when the stream is
    // closed.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !link_descriptor(fd, p)) {
      const int e = errno;
      ::close(fd);
      set_error_number(error_from_errno(e));
      return false;
    }
  } else {
    // A file system without unnamed files: created, then locked at once.
    fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) return fail();
    ::flock(fd, LOCK_EX | LOCK_NB);
  }
  // fdopen with "w+" does not truncate; it only sets the stream's mode.
  fp_ = ::fdopen(fd, "w+");
  if (!fp_) {
    const int e = errno;
    ::close(fd);
    ::unlink(p.c_str());
    set_error_number(error_from_errno(e));
    return false;
  }
  dir_index::added(p);
  own_buffer();
  return true;
}

void allow_unnamed_files(bool allowed) { g_unnamed_files = allowed; }

bool File::create_unnamed(std::string_view dos) {
  close();
  if (!g_unnamed_files) {
    // EOPNOTSUPP has no entry in the table, so the number becomes 0.
    set_error_number(error_from_errno(EOPNOTSUPP));
    return false;
  }
  std::string p;
  if (!creation_path(dos, p)) return false;
  const std::string dir = directory_of(p);
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return fail();
  fp_ = ::fdopen(fd, "w+");
  if (!fp_) {
    const int e = errno;
    ::close(fd);
    set_error_number(error_from_errno(e));
    return false;
  }
  // Until publish_unnamed gives it a name, the file disappears when it is closed.
  unnamed_ = true;
  unnamed_dir_ = dir;
  own_buffer();
  return true;
}

bool File::publish_unnamed(std::string_view dos) {
  if (!fp_ || !unnamed_) {
    // 4 is the table's number for EBADF: nothing is open, or the file already has its name.
    set_error_number(4);
    return false;
  }
  // The buffered bytes go out before the name appears, so whoever opens it finds the whole content
  // written so far.
  if (std::fflush(fp_) != 0) return fail();
  // The name goes into the directory the file was made in.
  const std::size_t cut = dos.find_last_of("\\/");
  // Only the last component of dos counts; a different directory in it is ignored.
  const std::string p = unnamed_dir_ + "/" + std::string(cut == std::string_view::npos ? dos : dos.substr(cut + 1));
  if (!link_descriptor(::fileno(fp_), p)) return fail();
  unnamed_ = false;
  dir_index::added(p);
  return true;
}

bool File::close() {
  opened_size_ = -1;
  unnamed_ = false;
  // Closing twice is harmless and succeeds.
  if (!fp_) return true;
  // fclose writes out what is still buffered, so a full disk may show only here. The buffer is
  // freed after it, not before.
  int rc = std::fclose(fp_);
  fp_ = nullptr;
  buffer_.reset();
  if (rc != 0) return fail();
  return true;
}

bool File::read(void* buffer, std::size_t size) {
  if (size == 0) return true;
  if (std::fread(buffer, 1, size, fp_) != size) {
    if (std::ferror(fp_)) return fail();
    set_error_number(21);  // the file ended early
    return false;
  }
  return true;
}

// A short count means the end or an error alike, and no error number is set.
std::size_t File::read_some(void* buffer, std::size_t size) {
  return std::fread(buffer, 1, size, fp_);
}

bool File::write(const void* data, std::size_t size) {
  if (size == 0) return true;
  // Success may mean only that the bytes are in the buffer; flush or close reports whether they
  // could be written.
  if (std::fwrite(data, 1, size, fp_) != size) return fail();
  return true;
}

bool File::write_at(int64_t offset, const void* data, std::size_t size) {
  // Earlier buffered writes go out first, or a later flush could lay them over the bytes written
  // here. pwrite itself does not move the stream's position.
  if (std::fflush(fp_) != 0) return fail();
  const int fd = ::fileno(fp_);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      set_error_number(error_from_errno(n < 0 ? errno : ENOSPC));
      return false;
    }
    p += n;
    offset += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool File::seek(int64_t offset, int whence) {
  if (::fseeko(fp_, static_cast<off_t>(offset), whence) != 0) return fail();
  return true;
}

// Gives -1 on failure without setting the error number.
int64_t File::tell() { return ::ftello(fp_); }

bool File::size(uint64_t& bytes) {
  // The size as it was at opening, even if the file has grown or shrunk since.
  if (opened_size_ >= 0) {
    bytes = static_cast<uint64_t>(opened_size_);
    return true;
  }
  struct stat st;
  // Bytes still in the stream's buffer are not counted; flush first if they matter.
  if (::fstat(::fileno(fp_), &st) != 0) return fail();
  bytes = static_cast<uint64_t>(st.st_size);
  return true;
}

bool File::flush() {
  if (std::fflush(fp_) != 0) return fail();
  return true;
}

}  // namespace host

namespace host {

bool read_through(File& from, uint64_t size,
                  const std::function<void(const unsigned char*, std::size_t)>& take) {
  // Pieces small enough to stay in the processor's cache between the copy and their use.
  constexpr std::size_t kPiece = 256u << 10;
  // A small file gets a buffer of its own size; with size 0 the buffer is empty and take is never
  // called.
  std::vector<unsigned char> buffer(static_cast<std::size_t>(size < kPiece ? size : kPiece));
  uint64_t left = size;
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(left < buffer.size() ? left : buffer.size());
    if (!from.read(buffer.data(), want)) return false;
    take(buffer.data(), want);
    left -= want;
  }
  return true;
}

bool read_range(File& from, uint64_t offset, uint64_t size,
                const std::function<void(const unsigned char*, std::size_t)>& take) {
  constexpr std::size_t kPiece = 256u << 10;  // stays in the processor's cache until it is used
  // One buffer per thread, kept for later calls. take must therefore not call read_range itself,
  // which would overwrite the bytes it is looking at.
  thread_local std::unique_ptr<unsigned char[]> buffer;
  if (!buffer) buffer.reset(new (std::nothrow) unsigned char[kPiece]);
  if (!buffer) {
    set_error_number(5);
    return false;
  }
  const int fd = ::fileno(from.get());
  while (size > 0) {
    const std::size_t want = static_cast<std::size_t>(size < kPiece ? size : kPiece);
    // pread leaves the file's position alone and bypasses the stream's buffer. It may return less
    // than want, so take gets pieces of varying length.
    const ssize_t n = ::pread(fd, buffer.get(), want, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Reaching the end before size bytes is reported as EIO, number 21.
      set_error_number(error_from_errno(n < 0 ? errno : EIO));
      return false;
    }
    take(buffer.get(), static_cast<std::size_t>(n));
    offset += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

bool copy_contents(File& from, File& to, uint64_t size,
                   const std::function<void(uint64_t done)>& progress) {
  // The copy starts at the current positions and works on the descriptors, so both streams must
  // first bring theirs into step.
  if (!from.flush() || !to.flush()) return false;
  int in = ::fileno(from.get());
  int out = ::fileno(to.get());
  // The largest step between two progress calls, 16 MiB: a 40 MiB copy that gets full blocks
  // reports at 16, 32 and 40.
  constexpr uint64_t kBlock = 16u << 20;
  uint64_t done = 0;
  bool kernel_copy = true;
  std::string buffer;
  while (done < size) {
    std::size_t want = static_cast<std::size_t>(size - done < kBlock ? size - done : kBlock);
    ssize_t n = -1;
    if (kernel_copy) {
      n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
      // These errors mean that the kernel cannot copy between these two files. Nothing has moved
      // in the failed call, so the same piece is tried again through read and write.
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        kernel_copy = false;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(1 << 20);
      std::size_t chunk = want < buffer.size() ? want : buffer.size();
      n = ::read(in, buffer.data(), chunk);
      if (n > 0) {
        const char* p = buffer.data();
        std::size_t left = static_cast<std::size_t>(n);
        // write may take only part of the chunk. The rest must follow before the next read, as the
        // source's position is already past it.
        while (left > 0) {
          ssize_t w = ::write(out, p, left);
          if (w < 0) {
            if (errno == EINTR) continue;
            return fail();
          }
          p += w;
          left -= static_cast<std::size_t>(w);
        }
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (n == 0) {  // the source ended before its size: it shrank meanwhile
      set_error_number(21);
      return false;
    }
    done += static_cast<uint64_t>(n);
    if (progress) progress(done);
  }
  return true;
}

}  // namespace host
