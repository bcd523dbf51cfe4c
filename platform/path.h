// DOS-form paths and their host paths. Inside the system every path has the DOS form: "\"
// separates components, a drive "X:" may lead, directories end with "\". The host layer maps
// such a path to a Linux path: "\" becomes "/", a drive X: becomes the directory named by the
// environment variable TAMBRL_DRIVE_X (unknown drive: error number 36). A component that does not
// exist under its exact spelling is looked up in its directory without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The host path of a DOS-form path without looking at the disk: separators turned and the drive
// mapped. False (error number 36) for a drive without its variable.
bool map_path(std::string_view dos, std::string& host_path);

// The host path with each component in its directory's spelling: the exact spelling when the
// directory holds it, else its first name equal without regard to case (listing order). From a
// component that is missing on, the rest stays as given. `absent`, when given, tells whether the
// last component is known to be missing from a directory that exists. False (error number 36)
// for an unknown drive.
bool resolve_path(std::string_view dos, std::string& host_path, bool* absent = nullptr);

// The form a path takes when it leaves the system for an outside program: resolved and made
// absolute. Empty (error number set) when the drive is unknown.
std::string host_form(std::string_view dos);

// A path from outside (environment, argv, command line, configuration): "/" becomes "\".
std::string import_path(std::string_view outside);

// The path of the running program's file (the kernel knows it even when the shell found the
// program on PATH); argv0 when it cannot be told.
std::string program_path(const char* argv0);

// The current directory in DOS form with a trailing backslash.
std::string current_directory();
// Changes the process's current directory; false with the error number set on failure.
bool change_directory(std::string_view dos);

}  // namespace host
