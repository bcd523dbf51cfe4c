// File and path operations on DOS-form paths: directory parts, existence checks, copying and
// moving with a percentage display, temporary names, emptying directories. Every path these
// operations produce is folded to lower case. Failures set the error number; callers report them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "platform/fs.h"

namespace core {

// Up to and including the last backslash; "\" for a path without one.
std::string directory_part(std::string_view path);
std::string append_backslash(std::string_view path);
std::string strip_backslashes(std::string_view path);

// 0 when the path (trailing backslashes removed) names an existing file or directory, else the
// error number.
int path_exists(std::string_view path);
// 0 when the directory part of the path exists as a directory (an empty path or one without a
// directory part passes); 1 with the error number set otherwise. "c:\x.log" tests the drive root.
int check_directory(std::string_view path);
// A name without a backslash gets the work path in front; the result is folded to lower case and
// the directory check's result is returned.
int make_absolute(const Context& ctx, std::string& name);
// The text after the last "." of the name; empty when there is none or when it belongs to a
// directory (holds a backslash).
std::string file_extension(std::string_view name);
// Creates every missing directory of the path from the root downwards. 0 or 1.
int make_path(std::string_view directory);

// Changes into the directory (its drive first). 0 or 1 (unknown drive: error number 36).
int change_directory(std::string_view directory);

// What a file is called while it is being written: its own name with this suffix, longer than any
// file name a TIC may bring, so that it never meets a real file. A killed run leaves at most this
// name behind, never a shortened file under the real name.
inline constexpr std::string_view kPartSuffix = ".tambrl-part";
// The part name of the path, lower case.
std::string part_name(std::string_view path);

// Copies with a percentage display and the source's time: under the part name, then renamed over
// the destination. 0 or 1 (error number set; the destination as it was, no part name left).
int copy_file(std::string_view source, std::string_view destination);
// Renames over the destination, or copies (as copy_file) and deletes across file systems; 0 or 1.
// A destination is only ever replaced, never deleted by a failed move.
int move_file(std::string_view source, std::string_view destination);
// Writes the byte count times; 1 at the first failed write, else 0.
int write_fill(host::File& file, unsigned char byte, uint32_t count);
// Deletes every entry not beginning with "." (made writable first); directories are emptied
// recursively and removed only when recurse is set. The first error met, 0 when all went well.
int clear_directory(std::string_view directory, bool recurse);

// "<dir>tempfile.NNN": the first that does not exist (not created); nothing when all 1000 exist.
std::optional<std::string> temp_file_name(std::string_view directory);
// Creates "<dir>temp.NNN" (the first that can be created) and returns it with a backslash.
std::optional<std::string> temp_directory(std::string_view directory);

}  // namespace core
