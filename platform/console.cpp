#include "platform/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/cp437.h"

namespace console {

namespace {

int g_stdout_terminal = -1;  // forced answer for tests, -1 detects
bool g_screen_owned = false;  // a full-screen program draws the terminal
// Whether stdout and stderr are terminals, asked once (-1: not yet): the streams do not change
// while the program runs, and the question would cost a system call for every line.
int g_out_is_tty = -1;
int g_err_is_tty = -1;

bool is_tty(int& cached, int fd) {
  if (cached < 0) cached = isatty(fd) == 1 ? 1 : 0;
  return cached != 0;
}

// One output stream with the memory of a "\r" that ended the previous call on a non-terminal:
// it has already been written as "\n", so a "\n" starting the next call is the rest of "\r\n".
struct Stream {
  FILE* file;
  bool cr_pending = false;
};

Stream g_out{stdout};
Stream g_err{stderr};

std::string plain_steering(std::string_view text, bool& cr_pending) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n' && cr_pending) {
      cr_pending = false;
      continue;
    }
    cr_pending = false;
    if (c == '\r') {
      out += '\n';
      cr_pending = true;
    } else if (c != '\b') {
      out += c;
    }
  }
  return out;
}

void write_to(Stream& s, std::string_view cp437, bool terminal) {
  std::string text = cp437::to_utf8(cp437);
  if (!terminal) {
    text = plain_steering(text, s.cr_pending);
  } else {
    s.cr_pending = false;
  }
  // Messages before an error stay before it where both streams go to one place (cron's mail).
  if (s.file == stderr) std::fflush(stdout);
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), s.file);
  // A terminal shows every line at once; a file or pipe gets the output in large blocks (written
  // out before a child process runs, before an error, and at the end).
  if (terminal || s.file == stderr) std::fflush(s.file);
}

// Waits up to timeout_ms (negative: without limit) for standard input to become readable.
bool wait_input(int timeout_ms) {
  using clock = std::chrono::steady_clock;
  auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int wait = -1;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int n = poll(&p, 1, wait);
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// One byte of standard input, -1 when none is there.
int read_byte() {
  unsigned char b = 0;
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, &b, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? b : -1;
}

// The bytes of a sequence that a terminal sends together arrive within this time.
constexpr int kSequenceGapMs = 25;

int read_key_raw(int timeout_ms) {
  if (!wait_input(timeout_ms)) return -1;
  int b = read_byte();
  if (b < 0) return -1;
  if (b == 0x1B) {
    // Cursor and function keys: swallow the rest of the sequence so it does not count as keys.
    while (wait_input(kSequenceGapMs) && read_byte() >= 0) {
    }
    return 0x1B;
  }
  if (b >= 0xC2 && b <= 0xF4) {
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    std::string utf8(1, static_cast<char>(b));
    while (more-- > 0 && wait_input(kSequenceGapMs)) {
      int c = read_byte();
      if (c < 0) break;
      utf8 += static_cast<char>(c);
    }
    std::string cp = cp437::from_utf8(utf8);
    return cp.size() == 1 ? static_cast<unsigned char>(cp[0]) : '?';
  }
  return b;
}

}  // namespace

void out(std::string_view cp437) {
  if (!g_screen_owned) write_to(g_out, cp437, stdout_is_terminal());
}

void err(std::string_view cp437) {
  if (!g_screen_owned) write_to(g_err, cp437, is_tty(g_err_is_tty, STDERR_FILENO));
}

void progress(std::string_view cp437) {
  if (!g_screen_owned && stdout_is_terminal()) write_to(g_out, cp437, true);
}

void set_screen_owned(bool owned) { g_screen_owned = owned; }

bool stdout_is_terminal() {
  if (g_stdout_terminal >= 0) return g_stdout_terminal != 0;
  return is_tty(g_out_is_tty, STDOUT_FILENO);
}

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

void set_stdout_terminal_for_testing(int flag) { g_stdout_terminal = flag; }

void redetect_terminals() {
  g_out_is_tty = -1;
  g_err_is_tty = -1;
}

int read_key(int timeout_ms) {
  flush();  // the prompt must be visible while we wait
  termios saved;
  if (!stdin_is_terminal() || tcgetattr(STDIN_FILENO, &saved) != 0) return -1;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);  // Enter gives 13, as the DOS keyboard did
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return -1;
  int key = read_key_raw(timeout_ms);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return key;
}

void flush() {
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace console
