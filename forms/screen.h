// The text screen of the setup program: an in-memory grid of 80 x 25 cells, each a code page 437
// character and an attribute byte (foreground bits 0-3, background bits 4-6, blink bit 7). All
// drawing goes here; a terminal back end (forms/term/) shows the cells that changed.
//
// Coordinates are 1-based columns and rows, as everywhere in the form library. Writes outside
// the screen are dropped; reads outside it give a blank in attribute 7.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

inline constexpr int kScreenCols = 80;
inline constexpr int kScreenRows = 25;

// The 16 text colours.
enum Color : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGray = 7,
  kDarkGray = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// Attribute byte of a foreground and background colour.
constexpr uint8_t make_attr(int fg, int bg) {
  return static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4));
}

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  Screen();

  int cols() const { return kScreenCols; }
  int rows() const { return kScreenRows; }

  // --- The output cursor of put_char/put_string and the visible (hardware) cursor.
  // Set cursor: any position is stored; output there is dropped while it lies off the screen.
  void set_cursor(int col, int row);
  int cursor_col() const { return cur_col_; }
  int cursor_row() const { return cur_row_; }
  // Whether the back end shows the terminal cursor (at the output cursor). Starts hidden.
  void show_cursor(bool on);
  bool cursor_shown() const { return cursor_shown_; }

  // --- The current attribute (starts at 7).
  uint8_t attr() const { return attr_; }
  void set_attr(uint8_t attr) { attr_ = attr; }
  // Foreground 0-15; keeps the background and the blink bit.
  void set_text_color(int fg);
  // Background 0-7; keeps the foreground and the blink bit.
  void set_background(int bg);

  // --- Output at the cursor in the current attribute.
  // Writes one cell and advances; past column 80 the cursor goes to column 1 of the next row.
  // Nothing is written outside the screen (the cursor still advances).
  void put_char(uint8_t ch);
  void put_string(std::string_view cp437);
  // Blanks in the current attribute everywhere, cursor to 1,1.
  void clear();

  // --- Direct cell access (no cursor, no current attribute).
  Cell cell(int col, int row) const;
  void set_cell(int col, int row, Cell c);
  // Fills a rectangle with one cell value (clipped to the screen).
  void fill(int col, int row, int width, int height, Cell c);
  // Writes text at col,row in attr without touching the cursor; clipped at the screen's edge.
  void write_text(int col, int row, std::string_view cp437, uint8_t attr);

  // --- Rectangles, row by row (width * height cells). Cells off the screen read as a blank
  // in attribute 7 and are skipped when written, so a save/restore pair is always exact for
  // the visible part.
  std::vector<Cell> read_rect(int col, int row, int width, int height) const;
  void write_rect(int col, int row, int width, int height, const std::vector<Cell>& cells);
  // XORs the attribute of every cell with mask (the highlight of a form item uses 127).
  void xor_attr(int col, int row, int width, int height, uint8_t mask);
  // The window shadow: each attribute ANDed with 135; a cell whose attribute was below 16
  // (black background) gets background 1 (blue) instead.
  void shade(int col, int row, int width, int height);

  // --- Change tracking for the back ends. A cell is dirty when a write changed its value since
  // the last clear_dirty(). Cursor moves and cursor visibility are tracked apart.
  bool dirty(int col, int row) const;
  bool any_dirty() const { return dirty_count_ > 0; }
  int dirty_count() const { return dirty_count_; }
  void clear_dirty();
  // Marks every cell dirty (a full redraw after the terminal was handed to a child program).
  void mark_all_dirty();

  // --- Text of the screen for tests and diagnostics.
  // One row with every cell drawn as its glyph, as UTF-8 (80 glyphs).
  std::string row_utf8(int row) const;
  // The code page 437 bytes of a row part.
  std::string row_text(int row, int col = 1, int width = kScreenCols) const;

 private:
  static bool on_screen(int col, int row) {
    return col >= 1 && col <= kScreenCols && row >= 1 && row <= kScreenRows;
  }
  static int index(int col, int row) { return (row - 1) * kScreenCols + (col - 1); }
  void store(int col, int row, Cell c);

  Cell cells_[kScreenCols * kScreenRows];
  bool dirty_[kScreenCols * kScreenRows];
  int dirty_count_ = 0;
  uint8_t attr_ = 7;
  int cur_col_ = 1;
  int cur_row_ = 1;
  bool cursor_shown_ = false;
};

}  // namespace forms
