// The host layer's index of directories for finding names without regard to case. A name that
// does not exist under its exact spelling would otherwise cost a listing of its directory each
// time; the index lists a directory once and is kept up to date by the host layer's own changes.
// A change by another program shows in the directory's time stamp and makes it list again.
#pragma once

#include <string>

namespace host::dir_index {

enum class Lookup {
  kFound,        // found holds the directory's spelling of the name
  kAbsent,       // the directory exists and holds no such name
  kNoDirectory,  // the directory cannot be read
};
// The first name of the host directory (listing order) equal to `name` without regard to case.
Lookup lookup(const std::string& dir, const std::string& name, std::string& found);
inline bool find(const std::string& dir, const std::string& name, std::string& found) {
  return lookup(dir, name, found) == Lookup::kFound;
}
// The host layer made or removed the entry at host path `path`.
void added(const std::string& path);
void removed(const std::string& path);
// The host layer renamed the entry at `from` to `to`.
void renamed(const std::string& from, const std::string& to);

}  // namespace host::dir_index
