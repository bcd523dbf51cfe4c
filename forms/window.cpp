/*
 * Draws framed text windows straight onto a Screen and puts back what they covered. window_open
 * fixes the geometry, copies the covered cells into the TextWindow and paints shadow, frame and
 * blank inside; window_close writes the copy back, so overlapping windows must be closed in the
 * reverse order of opening. Text from window_printf and message_box passes through window_puts to
 * window_putc, which alone interprets control characters and moves the output cursor shared by
 * these calls.
 */
#include "forms/window.h"

#include <algorithm>
#include <cstdarg>
#include <string>

#include "platform/text.h"

namespace forms {

namespace {

// Takes only the first byte, so the argument must already hold the character as a single screen
// byte.
uint8_t glyph(const char* cp) { return static_cast<uint8_t>(cp[0]); }

// Moves the output cursor to the next line; below the last inside line the inside scrolls up
// (scroll set) and the last line is blanked.
void next_line(Screen& s, TextWindow& w) {
  w.out_col = 1;
  ++w.out_row;
  int last = w.inside_rows();
  if (w.out_row <= last) return;
  w.out_row = last < 1 ? 1 : last;
  if (w.scroll && last > 1) {
    // With an outer height of 5 there are 3 inside rows: rows 2 and 3 are copied over 1 and 2, and
    // the fill below blanks row 3.
    std::vector<Cell> below = s.read_rect(w.col + 1, w.row + 2, w.width, last - 1);
    s.write_rect(w.col + 1, w.row + 1, w.width, last - 1, below);
  }
  s.fill(w.col + 1, w.row + w.out_row, w.width, 1, Cell{' ', w.text_attr()});
}

// Covers width + 2 cells, as the width does not count the two corner cells.
void draw_frame_line(Screen& s, const TextWindow& w, int row, uint8_t left, uint8_t mid,
                     uint8_t right) {
  uint8_t a = w.frame_attr();
  s.set_cell(w.col, row, Cell{left, a});
  s.fill(w.col + 1, row, w.width, 1, Cell{mid, a});
  s.set_cell(w.col + w.width + 1, row, Cell{right, a});
}

}  // namespace

FrameChars frame_chars(int style) {
  switch (style) {
    case 1:
      return {glyph("┌"_cp), glyph("─"_cp), glyph("┐"_cp), glyph("│"_cp),
              glyph("└"_cp), glyph("─"_cp), glyph("┘"_cp)};
    case 2:
      return {glyph("╓"_cp), glyph("─"_cp), glyph("╖"_cp), glyph("║"_cp),
              glyph("╙"_cp), glyph("─"_cp), glyph("╜"_cp)};
    case 3:
      return {glyph("╒"_cp), glyph("═"_cp), glyph("╕"_cp), glyph("│"_cp),
              glyph("╘"_cp), glyph("═"_cp), glyph("╛"_cp)};
    default:
      return {glyph("╔"_cp), glyph("═"_cp), glyph("╗"_cp), glyph("║"_cp),
              glyph("╚"_cp), glyph("═"_cp), glyph("╝"_cp)};
  }
}

void window_init(TextWindow& w) { w = TextWindow{}; }

// A changed text or background colour affects the next character written, but the frame keeps the
// colours copied at opening, so a later title still matches it.
void window_colors(TextWindow& w, int text, int background, int frame) {
  w.text_color = text;
  if (background != -1) w.background = background;
  if (frame != -1) w.frame_color = frame;
}

int window_open(Screen& s, TextWindow& w, int col, int row, int width, int height, int flags,
                int style) {
  if (col < 0) col = 0;
  // The fallback leaves room for the frame: column 70 with width 20 becomes 59, which puts the
  // right frame side in column 80.
  if (col + width - 1 > kScreenCols) col = 79 - width;
  if (row < 0) row = 0;
  if (row + height - 1 > kScreenRows) row = 24 - height;
  w.col = col;
  w.row = row;
  w.width = width;
  w.height = height;
  w.wrap = (flags & kWindowNoWrap) ? 0 : 1;
  w.scroll = (flags & kWindowNoScroll) ? 0 : 1;
  w.style = static_cast<uint8_t>(style >= 0 && style <= 3 ? style : 0);
  // These copies must be made before any drawing, because frame_attr() reads them and not the
  // current settings.
  w.frame_color_used = w.frame_color;
  w.frame_background_used = w.background;

  // The area of the window and its shadow: columns col .. col + width + 2, rows row .. row +
  // height, cut at the screen's edge.
  int right = std::min(col + width + 2, kScreenCols);
  int bottom = std::min(row + height, kScreenRows);
  w.saved_col = col;
  w.saved_row = row;
  w.saved_width = right - col + 1;
  w.saved_height = bottom - row + 1;
  // This must come before the shading, or closing would write the shadow back as part of the old
  // screen.
  w.saved = s.read_rect(w.saved_col, w.saved_row, w.saved_width, w.saved_height);
  w.is_open = true;

  // Shadow: the row below from col + 1 to col + width + 2, the column right from row + 1 to
  // row + height - 1; nothing beyond the screen.
  if (row + height <= kScreenRows) s.shade(col + 1, row + height, right - col, 1);
  if (col + width + 2 <= kScreenCols) s.shade(col + width + 2, row + 1, 1, height - 1);

  FrameChars f = frame_chars(w.style);
  draw_frame_line(s, w, row, f.top_left, f.top, f.top_right);
  for (int r = row + 1; r < row + height - 1; ++r) {
    s.set_cell(col, r, Cell{f.side, w.frame_attr()});
    s.set_cell(col + width + 1, r, Cell{f.side, w.frame_attr()});
  }
  if (height > 1) draw_frame_line(s, w, row + height - 1, f.bottom_left, f.bottom, f.bottom_right);
  s.fill(col + 1, row + 1, width, height - 2, Cell{' ', w.text_attr()});
  w.out_col = w.out_row = 1;
  return 0;
}

void window_title(Screen& s, TextWindow& w, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string title = text::vsformat(fmt, ap);
  va_end(ap);
  FrameChars f = frame_chars(w.style);
  // The whole line is drawn again so that nothing of a longer earlier title stays beside a shorter
  // one.
  draw_frame_line(s, w, w.row, f.top_left, f.top, f.top_right);
  if (static_cast<int>(title.size()) > w.width) title.resize(w.width > 0 ? w.width : 0);
  int len = static_cast<int>(title.size());
  // A title of 7 characters in a width of 20 starts 6 columns into the inside; an odd spare column
  // falls to its right.
  s.write_text(w.col + 1 + (w.width - len) / 2, w.row, title, w.frame_attr());
}

// The position is stored unchecked; a column beyond the width makes the next printable character
// wrap or be dropped.
void window_set_cursor(TextWindow& w, int col, int row) {
  w.out_col = col;
  w.out_row = row;
}

bool window_putc(Screen& s, TextWindow& w, uint8_t ch) {
  switch (ch) {
    case '\r':
      w.out_col = 1;
      return true;
    case '\n':
      next_line(s, w);
      return true;
    case '\b':
      // Only the cursor moves, the cell keeps its character; at column 1 of row 1 nothing happens.
      if (w.out_col > 1) {
        --w.out_col;
      } else if (w.out_row > 1) {
        --w.out_row;
        w.out_col = w.width;
      }
      return true;
    default:
      break;
  }
  // The wrap waits until a further character arrives. A line filled exactly to the edge therefore
  // does not scroll by itself, and a line feed after it moves down one line, not two.
  if (w.out_col > w.width) {
    if (!w.wrap) return false;
    next_line(s, w);
  }
  s.set_cell(w.col + w.out_col, w.row + w.out_row, Cell{ch, w.text_attr()});
  ++w.out_col;
  return true;
}

// Stops at the first dropped character, so without wrap even line feeds later in the text have no
// effect.
void window_puts(Screen& s, TextWindow& w, std::string_view text) {
  for (char c : text)
    if (!window_putc(s, w, static_cast<uint8_t>(c))) return;
}

void window_printf(Screen& s, TextWindow& w, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = text::vsformat(fmt, ap);
  va_end(ap);
  if (out.size() > kWindowTextBuffer - 1) out.resize(kWindowTextBuffer - 1);
  window_puts(s, w, out);
}

void window_close(Screen& s, TextWindow& w) {
  if (!w.is_open) return;
  s.write_rect(w.saved_col, w.saved_row, w.saved_width, w.saved_height, w.saved);
  w.saved.clear();
  w.saved.shrink_to_fit();
  w.is_open = false;
}

int message_box(Screen& s, TextWindow& w, int row, int style, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string msg = text::vsformat(fmt, ap);
  va_end(ap);
  if (msg.size() > kMessageBoxBuffer - 1) msg.resize(kMessageBoxBuffer - 1);
  int len = static_cast<int>(msg.size());
  // The spare column keeps the cursor inside after the last character. A text of 10 characters
  // gets width 11, height 3 and column 35.
  int width = len + 1;
  if (len > 76) {
    // Positions count from 1: a blank at position p leaves p - 1 characters on the first line
    // and one spare column, as a short text has.
    width = 76;
    for (int i = 75; i >= 0; --i) {
      if (msg[i] == ' ') {
        msg[i] = '\n';
        // With the blank at index 70 the first line holds 70 characters in a width of 71, so the
        // line feed comes before any wrap and breaks the line only once.
        width = i + 1;
        break;
      }
    }
  }
  // Gives one inside row up to 75 characters and two from 76 on, for example (100 + 2) / 78 + 3 =
  // 4 rows with the frame.
  int height = (len + 2) / 78 + 3;
  int rc = window_open(s, w, 40 - width / 2, row, width, height, 0, style);
  if (rc != 0) return rc;
  window_puts(s, w, msg);
  return 0;
}

}  // namespace forms
