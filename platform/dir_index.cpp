#include "platform/dir_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/text.h"

namespace host::dir_index {

namespace {

// An index is kept up to date in one of two ways. A watched index gets every change of the
// directory's names from the kernel, which queues it in the very call that makes the change, so
// a lookup that has read the queue answers from memory. What watching the directory cannot tell
// is that its path now leads to another directory (a directory above it renamed, a symbolic link
// pointed elsewhere): the path is looked at again when that was last done some time ago, and at
// every lookup for a relative path, which a change of the current directory moves. An index
// that is not watched compares the directory's time stamp at every lookup and lists it again
// when it has changed.
struct Index {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};         // unwatched: the time stamp the listing belongs to
  int wd = -1;              // the watch keeping the index up to date, -1 for none
  int64_t checked_ms = 0;   // watched: when the path was last seen to lead to the directory
  uint64_t last_use = 0;    // for dropping the index used longest ago when there are too many
  // Folded name -> the directory's names with it, in listing order.
  std::unordered_map<std::string, std::vector<std::string>> names;
};

constexpr std::size_t kMaxIndexes = 1024;
constexpr int64_t kIdentityCheckMs = 50;
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct State {
  // By key (the directory as spelled); ordered, so the indexes below a path lie together.
  std::map<std::string, Index> indexes;
  // Watch -> the keys of the indexes it keeps up to date: one directory reached by two spellings
  // has one watch.
  std::unordered_map<int, std::vector<std::string>> watchers;
  int fd = -1;               // the inotify descriptor, made when the first watch is wanted
  bool unavailable = false;  // it could not be made: time stamps only
  bool switched_off = false;
};

State& state() {
  static State s;
  return s;
}

// A child made by fork shares the descriptor: what it read the parent would miss, and a watch it
// removed would be the parent's.
volatile bool g_forked = false;
void after_fork_in_child() { g_forked = true; }

uint64_t next_use() {
  static uint64_t clock = 0;
  return ++clock;
}

int64_t now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string key_of(const std::string& dir) {
  std::string k = dir;
  if (k.empty()) k.push_back('.');
  while (k.size() > 1 && k.back() == '/') k.pop_back();
  return k;
}

// Stops watching `wd` for the index `key`, and removes the watch when no index is left on it.
void release(int wd, const std::string& key) {
  State& s = state();
  auto w = s.watchers.find(wd);
  if (w == s.watchers.end()) return;
  auto& keys = w->second;
  for (auto k = keys.begin(); k != keys.end(); ++k) {
    if (*k == key) {
      keys.erase(k);
      break;
    }
  }
  if (!keys.empty()) return;
  s.watchers.erase(w);
  if (s.fd >= 0) ::inotify_rm_watch(s.fd, wd);
}

std::map<std::string, Index>::iterator drop(std::map<std::string, Index>::iterator it) {
  if (it->second.wd >= 0) release(it->second.wd, it->first);
  return state().indexes.erase(it);
}

// Forgets every index and watch; the indexes are made again as they are needed.
void forget_all() {
  State& s = state();
  s.indexes.clear();
  s.watchers.clear();
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
}

// Forgets the indexes of `key` and of every directory below it: the path no longer leads to the
// directory they were made from.
void drop_below(const std::string& key) {
  auto& all = state().indexes;
  for (auto it = all.lower_bound(key); it != all.end() && it->first.compare(0, key.size(), key) == 0;) {
    const std::string& k = it->first;
    if (k.size() == key.size() || k[key.size()] == '/') {
      it = drop(it);
    } else {
      ++it;
    }
  }
}

// The key of entry `name` of the directory with key `dir`.
std::string child_key(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

void drop_entry(const std::string& dir, const std::string& name) {
  drop_below(child_key(dir, name));
  if (dir == ".") drop_below("./" + name);
}

void add_name(Index& idx, const std::string& name) {
  auto& list = idx.names[text::to_lower(name)];
  for (const std::string& n : list) {
    if (n == name) return;
  }
  list.push_back(name);
}

void remove_name(Index& idx, const std::string& name) {
  auto hit = idx.names.find(text::to_lower(name));
  if (hit == idx.names.end()) return;
  auto& list = hit->second;
  for (auto n = list.begin(); n != list.end(); ++n) {
    if (*n == name) {
      list.erase(n);
      break;
    }
  }
  if (list.empty()) idx.names.erase(hit);
}

// Called first by every entry point. In a child made by fork the watches are the parent's (one
// inotify instance behind both descriptors): the child lets go of the descriptor without
// touching them and starts afresh.
void settle() {
  if (!g_forked) return;
  g_forked = false;
  State& s = state();
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.indexes.clear();
  s.watchers.clear();
}

// Applies one reported change; false when the queue overflowed and everything was forgotten.
bool apply(const inotify_event& ev, const char* name_field) {
  State& s = state();
  if (ev.mask & IN_Q_OVERFLOW) {
    forget_all();
    return false;
  }
  auto w = s.watchers.find(ev.wd);
  if (w == s.watchers.end()) return true;  // a watch given up already
  const std::vector<std::string> keys = w->second;
  if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
    // The directory is gone from its place: list again whatever its path, and the paths below
    // it, now lead to.
    s.watchers.erase(w);
    if (!(ev.mask & IN_IGNORED)) ::inotify_rm_watch(s.fd, ev.wd);
    for (const std::string& k : keys) drop_below(k);
    return true;
  }
  if (ev.len == 0) return true;
  const std::string name(name_field, ::strnlen(name_field, ev.len));
  const bool gone = ev.mask & (IN_DELETE | IN_MOVED_FROM);
  const bool come = ev.mask & (IN_CREATE | IN_MOVED_TO);
  if (!gone && !come) return true;
  for (const std::string& k : keys) {
    auto it = s.indexes.find(k);
    if (it == s.indexes.end()) continue;
    if (come) {
      add_name(it->second, name);
    } else {
      remove_name(it->second, name);
    }
    // Whatever was indexed below this name belonged to what it named before.
    drop_entry(k, name);
  }
  return true;
}

// Takes in every change the kernel has queued. One read usually does it: a read that comes back
// short found the queue empty at that moment.
void drain() {
  State& s = state();
  if (s.fd < 0 || s.watchers.empty()) return;
  alignas(inotify_event) static char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(s.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    const std::size_t got = static_cast<std::size_t>(n);
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= got) {
      inotify_event ev;
      std::memcpy(&ev, buf + at, sizeof ev);
      const char* name_field = buf + at + sizeof ev;
      at += sizeof ev + ev.len;
      if (at > got) return;
      if (!apply(ev, name_field)) return;
    }
    if (got < sizeof buf - (sizeof(inotify_event) + NAME_MAX + 1)) return;
  }
}

// File systems whose changes all pass through this kernel, so that a watch sees every one of
// them. Network and user-space file systems are not among them: a change made on the server or
// by another client is never reported here.
bool reports_every_change(const struct statfs& fs) {
  static const uint32_t kLocal[] = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // xfs
      0x9123683E,  // btrfs
      0x01021994,  // tmpfs
      0x858458F6,  // ramfs
      0xF2F52010,  // f2fs
      0x794C7630,  // overlayfs
      0x2FC12FC1,  // zfs
      0x52654973,  // reiserfs
      0x3153464A,  // jfs
      0xCA451A4E,  // bcachefs
      0x3434,      // nilfs2
      0x4D44,      // vfat, msdos
      0x2011BAB0,  // exfat
  };
  const uint32_t type = static_cast<uint32_t>(fs.f_type);
  for (uint32_t t : kLocal) {
    if (t == type) return true;
  }
  return false;
}

// Watches the directory open as `dir_fd`; -1 when it cannot be watched.
int watch(int dir_fd) {
  State& s = state();
  if (s.switched_off || s.unavailable) return -1;
  struct statfs fs;
  if (::fstatfs(dir_fd, &fs) != 0 || !reports_every_change(fs)) return -1;
  if (s.fd < 0) {
    s.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s.fd < 0) {
      s.unavailable = true;
      return -1;
    }
    static bool registered = false;
    if (!registered) registered = ::pthread_atfork(nullptr, nullptr, after_fork_in_child) == 0;
  }
  // Through the open descriptor, so that the watch is on the very directory that is listed.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", dir_fd);
  const int wd = ::inotify_add_watch(s.fd, path, kWatchMask);
  return wd < 0 ? -1 : wd;
}

// Lists directory `dir` into `idx`. The watch is set before the listing, so no change can fall
// between the two: a change reported that the listing already holds is applied again harmlessly.
bool build(const std::string& dir, Index& idx) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  idx.dev = st.st_dev;
  idx.ino = st.st_ino;
  idx.mtime = st.st_mtim;
  idx.wd = watch(fd);
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  idx.names.clear();
  while (dirent* e = ::readdir(d)) idx.names[text::to_lower(e->d_name)].emplace_back(e->d_name);
  ::closedir(d);
  return true;
}

// Makes room for one more index by dropping the one used longest ago: a run that visits many
// small directories in turn must not throw away the index of a large one it keeps using (the
// netmail directory), whose listing is costly.
void make_room() {
  auto& all = state().indexes;
  if (all.size() < kMaxIndexes) return;
  auto oldest = all.begin();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->second.last_use < oldest->second.last_use) oldest = it;
  }
  drop(oldest);
}

// Splits a host path into its directory key and its last component.
void split(const std::string& path, std::string& dir, std::string& name) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::size_t cut = p.rfind('/');
  if (cut == std::string::npos) {
    dir.assign(1, '.');
    name = p;
  } else {
    dir = key_of(p.substr(0, cut + 1));
    name = p.substr(cut + 1);
  }
}

// After a change of our own an unwatched index follows it and takes the directory's new stamp.
// A change by somebody else since the last lookup hides behind that stamp until the directory
// changes again: time stamps cannot tell the two apart. A watched index hears of our change from
// the kernel at the next lookup, like of any other.
template <typename Change>
void follow(const std::string& path, Change change) {
  std::string dir, name;
  split(path, dir, name);
  auto& all = state().indexes;
  auto it = all.find(dir);
  if (it == all.end() || it->second.wd >= 0) return;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    all.erase(it);
    return;
  }
  change(it->second, name);
  it->second.dev = st.st_dev;
  it->second.ino = st.st_ino;
  it->second.mtime = st.st_mtim;
}

bool same_stamp(const Index& idx, const struct stat& st) {
  return idx.dev == st.st_dev && idx.ino == st.st_ino && idx.mtime.tv_sec == st.st_mtim.tv_sec &&
         idx.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

}  // namespace

namespace {

// The index of directory `dir`, up to date (made or made again when needed); null with `failure`
// set when the directory cannot be read.
Index* current(const std::string& dir, Lookup& failure, bool drained = false) {
  State& s = state();
  settle();
  if (!drained) drain();
  auto& all = s.indexes;
  auto it = all.find(dir);
  if (it != all.end()) {
    Index& idx = it->second;
    struct stat st;
    if (idx.wd >= 0) {
      const int64_t now = now_ms();
      if (dir[0] != '/' || now - idx.checked_ms >= kIdentityCheckMs) {
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
          drop(it);
          failure = Lookup::kNoDirectory;
          return nullptr;
        }
        if (st.st_dev == idx.dev && st.st_ino == idx.ino) {
          idx.checked_ms = now;
        } else {
          drop(it);
          it = all.end();
        }
      }
    } else {
      if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        failure = Lookup::kNoDirectory;
        return nullptr;
      }
      if (!same_stamp(idx, st)) {
        drop(it);
        it = all.end();
      }
    }
  }
  if (it == all.end()) {
    make_room();
    Index fresh;
    if (!build(dir, fresh)) {
      if (fresh.wd >= 0 && !s.watchers.count(fresh.wd)) ::inotify_rm_watch(s.fd, fresh.wd);
      failure = Lookup::kNoDirectory;
      return nullptr;
    }
    fresh.checked_ms = now_ms();
    if (fresh.wd >= 0) s.watchers[fresh.wd].push_back(dir);
    it = all.emplace(dir, std::move(fresh)).first;
  }
  it->second.last_use = next_use();
  return &it->second;
}

}  // namespace

Lookup lookup(const std::string& dir_path, const std::string& name, std::string& found) {
  Lookup failure = Lookup::kNoDirectory;
  Index* idx = current(key_of(dir_path), failure);
  if (!idx) return failure;
  auto hit = idx->names.find(text::to_lower(name));
  if (hit == idx->names.end() || hit->second.empty()) return Lookup::kAbsent;
  found = hit->second.front();
  return Lookup::kFound;
}

void take_changes() {
  settle();
  drain();
}

namespace {

// The watched index of absolute directory `key` when there is one and its path still leads to
// its directory (looked at again when that was last seen some time ago); else null.
Index* watched_index(const std::string& key) {
  settle();
  if (key.empty() || key[0] != '/') return nullptr;
  auto& all = state().indexes;
  auto it = all.find(key);
  if (it == all.end() || it->second.wd < 0) return nullptr;
  Index& idx = it->second;
  const int64_t now = now_ms();
  if (now - idx.checked_ms >= kIdentityCheckMs) {
    struct stat st;
    if (::stat(key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != idx.dev ||
        st.st_ino != idx.ino) {
      drop(it);
      return nullptr;
    }
    idx.checked_ms = now;
  }
  idx.last_use = next_use();
  return &idx;
}

// The index's name for `name`: its own spelling when the directory has it, else the first
// match without regard to case.
Lookup pick(const Index& idx, const std::string& name, std::string& found) {
  auto hit = idx.names.find(text::to_lower(name));
  if (hit == idx.names.end() || hit->second.empty()) return Lookup::kAbsent;
  found = hit->second.front();
  for (const std::string& n : hit->second) {
    if (n == name) found = n;
  }
  return Lookup::kFound;
}

}  // namespace

bool is_known_directory(const std::string& path) { return watched_index(key_of(path)) != nullptr; }

Lookup quick_lookup(const std::string& dir_path, const std::string& name, std::string& found) {
  const std::string key = key_of(dir_path);
  Index* idx = watched_index(key);
  if (!idx) return Lookup::kNotWatched;
  const std::string folded = text::to_lower(name);
  auto hit = idx->names.find(folded);
  if (hit != idx->names.end()) {
    for (const std::string& n : hit->second) {
      if (n == name) {  // as spelled: whatever happened since shows when it is used
        found = n;
        return Lookup::kFound;
      }
    }
  }
  // Not under its own spelling: only the changes not yet taken in can tell.
  drain();
  auto it = state().indexes.find(key);
  if (it == state().indexes.end() || it->second.wd < 0) return Lookup::kNotWatched;
  return pick(it->second, name, found);
}

bool has_index(const std::string& dir) {
  settle();
  return state().indexes.count(key_of(dir)) != 0;
}

Lookup walk_lookup(const std::string& dir_path, const std::string& name, std::string& found) {
  const std::string key = key_of(dir_path);
  settle();
  auto known = state().indexes.find(key);
  // An index kept by time stamps would look at the directory first: no cheaper than the name.
  if (known != state().indexes.end() && known->second.wd < 0) return Lookup::kNotWatched;
  Lookup failure = Lookup::kNoDirectory;
  Index* idx = current(key, failure, true);
  if (!idx) return failure;
  if (idx->wd < 0) return Lookup::kNotWatched;
  return pick(*idx, name, found);
}

void added(const std::string& path) {
  settle();
  drop_below(key_of(path));
  follow(path, add_name);
}

void removed(const std::string& path) {
  settle();
  drop_below(key_of(path));
  follow(path, remove_name);
}

void renamed(const std::string& from, const std::string& to) {
  settle();
  std::string from_dir, from_name, to_dir, to_name;
  split(from, from_dir, from_name);
  split(to, to_dir, to_name);
  if (from_dir != to_dir) {
    removed(from);
    added(to);
    return;
  }
  drop_below(key_of(from));
  drop_below(key_of(to));
  // Within one directory: one look at its new time stamp for both changes.
  follow(to, [&](Index& idx, const std::string& name) {
    remove_name(idx, from_name);
    add_name(idx, name);
  });
}

bool watched_for_testing(const std::string& dir) {
  settle();
  drain();
  auto& all = state().indexes;
  auto it = all.find(key_of(dir));
  return it != all.end() && it->second.wd >= 0;
}

void set_watching_for_testing(bool on) {
  settle();
  forget_all();
  state().switched_off = !on;
}

}  // namespace host::dir_index
