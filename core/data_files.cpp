/*
 * Finds a data file by trying the caller's own path first and then the installation's data
 * directory, which is worked out from the program's path. The path arithmetic is purely textual;
 * only find_data_file looks at the disk.
 */
#include "core/data_files.h"

#include <vector>

#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"

namespace core {

// With program "/usr/bin/tambrl", "../share/tambrl" and name "a.txt", the parts usr and bin become
// usr, share, tambrl, giving /usr/share/tambrl/a.txt before conversion to DOS form.
std::string installed_data_file(std::string_view program, std::string_view data_from_program,
                                std::string_view name) {
  if (program.empty() || program.front() != '/') return "";
  // The directory parts of the program's path, its file name dropped.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start < program.size()) {
    std::size_t end = program.find('/', start);
    if (end == std::string_view::npos) end = program.size();
    // Empty parts are skipped, so doubled slashes do no harm.
    if (end > start) parts.emplace_back(program.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) return "";
  parts.pop_back();
  // Walked part by part: ".." takes one away, which is right because the program's path has no
  // symbolic links in it.
  start = 0;
  while (start < data_from_program.size()) {
    std::size_t end = data_from_program.find('/', start);
    if (end == std::string_view::npos) end = data_from_program.size();
    const std::string_view part = data_from_program.substr(start, end - start);
    if (part == "..") {
      // Climbing above the root means there is no such directory; the empty result makes
      // find_data_file fall back to its first path.
      if (parts.empty()) return "";
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string path = "/";
  for (std::string_view part : parts) {
    path += part;
    path += '/';
  }
  path += name;
  return text::to_lower(host::import_path(path));
}

std::string find_data_file(const std::string& first, std::string_view program,
                           std::string_view data_from_program) {
  if (host::exists(first)) return first;
  // Only the backslash separates here, since the path is in DOS form.
  const std::size_t slash = first.rfind('\\');
  const std::string name = slash == std::string::npos ? first : first.substr(slash + 1);
  const std::string installed = installed_data_file(program, data_from_program, name);
  if (!installed.empty() && host::exists(installed)) return installed;
  return first;
}

}  // namespace core
