/*
 * Keeps the text grid in memory together with a mark for each changed cell, so that a back end
 * needs to send only those. Writes to cells end in store(), which relies on its callers to check
 * the position first. Cursor output uses the current attribute, while direct cell access takes the
 * attribute from its caller.
 */
#include "forms/screen.h"

#include <algorithm>

#include "platform/cp437.h"

namespace forms {

// With every cell marked, the first present sends the whole grid, whatever the terminal showed
// before.
Screen::Screen() {
  std::fill(std::begin(dirty_), std::end(dirty_), true);
  dirty_count_ = kScreenCols * kScreenRows;
}

void Screen::set_cursor(int col, int row) {
  cur_col_ = col;
  cur_row_ = row;
}

void Screen::show_cursor(bool on) { cursor_shown_ = on; }

void Screen::set_text_color(int fg) { attr_ = static_cast<uint8_t>((attr_ & 0xF0) | (fg & 0x0F)); }

void Screen::set_background(int bg) {
  // 0x8F keeps the foreground and blink bits: attribute 0x1E with background 4 becomes 0x4E.
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((bg & 0x07) << 4));
}

// The position must be on the screen. The count rises only when a mark is newly set, so it equals
// the number of marked cells. A cell changed and then changed back stays marked.
void Screen::store(int col, int row, Cell c) {
  int i = index(col, row);
  if (cells_[i] == c) return;
  cells_[i] = c;
  if (!dirty_[i]) {
    dirty_[i] = true;
    ++dirty_count_;
  }
}

void Screen::put_char(uint8_t ch) {
  if (on_screen(cur_col_, cur_row_)) store(cur_col_, cur_row_, Cell{ch, attr_});
  // There is no scrolling: after row 25 the cursor goes on to row 26, where output is dropped
  // until the cursor is set again.
  if (++cur_col_ > kScreenCols) {
    cur_col_ = 1;
    ++cur_row_;
  }
}

void Screen::put_string(std::string_view cp437) {
  for (char c : cp437) put_char(static_cast<uint8_t>(c));
}

void Screen::clear() {
  fill(1, 1, kScreenCols, kScreenRows, Cell{' ', attr_});
  cur_col_ = cur_row_ = 1;
}

Cell Screen::cell(int col, int row) const {
  return on_screen(col, row) ? cells_[index(col, row)] : Cell{};
}

void Screen::set_cell(int col, int row, Cell c) {
  if (on_screen(col, row)) store(col, row, c);
}

void Screen::fill(int col, int row, int width, int height, Cell c) {
  for (int r = row; r < row + height; ++r)
    for (int k = col; k < col + width; ++k) set_cell(k, r, c);
}

void Screen::write_text(int col, int row, std::string_view cp437, uint8_t attr) {
  for (char c : cp437) set_cell(col++, row, Cell{static_cast<uint8_t>(c), attr});
}

std::vector<Cell> Screen::read_rect(int col, int row, int width, int height) const {
  std::vector<Cell> out;
  if (width <= 0 || height <= 0) return out;
  out.reserve(static_cast<size_t>(width) * height);
  for (int r = row; r < row + height; ++r)
    for (int k = col; k < col + width; ++k) out.push_back(cell(k, r));
  return out;
}

void Screen::write_rect(int col, int row, int width, int height, const std::vector<Cell>& cells) {
  if (width <= 0 || height <= 0) return;
  size_t i = 0;
  // i also advances over cells off the screen, which keeps it in step with read_rect. If the
  // vector is too short, the remaining cells stay as they are.
  for (int r = row; r < row + height; ++r)
    for (int k = col; k < col + width; ++k, ++i)
      if (i < cells.size()) set_cell(k, r, cells[i]);
}

void Screen::xor_attr(int col, int row, int width, int height, uint8_t mask) {
  for (int r = row; r < row + height; ++r)
    for (int k = col; k < col + width; ++k) {
      if (!on_screen(k, r)) continue;
      Cell c = cells_[index(k, r)];
      // The same mask applied twice restores the attribute: 0x07 with mask 127 gives 0x78, and
      // again 0x07.
      c.attr ^= mask;
      store(k, r, c);
    }
}

void Screen::shade(int col, int row, int width, int height) {
  for (int r = row; r < row + height; ++r)
    for (int k = col; k < col + width; ++k) {
      if (!on_screen(k, r)) continue;
      Cell c = cells_[index(k, r)];
      // The old value is needed for the test below, since masking brings other backgrounds under
      // 16 too.
      uint8_t was = c.attr;
      // 135 keeps the blink bit and the low three foreground bits. So 0x1E becomes 0x06, while
      // 0x0F becomes 0x07 and then 0x17.
      c.attr &= 135;
      if (was < 16) c.attr |= 0x10;
      store(k, r, c);
    }
}

bool Screen::dirty(int col, int row) const {
  return on_screen(col, row) && dirty_[index(col, row)];
}

void Screen::clear_dirty() {
  std::fill(std::begin(dirty_), std::end(dirty_), false);
  dirty_count_ = 0;
}

void Screen::mark_all_dirty() {
  std::fill(std::begin(dirty_), std::end(dirty_), true);
  dirty_count_ = kScreenCols * kScreenRows;
}

std::string Screen::row_utf8(int row) const { return cp437::glyphs_to_utf8(row_text(row)); }

std::string Screen::row_text(int row, int col, int width) const {
  std::string out;
  for (int k = col; k < col + width; ++k) out.push_back(static_cast<char>(cell(k, row).ch));
  return out;
}

}  // namespace forms
