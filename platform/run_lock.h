// The run lock of a work directory: an exclusive flock on one file (tambrl.lck). The file is made
// when missing and never deleted; the kernel drops the lock when its holder ends, however it
// ends, so a killed run leaves no stale lock. The holder writes its program name and process id
// into the file, so that a run that has to wait can say for whom.
//
// A holder may hand its lock down to a child program it waits for (the setup program starting a
// toss): the child inherits the open descriptor and the environment variable kLockFdVariable
// names it. The child takes it over only when that descriptor is open on the very lock file it
// was going to take and really holds its lock.
#pragma once

#include <string>
#include <string_view>

namespace host {

inline constexpr const char* kLockFdVariable = "TAMBRL_LOCK_FD";

class RunLock {
 public:
  enum Result { kTaken, kBusy, kFailed };

  RunLock() = default;
  ~RunLock() { close(); }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Opens the lock file (made when missing; a link or anything but a plain file is refused) and
  // tries once, without waiting, to take its lock. kFailed with the error number set when the
  // file cannot be made or opened.
  Result try_take(std::string_view dos_path);

  // Takes over the lock handed down by the parent program, when kLockFdVariable names a
  // descriptor open on this lock file that holds its lock. Then the variable is removed and the
  // descriptor is no longer passed on to this run's own children. False when there is none.
  bool adopt_handed_down(std::string_view dos_path);

  // Writes "<program> <pid>" into the lock file. False (error number set) when it fails.
  bool write_holder(std::string_view program);

  bool held() const { return held_; }
  // True when the lock was taken over from the parent (the parent still holds it too).
  bool handed_down() const { return handed_down_; }

  // Closes the descriptor. The kernel releases the lock when no process holds the descriptor
  // any more (a child that was handed the lock keeps it until it ends).
  void close();

  // While an object lives, the lock passes to the children started: the descriptor stays open
  // across exec and kLockFdVariable names it. Nothing happens when the lock is not held.
  class HandDown {
   public:
    explicit HandDown(const RunLock& lock);
    ~HandDown();
    HandDown(const HandDown&) = delete;
    HandDown& operator=(const HandDown&) = delete;

   private:
    int fd_ = -1;
    bool had_variable_ = false;
    std::string old_value_;
  };

 private:
  int fd_ = -1;
  bool held_ = false;
  bool handed_down_ = false;
};

// Who holds the lock, as the lock file names it: "tbsetup (PID 4711)"; empty when the file is
// missing, empty or names no program.
std::string read_lock_holder(std::string_view dos_path);

}  // namespace host
