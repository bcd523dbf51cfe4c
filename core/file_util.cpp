/*
 * Works on paths as text and carries out file operations through the host layer. Most operations
 * answer 0 for success and leave the reason for a failure in the host's error number, which
 * callers read afterwards; cleanup therefore must not overwrite it. Moving first tries a rename
 * and falls back on copying, and copying writes under a part name that is renamed at the end. Both
 * end the console line of their percentage display when they finish or fail.
 */
#include "core/file_util.h"

#include <vector>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/text.h"

namespace core {

namespace {

// The host's error number of a rename across file systems.
constexpr int kNotSameDevice = 8;

void line_break() { console::out("\n"); }

bool is_drive_root(std::string_view dir) {
  return dir.size() == 3 && dir[1] == ':' && dir[2] == '\\';
}

}  // namespace

std::string directory_part(std::string_view path) {
  std::size_t cut = path.rfind('\\');
  if (cut == std::string_view::npos) return "\\";
  return std::string(path.substr(0, cut + 1));
}

std::string append_backslash(std::string_view path) {
  std::string s(path);
  if (s.empty() || s.back() != '\\') s += '\\';
  return s;
}

std::string strip_backslashes(std::string_view path) {
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return std::string(path);
}

int path_exists(std::string_view path) {
  std::string p = strip_backslashes(path);
  if (p.empty()) p.push_back('\\');  // the root itself
  host::FileInfo info;
  if (host::stat_path(p, info)) return 0;
  // A failure for which the host left no number still must not look like 0, which means the path
  // exists.
  return host::error_number() ? host::error_number() : 1;
}

int check_directory(std::string_view path) {
  std::size_t cut = path.rfind('\\');
  if (path.empty() || cut == std::string_view::npos) return 0;
  std::string dir(path.substr(0, cut + 1));
  // "c:\in\x.log" is tested as "c:\in", but "c:\x.log" as "c:\" with its backslash. For "\x.log"
  // nothing is left after stripping, and the check passes.
  if (!is_drive_root(dir)) dir = strip_backslashes(dir);
  if (dir.empty()) return 0;
  // Cleared so that a number left by an earlier call is not taken for the result of this one.
  host::set_error_number(0);
  host::FileInfo info;
  if (host::stat_path(dir, info)) {
    if (info.is_directory) return 0;
    host::set_error_number(23);
    return 1;
  }
  if (host::error_number() == 0) host::set_error_number(1);
  return 1;
}

int make_absolute(const Context& ctx, std::string& name) {
  // Nothing is put between the two, so work_path must bring its own closing backslash. An empty
  // name stays empty and passes the check.
  if (!name.empty() && name.find('\\') == std::string::npos) name = ctx.work_path + name;
  name = text::to_lower(name);
  return check_directory(name);
}

std::string file_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string();
  std::string_view ext = name.substr(dot + 1);
  // In "c:\a.b\file" the last dot belongs to the directory; "b\file" is no extension.
  if (ext.find('\\') != std::string_view::npos) return std::string();
  return std::string(ext);
}

int make_path(std::string_view directory) {
  std::string dir = text::to_lower(directory);
  if (host::exists(strip_backslashes(dir).empty() ? "\\" : strip_backslashes(dir))) return 0;
  std::string host_check;
  if (!host::map_path(dir, host_check)) return 1;  // unknown drive: error 36
  // Walk the components from the root downwards and create what is missing.
  std::size_t start = 0;
  // The drive and the root backslashes are skipped, as they cannot be created.
  if (dir.size() >= 2 && dir[1] == ':') start = 2;
  while (start < dir.size() && dir[start] == '\\') ++start;
  // Runs one position past the last character so that the final component counts without a closing
  // backslash: "c:\a\b" gives "c:\a" at 4 and "c:\a\b" at 6.
  for (std::size_t pos = start; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '\\') continue;
    // A doubled or closing backslash ends no new component.
    if (pos == 0 || dir[pos - 1] == '\\') continue;
    std::string prefix = dir.substr(0, pos);
    if (host::is_directory(prefix)) continue;
    // Number 7 means the name exists already, for instance because another process created it
    // since the test above.
    if (!host::make_directory(prefix) && host::error_number() != 7) return 1;
  }
  return 0;
}

int change_directory(std::string_view directory) {
  return host::change_directory(directory) ? 0 : 1;
}

// The suffix goes behind the whole path, so the part lies in the destination's directory and the
// final rename stays within one file system.
std::string part_name(std::string_view path) {
  return text::to_lower(path) + std::string(kPartSuffix);
}

int copy_file(std::string_view source, std::string_view destination) {
  // Compared without case because both names are folded to lower case below and would then be the
  // same file.
  if (text::equal_nocase(source, destination)) {
    line_break();
    host::set_error_number(9);
    return 1;
  }
  std::string src = text::to_lower(source);
  std::string dst = text::to_lower(destination);
  host::File in;
  if (!in.open_regular(src)) {  // never what a link points to, never a FIFO or device
    line_break();
    return 1;
  }
  // The copy grows under its part name and takes the destination's name only when complete: a
  // failed or interrupted copy never leaves a shortened file under the real name, and never
  // costs the file that was there.
  const std::string part = part_name(dst);
  // A part left by a killed run would make the exclusive creation fail.
  host::remove_file(part);
  host::File out;
  if (!out.create_exclusive(part)) {
    line_break();
    return 1;
  }
  auto give_up = [&out, &part] {
    out.close();
    // Removing the part may set a number of its own; the caller is to see why the copy failed.
    int saved = host::error_number();
    host::remove_file(part);
    host::set_error_number(saved);
    line_break();
    return 1;
  };
  host::FileInfo info;
  uint64_t free_bytes = 0;
  if (!host::stat_path(src, info) || !host::free_space(part, free_bytes) ||
      free_bytes < info.size) {
    host::set_error_number(12);
    return give_up();
  }
  uint64_t size = info.size;
  auto progress = [size](uint64_t done) {
    if (size != 0) {
      // 50 of 200 bytes show " 25%"; the four backspaces let the next value overwrite it. An empty
      // file shows nothing, which also avoids dividing by zero.
      console::progress(text::sformat("%3i%%\b\b\b\b", static_cast<int>(done * 100 / size)));
    }
  };
  if (!host::copy_contents(in, out, size, progress)) return give_up();
  in.close();
  // Closing can still report a failed write, so it is checked before the part replaces the
  // destination. A failure to set the time does not fail the copy.
  if (!out.close()) return give_up();
  host::set_file_time(part, info.mtime);
  if (!host::replace_path(part, dst)) return give_up();
  line_break();
  return 0;
}

int move_file(std::string_view source, std::string_view destination) {
  if (text::equal_nocase(source, destination)) {
    line_break();
    host::set_error_number(9);
    return 1;
  }
  std::string dst = text::to_lower(destination);
  // A source that is not there must not cost the file already at the destination.
  if (!host::exists(source)) {
    line_break();
    return 1;
  }
  // The rename replaces the destination in one step; a failed one leaves it as it was.
  if (host::replace_path(source, dst)) {
    console::progress("100%");
    line_break();
    return 0;
  }
  // Only a rename across file systems is worth a copy; other failures go to the caller with their
  // number.
  if (host::error_number() != kNotSameDevice) {
    line_break();
    return 1;
  }
  if (copy_file(source, dst) != 0) return 1;
  // The source goes only after a complete copy. If deleting it fails, the result is 1 although the
  // destination is already in place, and both files exist.
  if (!host::remove_file(source)) return 1;
  return 0;
}

int write_fill(host::File& file, unsigned char byte, uint32_t count) {
  // One block of at most 65536 bytes is written repeatedly: 100000 bytes take one full block and
  // 34464 more. A count of 0 writes nothing and succeeds.
  std::string block(count < 65536 ? count : 65536, static_cast<char>(byte));
  while (count > 0) {
    uint32_t n = count < block.size() ? count : static_cast<uint32_t>(block.size());
    if (!file.write(block.data(), n)) return 1;
    count -= n;
  }
  return 0;
}

int clear_directory(std::string_view directory, bool recurse) {
  std::string dir = append_backslash(directory);
  std::vector<host::DirEntry> entries;
  if (!host::list_directory(dir, entries, host::Listing::kNamesAndKinds))
    return host::error_number() ? host::error_number() : 1;
  int result = 0;
  // Keeps the first error while the loop goes on, so one stubborn entry does not stop the others
  // from being deleted.
  auto note = [&result] {
    if (result == 0) result = host::error_number() ? host::error_number() : 1;
  };
  for (const host::DirEntry& e : entries) {
    // This also passes over "." and "..", which would otherwise lead the recursion back up.
    if (e.name.empty() || e.name[0] == '.') continue;
    std::string path = dir + e.name;
    host::make_writable(path);
    if (e.attributes & host::kAttrDirectory) {
      int r = clear_directory(path, recurse);
      if (r != 0 && result == 0) result = r;
      if (recurse && !host::remove_directory(path)) note();
    } else if (!host::remove_file(path)) {
      note();
    }
  }
  return result;
}

std::optional<std::string> temp_file_name(std::string_view directory) {
  for (int i = 0; i < 1000; ++i) {
    // The directory must end in a backslash: "c:\tmp\" gives "c:\tmp\tempfile.000".
    std::string name = text::sformat("%stempfile.%03i", std::string(directory).c_str(), i);
    if (!host::exists(name)) return text::to_lower(name);
  }
  return std::nullopt;
}

std::optional<std::string> temp_directory(std::string_view directory) {
  for (int i = 0; i < 1000; ++i) {
    std::string name = text::sformat("%stemp.%03i", std::string(directory).c_str(), i);
    name = text::to_lower(name);
    // Successful creation is itself the test, so a name already taken just leads to the next
    // number.
    if (host::make_directory(name)) return name + "\\";
  }
  return std::nullopt;
}

}  // namespace core
