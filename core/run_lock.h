// The run lock of the work directory as the programs take it: tambrl for every command that
// works, the setup program for its whole session. A run that finds the directory busy says so
// on the terminal and in the log, for whom it waits, and waits up to the configured seconds.
#pragma once

#include <string>

#include "core/context.h"

namespace core {

// "Arbeitsverzeichnis %s ist belegt (tbsetup oder ein anderer Lauf)." with the work directory in
// host form: the waiting ran out.
extern const char* const kWorkDirBusy;

enum LockOutcome { kLockHeld = 0, kLockTimedOut = 1, kLockFailed = 2 };

// The lock file of the work directory (DOS form).
std::string lock_file_path(const Context& ctx);
// The work directory as the messages about the lock show it (host form).
std::string work_dir_shown(const Context& ctx);

// How long a run waits: the extension's "Warten auf Sperre" (600 seconds when 0), from the
// configuration when it is read, else from tambrl.cfg on disk (600 when that cannot be read).
int lock_wait_seconds(const Context& ctx);

// Takes ctx.run_lock unless it is held already: the one handed down by the parent program, else
// the lock file's own, waiting up to wait_seconds (polling) with a message when it is busy. Once
// taken, the lock file names `program` and this process. *waited tells whether the run had to
// wait (its configuration may have changed meanwhile). kLockTimedOut: nothing logged yet about
// the time-out (the caller ends with kWorkDirBusy); kLockFailed: the lock file could not be made
// or opened (reported).
LockOutcome take_run_lock(Context& ctx, const char* program, int wait_seconds,
                          bool* waited = nullptr);

}  // namespace core
