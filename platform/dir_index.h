// The host layer's index of directory names, behind resolve_path. Each directory a path leads
// through is listed once and then kept up to date: on a local file system the kernel reports
// every change of its names (inotify), elsewhere a change of the directory's time stamp makes it
// list again. The host layer tells it of its own creations, renames and deletions.
#pragma once

#include <string>

namespace host::dir_index {

// Host path `path` with each component in its directory's spelling: the exact spelling when the
// directory holds it, else its first name equal without regard to case (listing order). A
// component whose directory cannot be read stays as given; from a missing one on, the rest stays
// as given. True when the last component is known to be missing from a directory that exists.
bool resolve(const std::string& path, std::string& out);

// The host layer made, removed or renamed the entry at host path `path`.
void added(const std::string& path);
void removed(const std::string& path);
void renamed(const std::string& from, const std::string& to);

// For tests: whether the index of host directory `dir` (reached by a resolve before) is kept up
// to date by watching rather than by time stamps; and watching switched off (every index keeps to
// time stamps, as on a network file system) or on again. Switching forgets every index.
bool watched_for_testing(const std::string& dir);
void set_watching_for_testing(bool on);

}  // namespace host::dir_index
