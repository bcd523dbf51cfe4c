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
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text.h"

namespace host::dir_index {

namespace {

// The indexes form a tree like the directories: a directory's index holds the indexes of the
// subdirectories a path was resolved through. A directory whose parent has no index (it cannot
// be read, or the path went up with "..") has a root of its own, by its path.
//
// A watched index gets every change of the directory's names from the kernel, which queues it in
// the very call that makes the change; resolving reads the queue once, then answers from memory.
// A rename of the directory or of one above it is reported to the parent's index, which forgets
// what was below that name. What no watch tells is that a path through a symbolic link or a mount
// now leads elsewhere: the path of a watched index is looked at again when that was last done some
// time ago, and the path of a relative root (the current directory moves) at every use. An index
// that is not watched looks at the directory's time stamp at every use and lists it again when the
// stamp has changed.
struct Dir {
  Dir* parent = nullptr;  // null for a root
  std::string key;        // its name in the parent's index, or a root's path
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};        // the time stamp the listing belongs to
  int wd = -1;             // the watch keeping the index up to date, -1 for none
  int64_t checked_ms = 0;  // when the path was last seen to lead to the directory
  uint64_t last_use = 0;   // for dropping the index used longest ago when there are too many
  bool dead = false;       // dropped; freed at the next entry
  // Folded name -> the directory's names with it, in listing order.
  std::unordered_map<std::string, std::vector<std::string>> names;
  std::unordered_map<std::string, std::unique_ptr<Dir>> children;  // by the directory's spelling
};

using Holder = std::unordered_map<std::string, std::unique_ptr<Dir>>;

constexpr std::size_t kMaxIndexes = 1024;
constexpr int64_t kIdentityCheckMs = 50;
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct State {
  Holder roots;
  // Watch -> the indexes it keeps up to date: one directory reached by two paths has one watch.
  std::unordered_map<int, std::vector<Dir*>> watchers;
  std::vector<std::unique_ptr<Dir>> dropped;  // kept until the next entry: pointers may be held
  std::size_t count = 0;                      // indexes alive
  uint64_t walk_start = 0;                    // indexes used since are on the path being resolved
  int fd = -1;                                // the inotify descriptor, made with the first watch
  bool unavailable = false;                   // it could not be made: time stamps only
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

// Forgets every index and watch; the indexes are made again as they are needed.
void forget_all() {
  State& s = state();
  s.roots.clear();
  s.watchers.clear();
  s.dropped.clear();
  s.count = 0;
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
}

// Called first by every entry point. In a child made by fork the watches are the parent's (one
// inotify instance behind both descriptors): the child lets go of the descriptor without
// touching them and starts afresh.
void settle() {
  state().dropped.clear();
  if (!g_forked) return;
  g_forked = false;
  forget_all();
}

// Stops watching for index `d`, and removes the watch when no index is left on it.
void release(Dir& d) {
  State& s = state();
  auto w = s.watchers.find(d.wd);
  d.wd = -1;
  if (w == s.watchers.end()) return;
  auto& list = w->second;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == &d) {
      list.erase(it);
      break;
    }
  }
  if (!list.empty()) return;
  if (s.fd >= 0) ::inotify_rm_watch(s.fd, w->first);
  s.watchers.erase(w);
}

void let_go(Dir& d) {
  d.dead = true;
  if (d.wd >= 0) release(d);
  --state().count;
  for (auto& c : d.children) let_go(*c.second);
}

// Drops index `d` and the indexes below it.
void drop(Dir* d) {
  State& s = state();
  Holder& holder = d->parent ? d->parent->children : s.roots;
  auto it = holder.find(d->key);
  if (it == holder.end()) return;
  std::unique_ptr<Dir> owned = std::move(it->second);
  holder.erase(it);
  let_go(*owned);
  s.dropped.push_back(std::move(owned));
}

void drop_child(Dir& d, const std::string& name) {
  auto c = d.children.find(name);
  if (c != d.children.end()) drop(c->second.get());
}

// Drops the roots at host path `path` and below it: it names something else now.
void drop_roots_below(const std::string& path) {
  State& s = state();
  std::vector<Dir*> below;
  for (auto& [key, d] : s.roots) {
    if (key.compare(0, path.size(), path) == 0 &&
        (key.size() == path.size() || key[path.size()] == '/')) {
      below.push_back(d.get());
    }
  }
  for (Dir* d : below) drop(d);
}

void add_name(Dir& d, const std::string& name) {
  auto& list = d.names[text::to_lower(name)];
  for (const std::string& n : list) {
    if (n == name) return;
  }
  list.push_back(name);
}

void remove_name(Dir& d, const std::string& name) {
  auto hit = d.names.find(text::to_lower(name));
  if (hit == d.names.end()) return;
  auto& list = hit->second;
  for (auto n = list.begin(); n != list.end(); ++n) {
    if (*n == name) {
      list.erase(n);
      break;
    }
  }
  if (list.empty()) d.names.erase(hit);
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
  const std::vector<Dir*> indexes = w->second;
  if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
    // The directory is gone from its place: list again whatever its path now leads to.
    for (Dir* d : indexes) {
      if (!d->dead) drop(d);
    }
    return true;
  }
  if (ev.len == 0) return true;
  const std::string name(name_field, ::strnlen(name_field, ev.len));
  const bool gone = ev.mask & (IN_DELETE | IN_MOVED_FROM);
  const bool come = ev.mask & (IN_CREATE | IN_MOVED_TO);
  if (!gone && !come) return true;
  for (Dir* d : indexes) {
    if (d->dead) continue;
    if (come) {
      add_name(*d, name);
    } else {
      remove_name(*d, name);
    }
    // Whatever was indexed below this name belonged to what it named before.
    drop_child(*d, name);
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

// Lists the directory open as `fd` into `d` (watched when it can be and is not yet); false when
// it cannot be read. The watch is set before the listing, so no change can fall between the two:
// a change reported that the listing already holds is applied again harmlessly.
bool list(int fd, Dir& d) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  d.dev = st.st_dev;
  d.ino = st.st_ino;
  d.mtime = st.st_mtim;
  if (d.wd < 0) d.wd = watch(fd);
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  d.names.clear();
  while (dirent* e = ::readdir(dir)) d.names[text::to_lower(e->d_name)].emplace_back(e->d_name);
  ::closedir(dir);
  return true;
}

// Makes room for one more index by dropping the one used longest ago, never one on the path
// being resolved: a run that visits many small directories in turn must not throw away the index
// of a large one it keeps using (the netmail directory), whose listing is costly.
void make_room() {
  State& s = state();
  if (s.count < kMaxIndexes) return;
  Dir* oldest = nullptr;
  auto visit = [&](auto& self, Holder& holder) -> void {
    for (auto& entry : holder) {
      Dir* d = entry.second.get();
      if (d->last_use < s.walk_start && (!oldest || d->last_use < oldest->last_use)) oldest = d;
      self(self, d->children);
    }
  };
  visit(visit, s.roots);
  if (oldest) drop(oldest);
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The up-to-date index of the directory at host path `path`, entry `key` of `holder` (the index
// of `parent`, or the roots); made when missing. Null when the directory cannot be read.
Dir* index_of(Holder& holder, Dir* parent, const std::string& key, const std::string& path) {
  State& s = state();
  auto it = holder.find(key);
  if (it != holder.end()) {
    Dir* d = it->second.get();
    const int64_t now = now_ms();
    const bool relative_root = !parent && path[0] != '/';
    if (d->wd < 0 || relative_root || now - d->checked_ms >= kIdentityCheckMs) {
      struct stat st;
      if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        drop(d);
        return nullptr;
      }
      if (st.st_dev != d->dev || st.st_ino != d->ino) {
        drop(d);
        d = nullptr;
      } else if (d->wd < 0 && !same_time(d->mtime, st.st_mtim)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool listed = fd >= 0 && list(fd, *d);
        if (d->wd >= 0) s.watchers[d->wd].push_back(d);  // watched from now on
        if (!listed) {
          drop(d);
          return nullptr;
        }
      }
      if (d) d->checked_ms = now;
    }
    if (d) {
      d->last_use = next_use();
      return d;
    }
  }
  make_room();
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto fresh = std::make_unique<Dir>();
  if (!list(fd, *fresh)) {
    if (fresh->wd >= 0 && !s.watchers.count(fresh->wd)) ::inotify_rm_watch(s.fd, fresh->wd);
    return nullptr;
  }
  Dir* d = fresh.get();
  d->parent = parent;
  d->key = key;
  d->checked_ms = now_ms();
  d->last_use = next_use();
  if (d->wd >= 0) s.watchers[d->wd].push_back(d);
  ++s.count;
  holder[key] = std::move(fresh);
  return d;
}

// The index of the directory that entry `name` of the directory indexed by `d` leads to, at host
// path `path` ("." and ".." as given). `make`: made or brought up to date, else only looked up.
Dir* next(Dir* d, std::string_view name, const std::string& path, bool make) {
  if (name == ".") return d;
  State& s = state();
  Holder& holder = d && name != ".." ? d->children : s.roots;
  Dir* parent = d && name != ".." ? d : nullptr;
  const std::string key = parent ? std::string(name) : path;
  if (make) return index_of(holder, parent, key, path);
  auto it = holder.find(key);
  return it == holder.end() ? nullptr : it->second.get();
}

// The directory's name for `name`: its own spelling when it has it, else the first match without
// regard to case. False when it has none.
bool pick(const Dir& d, std::string_view name, std::string& found) {
  auto hit = d.names.find(text::to_lower(name));
  if (hit == d.names.end() || hit->second.empty()) return false;
  found = hit->second.front();
  for (const std::string& n : hit->second) {
    if (n == name) found = n;
  }
  return true;
}

// Calls `step(component, is_last)` for each component of host path `path` in turn; `prefix` holds
// the path up to and including the component (one "/" between components, a leading "/" kept).
template <typename Step>
void walk(std::string_view path, std::string& prefix, Step step) {
  prefix.clear();
  std::size_t pos = 0;
  if (!path.empty() && path[0] == '/') {
    prefix = "/";
    pos = 1;
  }
  while (pos < path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view comp = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (comp.empty()) continue;
    const bool last = path.find_first_not_of('/', pos) == std::string_view::npos;
    step(comp, last);
  }
}

// The index of host directory `dir` when there is one (nothing is made or looked at).
Dir* find_index(const std::string& dir) {
  State& s = state();
  auto root = s.roots.find(!dir.empty() && dir[0] == '/' ? "/" : ".");
  Dir* d = root == s.roots.end() ? nullptr : root->second.get();
  std::string prefix;
  walk(dir, prefix, [&](std::string_view comp, bool) {
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    prefix += comp;
    d = next(d, comp, prefix, false);
  });
  return d;
}

// Splits a host path into its directory and its last component.
void split(const std::string& path, std::string& dir, std::string& name) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t cut = p.rfind('/');
  if (cut == std::string::npos) {
    dir.clear();
    name = p;
  } else {
    dir = p.substr(0, cut == 0 ? 1 : cut);
    name = p.substr(cut + 1);
  }
}

// After a change of our own, the index of the directory forgets what it held below the name, and
// an index kept by time stamps follows the change and takes the directory's new stamp (a change
// by somebody else since the last look hides behind that stamp until the directory changes
// again: time stamps cannot tell the two apart). A watched index hears of our change from the
// kernel at the next resolve, like of any other.
template <typename Change>
void follow(const std::string& dir, const std::vector<std::string>& names, Change change) {
  Dir* d = find_index(dir);
  if (!d) return;
  for (const std::string& n : names) drop_child(*d, n);
  if (d->wd >= 0) return;
  struct stat st;
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) {
    drop(d);
    return;
  }
  change(*d);
  d->dev = st.st_dev;
  d->ino = st.st_ino;
  d->mtime = st.st_mtim;
}

void changed(const std::string& path, bool come) {
  settle();
  std::string dir, name;
  split(path, dir, name);
  drop_roots_below(path);
  follow(dir, {name}, [&](Dir& d) { come ? add_name(d, name) : remove_name(d, name); });
}

}  // namespace

bool resolve(const std::string& path, std::string& out) {
  settle();
  drain();
  State& s = state();
  s.walk_start = next_use();
  Dir* d = nullptr;
  bool started = false, searching = true, absent = false;
  std::string prefix, spelled;
  walk(path, prefix, [&](std::string_view comp, bool last) {
    if (!started) {  // the root: "/" or the current directory
      const std::string root = prefix.empty() ? "." : "/";
      d = index_of(s.roots, nullptr, root, root);
      started = true;
    }
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    const std::size_t at = prefix.size();
    if (!searching || !d || comp == "." || comp == "..") {
      prefix += comp;  // not looked up: as given
    } else if (pick(*d, comp, spelled)) {
      prefix += spelled;
    } else {
      prefix += comp;  // missing: the rest stays as given
      searching = false;
      absent = last;
    }
    if (searching && !last) d = next(d, std::string_view(prefix).substr(at), prefix, true);
  });
  if (path.size() > 1 && path.back() == '/' && !prefix.empty() && prefix.back() != '/')
    prefix += '/';
  out = std::move(prefix);
  return absent;
}

void added(const std::string& path) { changed(path, true); }

void removed(const std::string& path) { changed(path, false); }

void renamed(const std::string& from, const std::string& to) {
  std::string from_dir, from_name, to_dir, to_name;
  split(from, from_dir, from_name);
  split(to, to_dir, to_name);
  if (from_dir != to_dir) {
    removed(from);
    added(to);
    return;
  }
  settle();
  drop_roots_below(from);
  drop_roots_below(to);
  // Within one directory: one look at its new time stamp for both changes.
  follow(from_dir, {from_name, to_name}, [&](Dir& d) {
    remove_name(d, from_name);
    add_name(d, to_name);
  });
}

bool watched_for_testing(const std::string& dir) {
  settle();
  drain();
  const Dir* d = find_index(dir);
  return d && d->wd >= 0;
}

void set_watching_for_testing(bool on) {
  settle();
  forget_all();
  state().switched_off = !on;
}

}  // namespace host::dir_index
