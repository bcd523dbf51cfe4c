// Child processes: outside programs (archivers, the repack program, the command shell, the
// editor) are started from a command line, without a shell, and waited for.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Time spent in children, added up by the runner.
struct ChildStats {
  double seconds = 0;  // wall-clock seconds
  int runs = 0;        // children that were started
};

// Most words a command line may have.
inline constexpr int kMaxCommandWords = 50;

// One argument of a command as it was filled in from its template.
struct CommandWord {
  std::string text;  // the argument as it stands
  // The word as a glob(3) pattern when the template's own part of it holds '*' or '?' (values put
  // into it made literal), or a value that is the program's own pattern; empty: never expanded.
  std::string glob;
};
using Command = std::vector<CommandWord>;

// A token of a command template and what it stands for.
struct CommandToken {
  std::string_view name;   // "$ARCHIVE$", matched without regard to case
  std::string_view value;  // put into the word as it stands, whatever it holds
  // The value is a wildcard pattern of the program's own ("*.*" for all files), expanded like the
  // template's wildcards; a value from anywhere else is never expanded.
  bool pattern = false;
};

// Splits a command template at runs of blanks and tabs into words first, and only then replaces
// the tokens inside each word, left to right and never inside a value already put in: a value is
// thus part of exactly one argument, however many blanks, quotes or wildcards it holds. A word
// that is empty after filling (a token that inserts nothing) is dropped.
Command fill_command(std::string_view command_template, std::span<const CommandToken> tokens = {});

// The words joined by blanks, as the log shows a command.
std::string command_text(const Command& command);

// Runs a command and waits for it to end.
//
// At most kMaxCommandWords words (more: false, error number 2; no word at all: false, error
// number 9). The first word names the program, looked up on PATH. A word with a glob pattern is
// expanded like a shell glob, sorted, in the directory the child runs in when it matches anything
// (a relative pattern gives names relative to that directory); otherwise it is passed as it
// stands. Nothing else of a shell is imitated.
//
// dir_dos is the DOS-form directory the child runs in (empty: the current directory); the
// parent's own directory does not change. The child inherits standard input, output and error
// output, the environment and the terminal; stdio buffers are flushed before it starts. It ends
// with the program: when the program is killed (or the thread that started it ends) the child
// gets SIGKILL, so that no archiver of a killed run goes on working on files the next run handles.
// Its own children are its matter.
//
// True when the child was started and waited for: exit_code is its exit status, or 128 plus the
// signal number when a signal ended it (as a shell reports it). False with the error number set
// when the directory is unknown or the program cannot be started (missing program: 1); then
// exit_code is -1. The child's wall-clock time and one run are added to *stats when given.
bool run_command(const Command& command, std::string_view dir_dos, int& exit_code,
                 ChildStats* stats = nullptr);

// A command line without tokens (split at blanks, its own wildcards expanded) run as above.
bool run_child(std::string_view command_line, std::string_view dir_dos, int& exit_code,
               ChildStats* stats = nullptr);

// The command shell: $COMSPEC, else $SHELL, else "/bin/sh".
std::string command_shell();

// The text editor: $VISUAL, else $EDITOR, else "edit".
std::string text_editor();

}  // namespace host
