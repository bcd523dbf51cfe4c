/*
 * Translates between DOS-form and Linux paths. Going in, a purely textual mapping comes first,
 * then a directory lookup settles the spelling; host_form and change_directory build on both
 * steps. Text coming from outside only has its separators turned, without a look at the disk.
 */
#include "platform/path.h"

#include <unistd.h>

#include <cstdlib>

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
    // With the root /srv, "c:data" and "c:\data" both give /srv/data, so a drive has no current
    // directory of its own; a bare "c:" gives /srv.
    if (!dos.empty() && dos[0] != '\\' && dos[0] != '/') out += '/';
  }
  for (char c : dos) out += (c == '\\') ? '/' : c;
  // Assigned only on success: an unknown drive leaves the caller's string untouched.
  host_path = std::move(out);
  return true;
}

bool resolve_path(std::string_view dos, std::string& host_path, bool* absent) {
  std::string mapped;
  if (!map_path(dos, mapped)) return false;
  const bool missing = dir_index::resolve(mapped, host_path);
  if (absent) *absent = missing;
  return true;
}

std::string host_form(std::string_view dos) {
  std::string p;
  if (!resolve_path(dos, p)) return std::string();
  if (p.empty() || p[0] != '/') {
    char cwd[4096];
    // When getcwd fails, the path is returned still relative.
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
  // readlink adds no terminating zero, so the length must come from n.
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
  // chdir rejects an empty path; here it means the current directory.
  if (p.empty()) p = ".";
  if (::chdir(p.c_str()) != 0) {
    set_error_from_errno();
    return false;
  }
  return true;
}

}  // namespace host
