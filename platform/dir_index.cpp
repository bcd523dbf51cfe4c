#include "platform/dir_index.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/text.h"

namespace host::dir_index {

namespace {

struct Index {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  uint64_t last_use = 0;  // for dropping the index used longest ago when there are too many
  // Folded name -> the directory's names with it, in listing order.
  std::unordered_map<std::string, std::vector<std::string>> names;
};

constexpr std::size_t kMaxIndexes = 1024;

std::unordered_map<std::string, Index>& indexes() {
  static std::unordered_map<std::string, Index> all;
  return all;
}

uint64_t next_use() {
  static uint64_t clock = 0;
  return ++clock;
}

// Makes room for one more index by dropping the one used longest ago: a run that visits many
// small directories in turn must not throw away the index of a large one it keeps using (the
// netmail directory), whose listing is costly.
void make_room() {
  auto& all = indexes();
  if (all.size() < kMaxIndexes) return;
  auto oldest = all.begin();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->second.last_use < oldest->second.last_use) oldest = it;
  }
  all.erase(oldest);
}

std::string key_of(const std::string& dir) {
  std::string k = dir;
  if (k.empty()) k.push_back('.');
  while (k.size() > 1 && k.back() == '/') k.pop_back();
  return k;
}

bool same_stamp(const Index& idx, const struct stat& st) {
  return idx.dev == st.st_dev && idx.ino == st.st_ino && idx.mtime.tv_sec == st.st_mtim.tv_sec &&
         idx.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

void take_stamp(Index& idx, const struct stat& st) {
  idx.dev = st.st_dev;
  idx.ino = st.st_ino;
  idx.mtime = st.st_mtim;
}

bool rebuild(const std::string& dir, Index& idx) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  idx.names.clear();
  while (dirent* e = ::readdir(d)) idx.names[text::to_lower(e->d_name)].emplace_back(e->d_name);
  ::closedir(d);
  return true;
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

// After a change of our own the index follows it and takes the directory's new stamp, unless
// the index was already behind a change by somebody else.
template <typename Change>
void follow(const std::string& path, Change change) {
  std::string dir, name;
  split(path, dir, name);
  auto it = indexes().find(dir);
  if (it == indexes().end()) return;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    indexes().erase(it);
    return;
  }
  change(it->second, name);
  take_stamp(it->second, st);
}

}  // namespace

Lookup lookup(const std::string& dir_path, const std::string& name, std::string& found) {
  std::string dir = key_of(dir_path);
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Lookup::kNoDirectory;
  auto& all = indexes();
  auto it = all.find(dir);
  if (it == all.end()) {
    make_room();
    it = all.emplace(dir, Index{}).first;
  }
  Index& idx = it->second;
  idx.last_use = next_use();
  if (!same_stamp(idx, st)) {
    if (!rebuild(dir, idx)) {
      all.erase(it);
      return Lookup::kNoDirectory;
    }
    take_stamp(idx, st);
  }
  auto hit = idx.names.find(text::to_lower(name));
  if (hit == idx.names.end() || hit->second.empty()) return Lookup::kAbsent;
  found = hit->second.front();
  return Lookup::kFound;
}

namespace {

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
}

}  // namespace

void added(const std::string& path) { follow(path, add_name); }

void removed(const std::string& path) { follow(path, remove_name); }

void renamed(const std::string& from, const std::string& to) {
  std::string from_dir, from_name, to_dir, to_name;
  split(from, from_dir, from_name);
  split(to, to_dir, to_name);
  if (from_dir != to_dir) {
    removed(from);
    added(to);
    return;
  }
  // Within one directory: one look at its new time stamp for both changes.
  follow(to, [&](Index& idx, const std::string& name) {
    remove_name(idx, from_name);
    add_name(idx, name);
  });
}

}  // namespace host::dir_index
