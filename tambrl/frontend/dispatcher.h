// The command line of tambrl: command words, each followed by its parameters, run from left to
// right; the general help and the per-command help check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"

namespace frontend {

enum Command {
  kNoCommand = 0,
  kToss,
  kScan,
  kHatch,
  kNotify,
  kNewFileHatch,
  kClean,
  kCommandCount
};

// A command's handler gets the parameters that follow its word; 0 for success.
using CommandHandler = int (*)(core::Context& ctx, const std::vector<std::string>& params);

struct CommandTable {
  CommandHandler handlers[kCommandCount] = {};  // indexed by Command; null: not available
};

// The number of the command word (compared without regard to case, whole words only), else 0.
int command_from_word(std::string_view word);
// Upper-case name of a command number.
const char* command_word(int command);

// Runs every command of the command line; the OR of the handlers' results, 0 after a help
// request, 1 after an unknown command word.
int run_commands(core::Context& ctx, std::vector<std::string> args, const CommandTable& table);

// The general help, pausing every 22 lines; lines_on_screen is counted as already shown.
void show_help(int lines_on_screen);

// The help check at the start of every handler: with fewer than min_params parameters, or with
// a parameter that is exactly "-?" or "/?", the text is printed and 1 is returned.
int command_help(const char* help_text, const std::vector<std::string>& params, int min_params);

// Called by every command after its help check, before it touches the records: the run takes
// the work directory's lock and keeps it to its end (a later command finds it held). While
// another run or the setup program holds it, this one waits up to the configured seconds and
// then ends with exit code 2; after a wait the configuration is read again, since the other may
// have changed it.
void hold_run_lock(core::Context& ctx);

// Waits for a key or for the seconds to pass, showing the seconds left. The key's code, or -1.
// Without a terminal on standard input it returns -1 at once.
int wait_key(int seconds);

}  // namespace frontend
