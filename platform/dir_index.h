// The host layer's index of directories for finding names without regard to case. A name that
// does not exist under its exact spelling would otherwise cost a listing of its directory each
// time; the index lists a directory once and is kept up to date by the host layer's own changes.
// A change by another program shows in the directory's time stamp and makes it list again.
#pragma once

#include <string>

namespace host::dir_index {

// The first name of the host directory (listing order) equal to `name` without regard to case.
bool find(const std::string& dir, const std::string& name, std::string& found);
// The host layer made or removed the entry at host path `path`.
void added(const std::string& path);
void removed(const std::string& path);

}  // namespace host::dir_index
