// Redrawing a scroll-box page through the ncurses back end into a pseudo-terminal: a page of 16
// rows of 78 cells that all change, against a redraw where nothing changed. The counters show
// the bytes the terminal received and the cells the back end sent per redraw.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "forms/screen.h"
#include "forms/term/ncurses_backend.h"
#include "forms/window.h"
#include "platform/text.h"

namespace {

using namespace forms;

// A pseudo-terminal whose far end is read all the time by a thread that counts the bytes.
class Pty {
 public:
  Pty() {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, &ws) == 0;
    if (ok_) reader_ = std::thread([this] { drain(); });
  }
  ~Pty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (ok_) {
      close(slave_);
      close(master_);
    }
  }
  bool ok() const { return ok_; }
  int slave() const { return slave_; }
  // Bytes received so far, once the terminal has been quiet for a moment.
  long settled_bytes() {
    long last = -1;
    while (bytes_.load() != last) {
      last = bytes_.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return last;
  }

 private:
  void drain() {
    char buf[65536];
    while (!stop_) {
      struct pollfd p {
        master_, POLLIN, 0
      };
      if (::poll(&p, 1, 10) <= 0) continue;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) bytes_ += n;
    }
  }
  int master_ = -1, slave_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<long> bytes_{0};
  std::thread reader_;
};

// One page of a scroll box: 16 rows of 78 cells in the row colours, one row highlighted. page
// selects the content, so consecutive pages differ in every cell.
void draw_page(Screen& s, int page) {
  for (int r = 0; r < 16; ++r) {
    std::string row =
        text::sformat("%-8s %-40.40s %5d %c%-20s", page % 2 ? "Fido" : "Area",
                      page % 2 ? "Dateien der Woche"_cp : "Neue Programme für DOS"_cp,
                      page * 100 + r, page % 2 ? 'x' : ' ', page % 2 ? "Grüße"_cp : "Test");
    row.resize(78, page % 2 ? '.' : ' ');
    uint8_t attr = make_attr(page % 2 ? kBlue : kCyan, page % 2 ? kCyan : kBlue);
    s.write_text(2, 5 + r, row, attr);
  }
  s.xor_attr(2, 5 + page % 16, 78, 1, 127);
}

template <bool kChange>
void BM_ScrollBoxRedraw(benchmark::State& state) {
  Pty pty;
  NcursesBackend backend(pty.slave(), pty.slave(), "xterm-256color");
  backend.set_mouse(false);
  std::string error;
  if (!pty.ok() || !backend.start(&error)) {
    state.SkipWithError(("no terminal: " + error).c_str());
    return;
  }
  Screen screen;
  TextWindow w;
  window_init(w);
  window_open(screen, w, 1, 3, 78, 20, kWindowNoWrap, kFrameDouble);
  draw_page(screen, 0);
  backend.present(screen);
  long before = pty.settled_bytes();
  int page = 0;
  long cells = 0;
  for (auto _ : state) {
    if (kChange) draw_page(screen, ++page);
    cells += screen.dirty_count();
    backend.present(screen);
  }
  long bytes = pty.settled_bytes() - before;
  backend.stop();
  double n = static_cast<double>(state.iterations());
  state.counters["bytes_per_redraw"] = static_cast<double>(bytes) / n;
  state.counters["cells_per_redraw"] = static_cast<double>(cells) / n;
}

BENCHMARK_TEMPLATE(BM_ScrollBoxRedraw, true)->Name("ScrollBoxPage/all_16x78_changed");
BENCHMARK_TEMPLATE(BM_ScrollBoxRedraw, false)->Name("ScrollBoxPage/unchanged");

}  // namespace

BENCHMARK_MAIN();
