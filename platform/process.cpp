#include "platform/process.h"

#include <glob.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/error.h"
#include "platform/path.h"

extern char** environ;

namespace host {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

bool has_wildcard(const std::string& word) { return word.find_first_of("*?") != std::string::npos; }

// A directory name made literal for glob(3): its own special characters escaped.
std::string glob_literal(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Appends the names a pattern matches, or the pattern itself when it matches nothing. dir is the
// host directory of the child with a trailing '/' (empty: the current directory). A relative
// pattern is matched inside dir and its results keep the form relative to dir.
void expand_word(const std::string& word, const std::string& dir, std::vector<std::string>& out) {
  bool relative = !dir.empty() && word.front() != '/';
  std::string pattern = relative ? glob_literal(dir) + word : word;
  glob_t g{};
  if (glob(pattern.c_str(), 0, nullptr, &g) != 0) {
    globfree(&g);
    out.push_back(word);
    return;
  }
  for (std::size_t i = 0; i < g.gl_pathc; ++i) {
    std::string_view match = g.gl_pathv[i];
    if (relative && match.starts_with(dir)) match.remove_prefix(dir.size());
    out.emplace_back(match);
  }
  globfree(&g);
}

std::string env_or(const char* first, const char* second, const char* fallback) {
  for (const char* name : {first, second}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return fallback;
}

}  // namespace

bool run_child(std::string_view command_line, std::string_view dir_dos, int& exit_code,
               ChildStats* stats) {
  exit_code = -1;
  std::vector<std::string> words = split_words(command_line);
  if (words.empty()) {
    set_error_number(error_from_errno(EINVAL));
    return false;
  }
  if (words.size() > static_cast<std::size_t>(kMaxCommandWords)) {
    set_error_number(error_from_errno(E2BIG));
    return false;
  }

  std::string dir;
  if (!dir_dos.empty()) {
    if (!resolve_path(dir_dos, dir)) return false;
    if (dir.empty()) dir.push_back('.');
    if (dir.back() != '/') dir.push_back('/');
  }

  std::vector<std::string> args;
  args.reserve(words.size());
  for (std::string& word : words) {
    if (has_wildcard(word)) {
      expand_word(word, dir, args);
    } else {
      args.push_back(std::move(word));
    }
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) {
    set_error_number(error_from_errno(rc));
    return false;
  }
  if (!dir.empty()) rc = posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  if (rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    set_error_number(error_from_errno(rc));
    return false;
  }

  // Output written before the child starts must appear before the child's output.
  std::fflush(stdout);
  std::fflush(stderr);

  auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    set_error_number(error_from_errno(rc));
    return false;
  }

  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  if (stats) {
    stats->seconds += elapsed.count();
    ++stats->runs;
  }
  if (waited < 0) {
    set_error_from_errno();
    return false;
  }
  if (WIFEXITED(status)) {
    exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit_code = 128 + WTERMSIG(status);
  }
  return true;
}

std::string command_shell() { return env_or("COMSPEC", "SHELL", "/bin/sh"); }

std::string text_editor() { return env_or("VISUAL", "EDITOR", "edit"); }

}  // namespace host
