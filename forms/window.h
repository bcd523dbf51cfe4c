// Framed text windows with a shadow: opening saves the screen area the window and its shadow
// cover, closing writes it back. Output into a window (window_putc, window_printf) follows the
// window's own cursor, wraps or cuts at the right edge, and scrolls or blanks at the last line.
// Message boxes are windows sized to their text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "forms/screen.h"

namespace forms {

// Window flags of window_open.
inline constexpr int kWindowNoWrap = 1;    // bit 0: output is cut at the right edge
inline constexpr int kWindowNoScroll = 2;  // bit 1: the last line is blanked, not scrolled

// Frame styles: 0 double, 1 single, 2 double sides with single top and bottom, 3 single sides
// with double top and bottom. 4 and more are taken as 0.
inline constexpr int kFrameDouble = 0;
inline constexpr int kFrameSingle = 1;
inline constexpr int kFrameDoubleSides = 2;
inline constexpr int kFrameDoubleTop = 3;

// Size of the buffer window_printf formats into (longer output is cut).
inline constexpr int kWindowTextBuffer = 2200;
// Size of the buffer message_box formats into.
inline constexpr int kMessageBoxBuffer = 512;

struct TextWindow {
  int text_color = 15;
  int background = 1;
  int frame_color = 14;
  int frame_color_used = 14;      // copied from frame_color when the window opens
  int frame_background_used = 1;  // copied from background when the window opens
  int cursor_color = 15;          // edit_line's cursor cell, blinking on black
  int field_color = 3;            // values of text and number fields, choices, drop-downs
  int field_background = 1;
  int col = 1, row = 1;          // top-left corner of the frame, 1-based
  int width = 0;                 // inside width in columns (the frame adds two)
  int height = 0;                // outer height in rows, frame rows included
  int out_col = 1, out_row = 1;  // output cursor inside the window, 1-based
  int wrap = 1;                  // 1: output at the right edge continues on the next line
  int scroll = 1;                // 1: output below the last line scrolls the inside up
  uint8_t style = 0;             // frame style 0-3
  bool is_open = false;
  // The screen area under the window and its shadow, kept while the window is open.
  int saved_col = 0, saved_row = 0, saved_width = 0, saved_height = 0;
  std::vector<Cell> saved;

  // Attribute of the inside text, of the frame, and of field values.
  uint8_t text_attr() const { return make_attr(text_color, background); }
  uint8_t frame_attr() const { return make_attr(frame_color_used, frame_background_used); }
  uint8_t field_attr() const { return make_attr(field_color, field_background); }
  // Inside rows (height minus the frame).
  int inside_rows() const { return height - 2; }
};

// Clears the window and sets the defaults (white on blue, yellow frame, cyan on blue fields).
void window_init(TextWindow& w);

// Sets the text colour, and the background and the frame colour unless they are -1.
void window_colors(TextWindow& w, int text, int background = -1, int frame = -1);

// Opens the window at col,row (top-left of the frame) with the inside width and the outer
// height: clamps the position onto the screen (a column with col + width - 1 beyond 80 becomes
// 79 - width, a row with row + height - 1 beyond 25 becomes 24 - height; below 0 becomes 0),
// saves the covered area, draws the shadow, the frame and the blank inside, and puts the output
// cursor at 1,1. flags: kWindowNoWrap, kWindowNoScroll. Result 0 (-1 is kept for out of memory).
int window_open(Screen& s, TextWindow& w, int col, int row, int width, int height, int flags,
                int style);

// Redraws the top frame line with the title (formatted by the caller, e.g. " Bereiche "), cut to
// the inside width and centred at col + 1 + (width - length) / 2. Written in the frame colours.
void window_title(Screen& s, TextWindow& w, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Sets the output cursor (1-based inside the window).
void window_set_cursor(TextWindow& w, int col, int row);

// Writes one character at the output cursor in the window colours: CR goes to column 1, LF to
// column 1 of the next line, BS one column back (at column 1 to the end of the previous line).
// A character beyond the inside width goes to the next line (wrap) or is dropped (no wrap).
// Below the last line the inside scrolls up one line (scroll) and the last line is blanked.
// Returns false when the character was dropped at the right edge.
bool window_putc(Screen& s, TextWindow& w, uint8_t ch);

// Formats the text (up to kWindowTextBuffer - 1 bytes) and writes it with window_putc; without
// wrap the rest of the text is dropped after the first character beyond the right edge.
void window_printf(Screen& s, TextWindow& w, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// The same for a ready text (code page 437).
void window_puts(Screen& s, TextWindow& w, std::string_view text);

// Writes the saved area back and forgets it. Nothing happens for a window that is not open.
void window_close(Screen& s, TextWindow& w);

// Opens a message box on the given row with the given frame style and prints the formatted text
// (at most kMessageBoxBuffer - 1 bytes) in it, in the window's colours. A text longer than 76
// characters is broken at its last blank at or before position 76 (counted from 1), and that
// position is the window width (76 without a blank); a shorter text gets width length + 1. The
// window is centred at column 40 - width / 2, is (length + 2) / 78 + 3 rows high and wraps. The
// caller waits for a key and closes it. Result as window_open.
int message_box(Screen& s, TextWindow& w, int row, int style, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

// The frame characters of a style (styles 4 and more give those of style 0).
struct FrameChars {
  uint8_t top_left, top, top_right, side, bottom_left, bottom, bottom_right;
};
FrameChars frame_chars(int style);

}  // namespace forms
