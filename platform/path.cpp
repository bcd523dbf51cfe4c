#include "platform/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/dir_index.h"
#include "platform/error.h"
#include "platform/text.h"

namespace host {

namespace {

bool has_drive(std::string_view dos) {
  return dos.size() >= 2 && dos[1] == ':' &&
         ((dos[0] >= 'A' && dos[0] <= 'Z') || (dos[0] >= 'a' && dos[0] <= 'z'));
}

}  // namespace

bool map_path(std::string_view dos, std::string& host_path) {
  std::string out;
  if (has_drive(dos)) {
    std::string var = "TAMBRL_DRIVE_";
    var += text::upper_char(dos[0]);
    const char* root = std::getenv(var.c_str());
    if (!root || !*root) {
      set_error_number(36);
      return false;
    }
    out = root;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    dos.remove_prefix(2);
    if (!dos.empty() && dos[0] != '\\' && dos[0] != '/') out += '/';
  }
  for (char c : dos) out += (c == '\\') ? '/' : c;
  host_path = std::move(out);
  return true;
}

bool resolve_path(std::string_view dos, std::string& host_path) {
  Resolved resolved;
  return resolve_path(dos, host_path, resolved);
}

bool resolve_path(std::string_view dos, std::string& host_path, Resolved& resolved) {
  resolved.state = Resolved::kUnknown;
  std::string mapped;
  if (!map_path(dos, mapped)) return false;
  struct stat& st = resolved.link_info;
  if (mapped.empty()) {
    host_path = std::move(mapped);
    return true;
  }
  // The directories a run keeps working in (netmail, outbound, the areas) and the names in them
  // are known to the index.
  if (mapped.back() == '/') {
    if (dir_index::is_known_directory(mapped)) {
      host_path = std::move(mapped);
      return true;
    }
  } else if (std::size_t cut = mapped.rfind('/'); cut != std::string::npos && cut > 0) {
    const std::string_view last = std::string_view(mapped).substr(cut + 1);
    if (last != "." && last != "..") {
      std::string found;
      switch (dir_index::quick_lookup(mapped.substr(0, cut), std::string(last), found)) {
        case dir_index::Lookup::kFound:
          host_path = mapped.substr(0, cut + 1) + found;
          return true;
        case dir_index::Lookup::kAbsent:
          host_path = std::move(mapped);
          resolved.state = Resolved::kAbsent;
          return true;
        case dir_index::Lookup::kNoDirectory:
        case dir_index::Lookup::kNotWatched:
          break;
      }
    }
  }
  if (::lstat(mapped.c_str(), &st) == 0) {
    resolved.state = Resolved::kExists;
    host_path = std::move(mapped);
    return true;
  }
  if (errno != ENOENT) {
    host_path = std::move(mapped);
    return true;
  }
  // Most misses are a new name in a directory that exists as spelled and is known already: only
  // the last component needs looking up then. The walk below makes the directories known.
  bool changes_taken = false;  // the index has taken in the changes the kernel reported
  {
    std::string trimmed = mapped;
    bool trailing = false;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
      trimmed.pop_back();
      trailing = true;
    }
    std::size_t cut = trimmed.rfind('/');
    std::string parent = cut == std::string::npos ? std::string() : trimmed.substr(0, cut + 1);
    std::string last = cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
    if (!last.empty() && last != "." && last != ".." && dir_index::has_index(parent)) {
      std::string found;
      changes_taken = true;
      switch (dir_index::lookup(parent, last, found)) {
        case dir_index::Lookup::kFound:
          host_path = parent + found + (trailing ? "/" : "");
          return true;
        case dir_index::Lookup::kAbsent:
          host_path = parent + last + (trailing ? "/" : "");
          resolved.state = Resolved::kAbsent;
          return true;
        case dir_index::Lookup::kNoDirectory:
        case dir_index::Lookup::kNotWatched:  // lookup never says so
          break;
      }
    }
  }
  // Walk the components: an existing one keeps its spelling, a missing one is looked up without
  // regard to case; from the first one that cannot be found on, the rest stays as given.
  std::string out;
  std::size_t pos = 0;
  if (mapped[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool searching = true;
  bool last_absent = false;  // the last component is known to be missing from its directory
  if (!changes_taken) dir_index::take_changes();
  while (pos <= mapped.size()) {
    std::size_t slash = mapped.find('/', pos);
    std::size_t end = slash == std::string::npos ? mapped.size() : slash;
    std::string comp = mapped.substr(pos, end - pos);
    if (!comp.empty()) {
      std::string dir = out;
      std::string candidate = out + comp;
      if (searching && comp != "." && comp != "..") {
        std::string found;
        dir_index::Lookup answer = dir_index::walk_lookup(dir, comp, found);
        if (answer == dir_index::Lookup::kNoDirectory || answer == dir_index::Lookup::kNotWatched) {
          if (::lstat(candidate.c_str(), &st) == 0) {
            found = comp;
            answer = dir_index::Lookup::kFound;
          } else {
            answer = dir_index::lookup(dir, comp, found);
          }
        }
        switch (answer) {
          case dir_index::Lookup::kFound:
            candidate = out + found;
            break;
          case dir_index::Lookup::kAbsent:
            searching = false;
            last_absent = true;
            break;
          case dir_index::Lookup::kNoDirectory:
          case dir_index::Lookup::kNotWatched:
            searching = false;
            break;
        }
      }
      out = candidate;
    }
    if (slash == std::string::npos) break;
    if (out.empty() || out.back() != '/') out += '/';
    pos = slash + 1;
    // Only a name missing at the very end makes the path a new name in an existing directory.
    if (mapped.find_first_not_of('/', pos) != std::string::npos) last_absent = false;
  }
  if (last_absent) resolved.state = Resolved::kAbsent;
  host_path = std::move(out);
  return true;
}

std::string host_form(std::string_view dos) {
  std::string p;
  if (!resolve_path(dos, p)) return std::string();
  if (p.empty() || p[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) {
      std::string base = cwd;
      if (base.back() != '/') base += '/';
      if (p.rfind("./", 0) == 0) p.erase(0, 2);
      p = base + p;
    }
  }
  return p;
}

std::string import_path(std::string_view outside) {
  std::string out(outside);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string program_path(const char* argv0) {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) return std::string(exe, static_cast<std::size_t>(n));
  return argv0 ? argv0 : "";
}

std::string current_directory() {
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) {
    set_error_from_errno();
    return std::string();
  }
  std::string s = import_path(cwd);
  if (s.empty() || s.back() != '\\') s += '\\';
  return s;
}

bool change_directory(std::string_view dos) {
  std::string p;
  if (!resolve_path(dos, p)) return false;
  if (p.empty()) p = ".";
  if (::chdir(p.c_str()) != 0) {
    set_error_from_errno();
    return false;
  }
  return true;
}

}  // namespace host
