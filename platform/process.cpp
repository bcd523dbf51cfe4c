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

bool has_wildcard(std::string_view word) { return word.find_first_of("*?") != std::string_view::npos; }

// Text made literal for glob(3): its own special characters escaped.
std::string glob_literal(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool token_at(std::string_view word, std::size_t i, std::string_view name) {
  if (name.empty() || i + name.size() > word.size()) return false;
  for (std::size_t k = 0; k < name.size(); ++k) {
    if (fold(word[i + k]) != fold(name[k])) return false;
  }
  return true;
}

// Appends the names the word's pattern matches, or the word itself when it matches nothing. dir
// is the host directory of the child with a trailing '/' (empty: the current directory). A
// relative pattern is matched inside dir and its results keep the form relative to dir.
void expand_word(const CommandWord& word, const std::string& dir, std::vector<std::string>& out) {
  bool relative = !dir.empty() && word.glob.front() != '/';
  std::string pattern = relative ? glob_literal(dir) + word.glob : word.glob;
  glob_t g{};
  if (glob(pattern.c_str(), 0, nullptr, &g) != 0) {
    globfree(&g);
    out.push_back(word.text);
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

Command fill_command(std::string_view command_template, std::span<const CommandToken> tokens) {
  Command command;
  for (const std::string& part : split_words(command_template)) {
    CommandWord word;
    std::string pattern;  // the word for glob(3): the template's text, values made literal
    bool expand = false;
    for (std::size_t i = 0; i < part.size();) {
      const CommandToken* hit = nullptr;
      for (const CommandToken& t : tokens) {
        if (token_at(part, i, t.name)) {
          hit = &t;
          break;
        }
      }
      if (hit) {
        word.text += hit->value;
        pattern += hit->pattern ? std::string(hit->value) : glob_literal(hit->value);
        expand = expand || (hit->pattern && has_wildcard(hit->value));
        i += hit->name.size();
      } else {
        word.text += part[i];
        pattern += part[i];
        expand = expand || part[i] == '*' || part[i] == '?';
        ++i;
      }
    }
    if (word.text.empty()) continue;
    if (expand) word.glob = std::move(pattern);
    command.push_back(std::move(word));
  }
  return command;
}

std::string command_text(const Command& command) {
  std::string out;
  for (const CommandWord& w : command) {
    if (!out.empty()) out += ' ';
    out += w.text;
  }
  return out;
}

bool run_child(std::string_view command_line, std::string_view dir_dos, int& exit_code,
               ChildStats* stats) {
  return run_command(fill_command(command_line), dir_dos, exit_code, stats);
}

bool run_command(const Command& words, std::string_view dir_dos, int& exit_code, ChildStats* stats) {
  exit_code = -1;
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
  for (const CommandWord& word : words) {
    if (!word.glob.empty()) {
      expand_word(word, dir, args);
    } else {
      args.push_back(word.text);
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
