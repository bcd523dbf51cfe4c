// Child processes: outside programs (archivers, the repack program, the command shell, the
// editor) are started from a command line, without a shell, and waited for.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Time spent in children, added up by the runner.
struct ChildStats {
  double seconds = 0;  // wall-clock seconds
  int runs = 0;        // children that were started
};

// Most words a command line may have.
inline constexpr int kMaxCommandWords = 50;

// Runs a command line and waits for it to end.
//
// The line is split at runs of blanks and tabs into at most kMaxCommandWords words (more: false,
// error number 2; no word at all: false, error number 9). The first word names the program,
// looked up on PATH. A word holding '*' or '?' is expanded like a shell glob, sorted, in the
// directory the child runs in when it matches anything (a relative pattern gives names relative
// to that directory); otherwise it is passed as it stands. Nothing else of a shell is imitated.
//
// dir_dos is the DOS-form directory the child runs in (empty: the current directory); the
// parent's own directory does not change. The child inherits standard input, output and error
// output; stdio buffers are flushed before it starts.
//
// True when the child was started and waited for: exit_code is its exit status, or 128 plus the
// signal number when a signal ended it (as a shell reports it). False with the error number set
// when the directory is unknown or the program cannot be started (missing program: 1); then
// exit_code is -1. The child's wall-clock time and one run are added to *stats when given.
bool run_child(std::string_view command_line, std::string_view dir_dos, int& exit_code,
               ChildStats* stats = nullptr);

// The command shell: $COMSPEC, else $SHELL, else "/bin/sh".
std::string command_shell();

// The text editor: $VISUAL, else $EDITOR, else "edit".
std::string text_editor();

}  // namespace host
