// The host layer's index of directories for finding names without regard to case. A name that
// does not exist under its exact spelling would otherwise cost a listing of its directory each
// time; the index lists a directory once and then keeps up with it. On a local file system the
// kernel reports every change of the directory's names (inotify), so a lookup is answered from
// memory; elsewhere (network file systems, or when no watch can be had) a change shows in the
// directory's time stamp and makes it list again, and the host layer's own changes are followed
// without listing.
#pragma once

#include <string>

namespace host::dir_index {

enum class Lookup {
  kFound,        // found holds the directory's spelling of the name
  kAbsent,       // the directory exists and holds no such name
  kNoDirectory,  // the directory cannot be read
  kNotWatched,   // walk_lookup only: the index is kept by time stamps, ask the disk
};
// The first name of the host directory (listing order) equal to `name` without regard to case.
Lookup lookup(const std::string& dir, const std::string& name, std::string& found);
inline bool find(const std::string& dir, const std::string& name, std::string& found) {
  return lookup(dir, name, found) == Lookup::kFound;
}
// For walking a path whose spelling is not the directories' own: take_changes once, then
// walk_lookup for each component. walk_lookup gives the name under its exact spelling when the
// directory has it, else the first match without regard to case, answered from an index the
// kernel keeps up to date (no look at the disk). kNotWatched when the directory's index is kept
// by time stamps: asking the disk for the exact name is cheaper then.
void take_changes();
// Whether host path `path` (absolute) leads to a directory that has a watched index (its path
// is looked at again when that was last done some time ago): the path needs no look at the disk
// then. A directory gone since makes whatever is done in it fail; spelled as it is, the path
// would not resolve otherwise anyway.
bool is_known_directory(const std::string& path);
// For the directories a run keeps working in, answered from their watched index: a name the
// index holds under its own spelling is taken as it is, without reading the reported changes
// first (a file gone since makes whatever is done with it fail, as it would a moment later);
// any other name after the changes are read: kFound (the first match without regard to case)
// or kAbsent. kNotWatched when the directory has no watched index: ask the disk.
Lookup quick_lookup(const std::string& dir, const std::string& name, std::string& found);
// Whether directory `dir` (as spelled) has an index: a path whose directory has none may be
// spelled in another case, and is better walked than looked up in the directory as spelled.
bool has_index(const std::string& dir);
Lookup walk_lookup(const std::string& dir, const std::string& name, std::string& found);
// The host layer made or removed the entry at host path `path`.
void added(const std::string& path);
void removed(const std::string& path);
// The host layer renamed the entry at `from` to `to`.
void renamed(const std::string& from, const std::string& to);

// For tests: whether the index of host directory `dir` is kept up to date by watching the
// directory rather than by its time stamp; and watching switched off (every index then keeps to
// time stamps, as where watching cannot be had) or on again. Switching forgets every index.
bool watched_for_testing(const std::string& dir);
void set_watching_for_testing(bool on);

}  // namespace host::dir_index
