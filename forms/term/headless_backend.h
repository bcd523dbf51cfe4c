// The back end of the tests: events come from a script (a queue), presented cells are copied into
// a grid of its own that tests read, beeps and delays are recorded instead of made.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "forms/term/backend.h"

namespace forms {

class HeadlessBackend : public Backend {
 public:
  struct Beep {
    int hz;
    int ms;
  };

  // --- The script.
  void push_key(Key k);
  // Each byte a key with scan code 0 (use "\r" for Enter, "\x1b" for Escape).
  void push_text(std::string_view ascii);
  // A left, middle or right click: a press and a release at col,row.
  void push_click(int col, int row, MouseButton button = MouseButton::kLeft);
  void push_event(const InputEvent& ev);
  std::size_t script_left() const { return script_.size(); }

  // When the script is used up, a waiting read (negative timeout) gets Escape so that a test
  // ends instead of hanging; this counts those reads. After 10000 of them the test aborts.
  int starved_reads() const { return starved_; }

  void set_mouse_buttons(int n) { buttons_ = n; }

  // --- What was shown (the grid as of the last present).
  Cell cell(int col, int row) const;
  // A row with every cell drawn as its glyph (UTF-8).
  std::string row_utf8(int row) const;
  // All 25 rows, each followed by "\n", trailing blanks kept.
  std::string text() const;
  int presents() const { return presents_; }
  // Cells sent by the last present (the changed ones).
  int cells_sent_last() const { return last_sent_; }
  int cursor_col() const { return cursor_col_; }
  int cursor_row() const { return cursor_row_; }
  bool cursor_shown() const { return cursor_shown_; }

  const std::vector<Beep>& beeps() const { return beeps_; }
  int delayed_ms() const { return delayed_ms_; }
  int suspends() const { return suspends_; }

  // --- Backend
  void present(Screen& screen) override;
  bool poll(InputEvent& ev, int timeout_ms) override;
  void beep(int hz, int ms) override;
  void delay(int ms) override;
  int mouse_buttons() const override { return buttons_; }
  void suspend() override;
  void resume(Screen& screen) override;

 private:
  std::deque<InputEvent> script_;
  Cell shown_[kScreenCols * kScreenRows];
  int presents_ = 0;
  int last_sent_ = 0;
  int cursor_col_ = 1, cursor_row_ = 1;
  bool cursor_shown_ = false;
  int starved_ = 0;
  int buttons_ = 3;
  int delayed_ms_ = 0;
  int suspends_ = 0;
  std::vector<Beep> beeps_;
};

}  // namespace forms
