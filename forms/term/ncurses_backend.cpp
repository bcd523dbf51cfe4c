#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include "forms/term/ncurses_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "forms/term/key_decoder.h"
#include "platform/cp437.h"

namespace forms {

namespace {

// The one back end that has the terminal; the signal handlers and the exit hook restore it.
NcursesBackend* g_active = nullptr;
int g_active_out_fd = -1;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                            SIGBUS, SIGFPE,  SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
struct sigaction g_previous[kSignalCount];
bool g_handlers_installed = false;
bool g_exit_hook = false;

// A resize of the terminal: the handler only notes it and wakes the waiting poll through a pipe;
// the back end takes the new size at its next poll or present.
volatile sig_atomic_t g_resized = 0;
int g_wake_pipe[2] = {-1, -1};
struct sigaction g_previous_winch;

void on_winch(int) {
  int saved = errno;
  g_resized = 1;
  if (g_wake_pipe[1] >= 0) {
    char c = 0;
    [[maybe_unused]] ssize_t w = ::write(g_wake_pipe[1], &c, 1);
  }
  errno = saved;
}

void install_winch_handler() {
  if (g_wake_pipe[0] < 0 && ::pipe(g_wake_pipe) == 0) {
    for (int fd : g_wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &g_previous_winch);
}

void remove_winch_handler() { sigaction(SIGWINCH, &g_previous_winch, nullptr); }

void drain_wake_pipe() {
  char buf[64];
  if (g_wake_pipe[0] >= 0)
    while (::read(g_wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

// Shown instead of the screen while the terminal is smaller than the screen.
constexpr wchar_t kTooSmall[] = L"Das Fenster ist zu klein: 80\u00d725 Zeichen n\u00f6tig.";

constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";

void write_all(int fd, const char* s, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

void restore_signal_handlers() {
  if (!g_handlers_installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_handlers_installed = false;
}

// Gives the terminal back, then lets the signal take its previous course: the handler that was
// installed before is called, or the default action ends the program.
void on_signal(int sig) {
  if (g_active) {
    write_all(g_active_out_fd, kMouseOff, sizeof(kMouseOff) - 1);
    endwin();
    g_active = nullptr;
  }
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] != sig) continue;
    struct sigaction prev = g_previous[i];
    restore_signal_handlers();
    if (prev.sa_handler != SIG_IGN && prev.sa_handler != SIG_DFL) {
      if (prev.sa_flags & SA_SIGINFO) {
        // Called without the siginfo of the original signal: re-raise instead, which reaches
        // the restored handler with proper arguments.
        raise(sig);
      } else {
        prev.sa_handler(sig);
      }
      return;
    }
    if (prev.sa_handler == SIG_IGN) return;
    raise(sig);  // default action, now that our handler is gone
    return;
  }
}

void install_signal_handlers() {
  if (g_handlers_installed) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
  g_handlers_installed = true;
}

void stop_at_exit() {
  if (g_active) g_active->stop();
}

// Code page 437 glyphs need a UTF-8 locale for the wide-character output of ncursesw.
void ensure_utf8_locale() {
  std::setlocale(LC_ALL, "");
  const char* cs = nl_langinfo(CODESET);
  if (cs && std::strcmp(cs, "UTF-8") == 0) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

// PC colour numbers (blue 1, red 4) in curses order (red 1, blue 4).
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

NcursesBackend::NcursesBackend(int in_fd, int out_fd, const char* term_type)
    : in_fd_(in_fd), out_fd_(out_fd), term_type_(term_type ? term_type : "") {}

NcursesBackend::~NcursesBackend() { stop(); }

bool NcursesBackend::start(std::string* error) {
  auto fail = [&](const char* msg) {
    if (error) *error = msg;
    return false;
  };
  if (running_) return true;
  if (g_active) return fail("another terminal back end is running");
  if (!isatty(out_fd_) || !isatty(in_fd_)) return fail("not a terminal");
  ensure_utf8_locale();
  int in_dup = dup(in_fd_), out_dup = dup(out_fd_);
  FILE* in = in_dup >= 0 ? fdopen(in_dup, "r") : nullptr;
  FILE* out = out_dup >= 0 ? fdopen(out_dup, "w") : nullptr;
  if (!in || !out) {
    if (in)
      fclose(in);
    else if (in_dup >= 0)
      close(in_dup);
    if (out)
      fclose(out);
    else if (out_dup >= 0)
      close(out_dup);
    return fail("cannot open the terminal");
  }
  // Our handlers go in first: ncurses then leaves SIGINT and SIGTERM alone instead of putting
  // in its own, which would end the program with exit code 1 and hide the signal.
  g_active_out_fd = out_fd_;
  install_signal_handlers();
  install_winch_handler();
  SCREEN* scr = newterm(term_type_.empty() ? nullptr : term_type_.c_str(), out, in);
  if (!scr) {
    remove_winch_handler();
    restore_signal_handlers();
    fclose(in);
    fclose(out);
    return fail("unknown terminal type");
  }
  set_term(scr);
  screen_ = scr;
  in_file_ = in;
  out_file_ = out;
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  curs_set(0);
  if (has_colors()) {
    start_color();
    many_colors_ = COLORS >= 16 && COLOR_PAIRS >= 129;
    if (many_colors_) {
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
          init_pair(static_cast<short>(1 + bg * 16 + fg),
                    static_cast<short>(kCursesColor[fg & 7] + (fg & 8)), kCursesColor[bg]);
    } else {
      for (int p = 1; p < 64 && p < COLOR_PAIRS; ++p)
        init_pair(static_cast<short>(p), kCursesColor[p % 8], kCursesColor[p / 8]);
    }
  }
  if (const char* clear = tigetstr(const_cast<char*>("clear"));
      clear && clear != reinterpret_cast<char*>(-1)) {
    // Written as it stands, without tputs: a padding mark "$<...>" is left out.
    clear_.clear();
    for (const char* p = clear; *p; ++p) {
      if (p[0] == '$' && p[1] == '<' && std::strchr(p, '>')) {
        p = std::strchr(p, '>');
        continue;
      }
      clear_ += *p;
    }
  }
  running_ = true;
  suspended_ = false;
  g_active = this;
  take_size();
  if (!g_exit_hook) {
    std::atexit(stop_at_exit);
    g_exit_hook = true;
  }
  mouse_reporting(mouse_wanted_);
  return true;
}

void NcursesBackend::mouse_reporting(bool on) {
  if (on == mouse_on_) return;
  std::fflush(static_cast<FILE*>(out_file_));
  if (on)
    write_all(out_fd_, kMouseOn, sizeof(kMouseOn) - 1);
  else
    write_all(out_fd_, kMouseOff, sizeof(kMouseOff) - 1);
  mouse_on_ = on;
}

void NcursesBackend::stop() {
  if (!running_) return;
  set_term(static_cast<SCREEN*>(screen_));
  if (!suspended_) {
    mouse_reporting(false);
    curs_set(1);
    endwin();
  }
  delscreen(static_cast<SCREEN*>(screen_));
  std::fclose(static_cast<FILE*>(in_file_));
  std::fclose(static_cast<FILE*>(out_file_));
  screen_ = in_file_ = out_file_ = nullptr;
  running_ = false;
  suspended_ = false;
  mouse_on_ = false;
  input_.clear();
  if (g_active == this) {
    g_active = nullptr;
    remove_winch_handler();
    restore_signal_handlers();
  }
}

void NcursesBackend::take_size() {
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
    if (rows_ != LINES || cols_ != COLS) resizeterm(rows_, cols_);
  } else {
    rows_ = LINES;
    cols_ = COLS;
  }
}

bool NcursesBackend::too_small() const { return rows_ < kScreenRows || cols_ < kScreenCols; }

void NcursesBackend::repaint(Screen& screen) {
  if (!running_ || suspended_) return;
  werase(stdscr);
  clearok(curscr, TRUE);
  screen.mark_all_dirty();
  present(screen);
}

void NcursesBackend::show_too_small() {
  werase(stdscr);
  int len = static_cast<int>(std::wcslen(kTooSmall));
  int col = cols_ > len ? (cols_ - len) / 2 : 0;
  mvwaddnwstr(stdscr, rows_ / 2, col, kTooSmall, cols_ - col);
  curs_set(0);
  wnoutrefresh(stdscr);
  doupdate();
}

bool NcursesBackend::check_resize(Screen* screen) {
  if (!g_resized) return false;
  g_resized = 0;
  drain_wake_pipe();
  if (!running_ || suspended_) return false;
  take_size();
  if (screen) repaint(*screen);
  return true;
}

void NcursesBackend::present(Screen& screen) {
  if (!running_ || suspended_) return;
  last_screen_ = &screen;
  if (g_resized) {
    g_resized = 0;
    drain_wake_pipe();
    take_size();
    werase(stdscr);
    clearok(curscr, TRUE);
    screen.mark_all_dirty();
  }
  if (too_small()) {
    show_too_small();  // the cells stay dirty and are drawn when the terminal is large again
    return;
  }
  if (screen.any_dirty()) {
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        if (!screen.dirty(c, r)) continue;
        Cell cell = screen.cell(c, r);
        int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
        attr_t a = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
        short pair = 0;
        wchar_t wc[2] = {static_cast<wchar_t>(cp437::kGlyph[cell.ch]), 0};
        if (many_colors_) {
          pair = static_cast<short>(1 + bg * 16 + fg);
        } else if (has_colors()) {
          if (fg & 8) a |= A_BOLD;
          pair = static_cast<short>(bg * 8 + (fg & 7));
          if (pair == 0) {  // black on black: a blank on black shows the same
            pair = 7;
            wc[0] = L' ';
          }
        } else {
          if (fg & 8) a |= A_BOLD;
          if (bg != 0) a |= A_REVERSE;
        }
        cchar_t cc;
        setcchar(&cc, wc, a, pair, nullptr);
        mvwadd_wch(stdscr, r - 1, c - 1, &cc);
      }
    }
    screen.clear_dirty();
  }
  int cc = screen.cursor_col(), cr = screen.cursor_row();
  bool show = screen.cursor_shown() && cc >= 1 && cc <= kScreenCols && cr >= 1 && cr <= kScreenRows;
  if (show) wmove(stdscr, cr - 1, cc - 1);
  curs_set(show ? 1 : 0);
  wnoutrefresh(stdscr);
  doupdate();
}

bool NcursesBackend::fill_input(int timeout_ms) {
  struct pollfd pfd[2] = {{in_fd_, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
  int n = ::poll(pfd, g_wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
  if (n <= 0 || !(pfd[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
  char buf[4096];
  ssize_t got = ::read(in_fd_, buf, sizeof buf);
  if (got <= 0) {
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal is gone: answer with Escape so that every form unwinds.
      gone_ = true;
      input_ += '\x1b';
      return true;
    }
    return false;
  }
  input_.append(buf, static_cast<std::size_t>(got));
  return true;
}

bool NcursesBackend::poll(InputEvent& ev, int timeout_ms) {
  if (!running_) return false;
  int64_t deadline = timeout_ms < 0 ? 0 : now_ms() + timeout_ms;
  while (true) {
    if (g_resized && last_screen_) check_resize(last_screen_);
    if (!input_.empty()) {
      DecodeResult r = decode_input(input_, false);
      if (r.status == DecodeResult::Status::kNeedMore) {
        if (!fill_input(kEscapeDelayMs))
          r = decode_input(input_, true);
        else
          continue;
      }
      input_.erase(0, r.length > 0 ? r.length : 1);
      if (r.status == DecodeResult::Status::kEvent) {
        // Ctrl-L paints the whole screen anew, as in every full-screen program of the host.
        if (r.event.is_key() && r.event.key == keys::ctrl('L')) {
          if (last_screen_) repaint(*last_screen_);
          continue;
        }
        // While the terminal is too small nothing of the screen is visible: nothing is done blind.
        if (too_small() && !gone_) continue;
        ev = r.event;
        return true;
      }
      continue;
    }
    int wait = -1;
    if (timeout_ms >= 0) {
      wait = static_cast<int>(deadline - now_ms());
      if (wait < 0) wait = 0;
    }
    if (!fill_input(wait) && timeout_ms >= 0 && now_ms() >= deadline) return false;
  }
}

void NcursesBackend::beep(int, int) {
  if (running_ && !suspended_) ::beep();
}

void NcursesBackend::delay(int ms) {
  if (ms > 0) napms(ms);
}

void NcursesBackend::suspend() {
  if (!running_ || suspended_) return;
  mouse_reporting(false);
  curs_set(1);
  endwin();
  // The child starts on an empty terminal with the cursor top left, not below what the terminal
  // showed before this program or an earlier child.
  std::fflush(static_cast<FILE*>(out_file_));
  write_all(out_fd_, clear_.data(), clear_.size());
  suspended_ = true;
}

void NcursesBackend::resume(Screen& screen) {
  if (!running_) return;
  if (suspended_) {
    suspended_ = false;
    reset_prog_mode();
    clearok(curscr, TRUE);
    mouse_reporting(mouse_wanted_);
    g_resized = 1;  // the child may have left the terminal at another size
  }
  screen.mark_all_dirty();
  present(screen);
}

}  // namespace forms
