/*
 * Cuts the argument list into command words with their parameters and runs the handlers from left
 * to right, collecting their results by OR. A handler comes back here for its help check
 * (command_help) and then for the lock (hold_run_lock), which stays held for the commands after
 * it. Both kinds of help go through print_paged, which pauses in wait_key.
 */
#include "tambrl/frontend/dispatcher.h"

#include "core/config_file.h"
#include "core/errors.h"
#include "core/run_lock.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace frontend {

namespace {

// In the order of the Command enum: the index of a word is its command number and also selects the
// handler in CommandTable.
const char* const kWords[kCommandCount] = {"",       "TOSS",         "SCAN", "HATCH",
                                           "NOTIFY", "NEWFILEHATCH", "CLEAN"};

const char* const kHelpText =
    "Tambrelux kennt folgende Parameter:\n\n"
    "■ TOSS\n"
    "■ SCAN\t\t[/f]\n"
    "■ HATCH\t\t<Area> <Datei> [/d:\"Beschr.\"] [/m:xxx] [/r[:Datei]] [/n]\n"
    "■ NOTIFY\t</t:Adresse|/n:\"Name\"> [/d] [/a] [/l] [/q] [/u] [/h] [/s] [/x]\n"
    "■ NEWFILEHATCH  <Area> [Datum] [/s] [/i]\n"
    "■ CLEAN\t\t</p> </t> </m> </d> </a>\n\n"
    "Es kann mehr als ein Kommando gefolgt von seinen Parametern angegeben werden.\n"
    "Sie werden dann von links nach rechts ausgeführt.\n\n"
    "Beispiele:\n\n"
    "TAMBRL SCAN TOSS\n"
    "TAMBRL HATCH NODELIST nodelist.* /d:\"Nodelist Update\" /r /m:NODELIST\n\n"
    "TAMBRL HATCH @option.lst\n\n"
    "\"TAMBRL COMMAND -?\" liefert detaillierte Informationen zu jedem Kommando.\n\n"_cp;

// Prints the text line by line; after every `page` lines it pauses for 30 seconds or a key.
void print_paged(std::string_view text, int lines, int page) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    // The piece includes its line feed; a last line without one runs to the end of the text, so
    // start moves on in every pass.
    std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    console::out(text.substr(start, end - start));
    start = end;
    // The count has to exceed page: starting at 6 with page 22, the first pause follows the 17th
    // line printed.
    if (nl != std::string_view::npos && ++lines > page) {
      wait_key(30);
      lines = 0;
    }
  }
}

}  // namespace

int command_from_word(std::string_view word) {
  // Starts at 1 because entry 0 stands for no command; an empty argument therefore counts as a
  // parameter.
  for (int i = 1; i < kCommandCount; ++i) {
    if (text::equal_nocase(word, kWords[i])) return i;
  }
  return kNoCommand;
}

const char* command_word(int command) {
  return command > 0 && command < kCommandCount ? kWords[command] : "";
}

void show_help(int lines_on_screen) {
  console::out("\n");
  print_paged(kHelpText, lines_on_screen, 22);
}

int command_help(const char* help_text, const std::vector<std::string>& params, int min_params) {
  bool asked = false;
  int page = 22;
  if (static_cast<int>(params.size()) < min_params) {
    asked = true;
    page = 18;
  } else {
    for (auto it = params.rbegin(); it != params.rend(); ++it) {
      if (*it == "-?" || *it == "/?") {
        asked = true;
        break;
      }
    }
  }
  if (!asked) return 0;
  print_paged(help_text, 0, page);
  console::out("\n");
  return 1;
}

namespace {

// The files of the work directory that are written whole under a temporary name
// ".<name>.XXXXXX" and then renamed.
constexpr const char* kWholeFiles[] = {"tambrl.cfg", "groups.tb",    "areas.tb", "users.tb",
                                       "userarea.tb", "dupefile.dat", "toss.jnl", "bso.pending"};

// A temporary name left by a run that was killed while writing: nobody else writes there while
// this run holds the lock.
bool is_interrupted_write(std::string_view name) {
  // The shortest match is a dot, one letter, a dot and six characters, 9 in all. For
  // ".areas.tb.Ab12Cd" (16 characters) the second dot is at index 9 and the base is the 8
  // characters "areas.tb".
  if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
  const std::string_view base = name.substr(1, name.size() - 8);
  for (const char* whole : kWholeFiles) {
    if (text::equal_nocase(base, whole)) return true;
  }
  return false;
}

void remove_interrupted_writes(core::Context& ctx) {
  std::vector<host::DirEntry> entries;
  // Cleaning up is optional: a directory that cannot be listed, or a file that cannot be removed,
  // does not stop the run.
  if (!host::list_directory(ctx.work_path, entries, host::Listing::kNamesAndKinds)) return;
  for (const host::DirEntry& e : entries) {
    if (!e.regular || !is_interrupted_write(e.name)) continue;
    const std::string path = ctx.work_path + e.name;
    if (host::remove_file(path)) {
      core::log_msg(ctx, 2, "Entferne \"%s\" eines abgebrochenen Laufs.", path.c_str());
    }
  }
}

}  // namespace

void hold_run_lock(core::Context& ctx) {
  // A later command of the same run leaves here, so neither the configuration nor the leftovers
  // are handled twice.
  if (ctx.run_lock.held()) return;
  bool waited = false;
  switch (core::take_run_lock(ctx, "tambrl", core::lock_wait_seconds(ctx), &waited)) {
    case core::kLockHeld:
      break;
    // exit_program does not return, so this case and the next need no break.
    case core::kLockTimedOut:
      core::exit_program(ctx, 2, core::kWorkDirBusy, core::work_dir_shown(ctx).c_str());
    case core::kLockFailed:
      core::exit_program(ctx, 2);
  }
  if (waited) {
    // tambrl_main read the configuration before the lock was held, so it may be out of date after
    // a wait. The log file already open stays in use, but a changed log_level applies from the
    // next message, since Log looks it up each time.
    ctx.flags.loaded[core::kKindConfig] = false;
    if (core::config_read(ctx) != 0 || core::config_check(ctx) != 0) core::exit_program(ctx, 2);
  }
  remove_interrupted_writes(ctx);
}

int wait_key(int seconds) {
  if (!console::stdin_is_terminal()) return -1;
  for (int left = seconds; left > 0; --left) {
    // Three digits, then three backspaces: the cursor returns to the start of the number and the
    // next one overwrites it.
    console::progress(text::sformat("%3i\b\b\b", left));
    int key = console::read_key(1000);
    if (key >= 0) {
      console::progress("  0\b\b\b");
      return key;
    }
  }
  console::progress("  0\b\b\b");
  return -1;
}

int run_commands(core::Context& ctx, std::vector<std::string> args, const CommandTable& table) {
  // Looks at the first argument only, and only at its first two characters, so "-help" works too.
  // A "-?" after a command word goes to that command's handler.
  if (!args.empty() && args[0].size() >= 2 && (args[0][0] == '-' || args[0][0] == '/') &&
      (args[0][1] == '?' || args[0][1] == 'h' || args[0][1] == 'H')) {
    show_help(6);
    return 0;
  }
  int result = 0;
  std::size_t i = 0;
  while (i < args.size()) {
    args[i] = text::to_upper(args[i]);
    int command = command_from_word(args[i]);
    // Only the first argument can end up here, before anything has run, because i later stops only
    // on known words. A misspelt later word becomes a parameter of the command before it.
    if (command == kNoCommand) {
      core::log_msg(ctx, 0, "Ungültiges Kommando: \"%s\"!\n"_cp, args[i].c_str());
      show_help(4);
      return 1;
    }
    // For "SCAN /f TOSS" end stops at 2: SCAN gets "/f", and the next pass starts at TOSS.
    std::size_t end = i + 1;
    while (end < args.size() && command_from_word(args[end]) == kNoCommand) ++end;
    std::vector<std::string> params(args.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                    args.begin() + static_cast<std::ptrdiff_t>(end));
    console::out("\n");
    core::log_msg(ctx, 0, "Führe Kommando \"%s\" aus"_cp, args[i].c_str());
    console::out("\n");
    CommandHandler handler = table.handlers[command];
    if (handler) {
      // A failed command does not keep the following ones from running; the OR preserves its
      // failure.
      result |= handler(ctx, params);
    } else {
      core::log_msg(ctx, 0, "%s: nicht verfügbar"_cp, args[i].c_str());
      result |= 1;
    }
    i = end;
  }
  return result;
}

}  // namespace frontend
