/*
 * Takes the work directory's lock by trying, sleeping and trying again until it succeeds, fails or
 * runs past a deadline. The lock itself lives in ctx.run_lock, so a later call with the same
 * context finds it held and returns at once. lock_wait_seconds supplies the time limit and does
 * not need a loaded configuration, so it can be asked before the lock is taken.
 */
#include "core/run_lock.h"

#include <unistd.h>

#include "core/config_ext.h"
#include "core/errors.h"
#include "core/file_util.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"

namespace core {

const char* const kWorkDirBusy =
    "Arbeitsverzeichnis %s ist belegt (tbsetup oder ein anderer Lauf).";

namespace {

constexpr useconds_t kPollMicroseconds = 100000;

}  // namespace

std::string lock_file_path(const Context& ctx) {
  std::string path = "tambrl.lck";
  make_absolute(ctx, path);
  return path;
}

std::string work_dir_shown(const Context& ctx) {
  std::string shown = host::host_form(ctx.work_path);
  if (shown.empty()) shown = ctx.work_path;
  return shown;
}

int lock_wait_seconds(const Context& ctx) {
  if (ctx.flags.loaded[kKindConfig]) return effective_lock_wait_seconds(ctx.config_ext);
  std::string path = "tambrl.cfg";
  make_absolute(ctx, path);
  host::File f;
  ConfigTail tail{};
  ConfigExtension ext;
  // The extension lies right behind the fixed configuration record. If the file is missing or ends
  // early, ext keeps its initial values.
  if (f.open_regular(path) && f.seek(static_cast<int64_t>(kConfigRecordSize)) &&
      f.read_some(tail.data(), kConfigExtensionSize) == kConfigExtensionSize) {
    decode_config_extension(tail, ext);
  }
  return effective_lock_wait_seconds(ext);
}

LockOutcome take_run_lock(Context& ctx, const char* program, int wait_seconds, bool* waited) {
  if (waited) *waited = false;
  host::RunLock& lock = ctx.run_lock;
  if (lock.held()) return kLockHeld;
  const std::string path = lock_file_path(ctx);
  if (lock.adopt_handed_down(path)) return kLockHeld;

  // A monotonic clock keeps the wait unaffected by changes to the system time.
  const double deadline = host::monotonic_seconds() + wait_seconds;
  std::string shown_holder;
  bool told = false;
  for (;;) {
    host::RunLock::Result r = lock.try_take(path);
    if (r == host::RunLock::kFailed) {
      report_path_error(ctx, kCannotOpen, path);
      return kLockFailed;
    }
    if (r == host::RunLock::kTaken) break;
    const double left = deadline - host::monotonic_seconds();
    // Checked only after a try, so a wait of 0 seconds still makes one attempt.
    if (left <= 0) {
      lock.close();
      return kLockTimedOut;
    }
    // Whom the run waits for: said when it starts waiting and again when another holder
    // has the directory.
    std::string holder = host::read_lock_holder(path);
    // A holder that cannot be read causes no second message, which would otherwise come on every
    // poll.
    if (!told || (!holder.empty() && holder != shown_holder)) {
      std::string dir = work_dir_shown(ctx);
      // Adding 0.5 rounds to the nearest second: 599.97 left is shown as 600.
      log_msg(ctx, 0, "Arbeitsverzeichnis %s ist belegt von %s, warte bis zu %i Sekunden...",
              dir.c_str(), holder.empty() ? "einem anderen Lauf" : holder.c_str(),
              static_cast<int>(left + 0.5));
      told = true;
      shown_holder = holder;
    }
    if (waited) *waited = true;
    usleep(kPollMicroseconds);
  }
  // A lock file that this user may only read is locked all the same; it names nobody then.
  lock.write_holder(program);
  return kLockHeld;
}

}  // namespace core
