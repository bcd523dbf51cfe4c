/*
 * Stands in for a terminal in tests: events pushed into the script come out of poll() in the same
 * order, and present() copies the changed cells into a grid that tests can read. That grid follows
 * the screen only at a present, so later drawing does not show in it yet.
 */
#include "forms/term/headless_backend.h"

#include <cstdio>
#include <cstdlib>

#include "platform/cp437.h"

namespace forms {

void HeadlessBackend::push_key(Key k) { script_.push_back(InputEvent::of(k)); }

void HeadlessBackend::push_text(std::string_view ascii) {
  for (char c : ascii) push_key(Key{static_cast<uint8_t>(c), 0});
}

// One click takes two script entries, so script_left() rises by 2.
void HeadlessBackend::push_click(int col, int row, MouseButton button) {
  script_.push_back(InputEvent::of(MouseEvent{col, row, button, false}));
  script_.push_back(InputEvent::of(MouseEvent{col, row, button, true}));
}

void HeadlessBackend::push_event(const InputEvent& ev) { script_.push_back(ev); }

Cell HeadlessBackend::cell(int col, int row) const {
  if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return Cell{};
  return shown_[(row - 1) * kScreenCols + col - 1];
}

std::string HeadlessBackend::row_utf8(int row) const {
  std::string bytes;
  for (int c = 1; c <= kScreenCols; ++c) bytes.push_back(static_cast<char>(cell(c, row).ch));
  return cp437::glyphs_to_utf8(bytes);
}

std::string HeadlessBackend::text() const {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) out += row_utf8(r) + "\n";
  return out;
}

void HeadlessBackend::present(Screen& screen) {
  ++presents_;
  last_sent_ = 0;
  if (screen.any_dirty()) {
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c)
        if (screen.dirty(c, r)) {
          shown_[(r - 1) * kScreenCols + c - 1] = screen.cell(c, r);
          ++last_sent_;
        }
    // The marks are cleared only after the copy loop, which depends on them.
    screen.clear_dirty();
  }
  // Copied even when no cell changed, because cursor moves mark no cells.
  cursor_col_ = screen.cursor_col();
  cursor_row_ = screen.cursor_row();
  cursor_shown_ = screen.cursor_shown();
}

bool HeadlessBackend::poll(InputEvent& ev, int timeout_ms) {
  if (!script_.empty()) {
    ev = script_.front();
    script_.pop_front();
    return true;
  }
  // A read with a time limit reports its timeout at once, without waiting.
  if (timeout_ms >= 0) return false;
  // The first 10000 unlimited reads on an empty script get Escape; the next one aborts.
  if (++starved_ > 10000) {
    std::fprintf(stderr,
                 "headless back end: the key script is used up and the program keeps "
                 "waiting for keys\n");
    std::abort();
  }
  ev = InputEvent::of(keys::kEscape);
  return true;
}

void HeadlessBackend::beep(int hz, int ms) { beeps_.push_back(Beep{hz, ms}); }

void HeadlessBackend::delay(int ms) { delayed_ms_ += ms; }

void HeadlessBackend::suspend() { ++suspends_; }

void HeadlessBackend::resume(Screen& screen) {
  // Marking everything makes the following present send all 2000 cells.
  screen.mark_all_dirty();
  present(screen);
}

}  // namespace forms
