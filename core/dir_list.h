// A directory read into memory: every entry (hidden ones too) with its lower-case name,
// attributes, time and size, read back in order.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/fs.h"

namespace core {

using DirEntry = host::DirEntry;

class DirList {
 public:
  // Reads all entries of the directory; a trailing "\", "/" or ":" names that directory itself.
  // False with error number 23 when the path is no directory, 5 when memory runs out.
  // kNamesAndKinds: only names and the directory attribute (see host::list_directory).
  bool open(std::string_view path, host::Listing detail = host::Listing::kFull);
  // The next entry, or null at the end.
  const DirEntry* read();
  void close();
  // Orders the entries so that each compares not greater than its successor (stable).
  void sort(const std::function<int(const DirEntry&, const DirEntry&)>& compare);

  const std::vector<DirEntry>& entries() const { return entries_; }

 private:
  std::vector<DirEntry> entries_;
  std::size_t next_ = 0;
};

}  // namespace core
