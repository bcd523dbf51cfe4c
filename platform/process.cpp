#include "platform/process.h"

#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The paths execvp would try for the program, in its order: the name itself when it holds a
// '/', else the name in each directory of PATH (an empty entry is the current directory).
std::vector<std::string> program_candidates(const std::string& name) {
  if (name.find('/') != std::string::npos) return {name};
  const char* env = std::getenv("PATH");
  const std::string_view path = env ? env : "/bin:/usr/bin";
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    std::size_t colon = path.find(':', pos);
    std::string dir(path.substr(pos, colon == std::string_view::npos ? colon : colon - pos));
    out.push_back(dir.empty() ? name : dir + "/" + name);
    if (colon == std::string_view::npos) break;
    pos = colon + 1;
  }
  return out;
}

// Starts the program in a child that ends with the parent: a killed run leaves no archiver
// working on files the next run handles. The child gets SIGKILL when the parent dies (also when
// it died before the child could ask for that), runs in dir when given, and inherits standard
// input, output and error output, the environment and the terminal. The pid, or -1 with the
// error number set (a program that cannot be started is reported by the child through a pipe
// that its exec closes).
pid_t start_child(const std::vector<std::string>& candidates, char* const argv[],
                  const std::string& dir) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    set_error_from_errno();
    return -1;
  }
  std::vector<const char*> paths;
  paths.reserve(candidates.size());
  for (const std::string& c : candidates) paths.push_back(c.c_str());
  const char* const chdir_to = dir.empty() ? nullptr : dir.c_str();

  // No signal handler of the parent runs in the child before its program does.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    ::close(report[0]);
    int err = 0;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) err = errno;
    if (getppid() != parent) _exit(127);  // the parent is gone already
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (err == 0 && chdir_to && chdir(chdir_to) != 0) err = errno;
    if (err == 0) {
      err = ENOENT;
      bool denied = false;
      for (const char* path : paths) {
        execve(path, argv, environ);
        if (errno == EACCES) {
          denied = true;
        } else if (errno != ENOENT && errno != ENOTDIR) {
          err = errno;
          break;
        }
      }
      if (err == ENOENT && denied) err = EACCES;
    }
    while (::write(report[1], &err, sizeof err) < 0 && errno == EINTR) {
    }
    _exit(127);
  }
  const int fork_errno = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    set_error_number(error_from_errno(fork_errno));
    return -1;
  }
  int err = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    set_error_number(error_from_errno(err));
    return -1;
  }
  return pid;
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

  // Output written before the child starts must appear before the child's output.
  std::fflush(stdout);
  std::fflush(stderr);

  auto started = std::chrono::steady_clock::now();
  const pid_t pid = start_child(program_candidates(args.front()), argv.data(), dir);
  if (pid < 0) return false;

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
