#include "platform/released_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace host::released {

namespace {

// More references than this waiting for the thread: the next one is dropped here, so that a run
// deleting many files at once never holds more descriptors than this.
constexpr std::size_t kMaxWaiting = 64;
// The thread is woken when this many are waiting, not for each one: waking it is a system call.
constexpr std::size_t kWakeAt = 8;

struct Dropper {
  std::mutex lock;
  std::condition_variable work;
  std::condition_variable done;
  std::deque<int> waiting;
  int dropping = 0;
  bool started = false;
  bool no_thread = false;
};

// Never destroyed: the thread may still be at work while the program ends, and the kernel drops
// whatever is left at exit.
Dropper* g_dropper = nullptr;

// A child made by fork has no such thread; it starts afresh (leaving its copy alone, whose lock
// may have been held at the fork).
void after_fork_in_child() { g_dropper = nullptr; }

void run(Dropper* d) {
  std::unique_lock<std::mutex> guard(d->lock);
  for (;;) {
    d->work.wait(guard, [d] { return !d->waiting.empty(); });
    const int fd = d->waiting.front();
    d->waiting.pop_front();
    ++d->dropping;
    guard.unlock();
    ::close(fd);
    guard.lock();
    --d->dropping;
    if (d->waiting.empty() && d->dropping == 0) d->done.notify_all();
  }
}

Dropper& dropper() {
  if (!g_dropper) {
    static bool registered = false;
    if (!registered) registered = ::pthread_atfork(nullptr, nullptr, after_fork_in_child) == 0;
    g_dropper = new Dropper;
  }
  return *g_dropper;
}

}  // namespace

int hold(const std::string& path, const struct stat* known) {
  if (known && (!S_ISREG(known->st_mode) || known->st_blocks == 0)) return -1;
  return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

void let_go(int fd) {
  if (fd < 0) return;
  Dropper& d = dropper();
  std::unique_lock<std::mutex> guard(d.lock);
  if (!d.started && !d.no_thread) {
    try {
      std::thread(run, &d).detach();
      d.started = true;
    } catch (const std::system_error&) {
      d.no_thread = true;
    }
  }
  if (!d.started || d.waiting.size() >= kMaxWaiting) {
    guard.unlock();
    ::close(fd);
    return;
  }
  d.waiting.push_back(fd);
  if (d.waiting.size() >= kWakeAt) d.work.notify_one();
}

void wait_until_done() {
  if (!g_dropper) return;
  Dropper& d = *g_dropper;
  std::unique_lock<std::mutex> guard(d.lock);
  d.work.notify_one();  // fewer than would wake it may be waiting
  d.done.wait(guard, [&d] { return d.waiting.empty() && d.dropping == 0; });
}

}  // namespace host::released
