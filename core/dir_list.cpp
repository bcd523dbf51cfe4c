/*
 * Takes a directory's entries into memory in one go and hands them out through a cursor. An open
 * starts from an empty list, and a sort puts the cursor back to the front, so reading after either
 * begins at the first entry. The pointers that read() gives lead into the vector and end with the
 * next open or close.
 */
#include "core/dir_list.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/error.h"

namespace core {

bool DirList::open(std::string_view path, host::Listing detail) {
  close();
  std::string dir(path);
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';  // "c:" is the drive's directory
  std::string probe = dir;
  // "c:\in\" becomes "c:\in", while "c:\" and a lone "\" keep their backslash, since they name a
  // root.
  while (probe.size() > 1 && (probe.back() == '\\' || probe.back() == '/') &&
         !(probe.size() == 3 && probe[1] == ':')) {
    probe.pop_back();
  }
  host::FileInfo info;
  if (!host::stat_path(probe, info)) return false;
  if (!info.is_directory) {
    host::set_error_number(23);
    return false;
  }
  try {
    if (!host::list_directory(probe, entries_, detail)) return false;
  } catch (const std::bad_alloc&) {
    entries_.clear();
    host::set_error_number(5);
    return false;
  }
  return true;
}

const DirEntry* DirList::read() {
  if (next_ >= entries_.size()) return nullptr;
  return &entries_[next_++];
}

void DirList::close() {
  entries_.clear();
  entries_.shrink_to_fit();
  next_ = 0;
}

void DirList::sort(const std::function<int(const DirEntry&, const DirEntry&)>& compare) {
  // A stable sort ends in the same order as exchanging neighbours until nothing moves.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [&compare](const DirEntry& a, const DirEntry& b) { return compare(a, b) < 0; });
  next_ = 0;
}

}  // namespace core
