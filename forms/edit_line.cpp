/*
 * Edits one line of text in place on the screen and supplies the character filters for file-name
 * fields. edit_line works on a copy: each pass of the inner loop scrolls, redraws, reads one key
 * and changes the copy, and only a key that ends the field other than Escape copies it into the
 * caller's buffer. The check then accepts it or starts another round. show_field does the drawing
 * both during editing and afterwards, when the value is shown from its start.
 */
#include "forms/edit_line.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace forms {

namespace {

bool is_control(Key k) { return k.ascii < 32 || k.ascii == 127; }

// The field as edit_line shows it: cols characters from offset, then the marker.
void show_field(Screen& s, const TextWindow& w, int col, int row, const std::string& text,
                int offset, int cols, int cursor) {
  uint8_t attr = w.field_attr();
  for (int i = 0; i < cols; ++i) {
    std::size_t pos = static_cast<std::size_t>(offset + i);
    uint8_t ch = pos < text.size() ? static_cast<uint8_t>(text[pos]) : ' ';
    uint8_t a = attr;
    if (offset + i == cursor) a = static_cast<uint8_t>(0x80 | make_attr(w.cursor_color, kBlack));
    s.set_cell(col + i, row, Cell{ch, a});
  }
  bool full = static_cast<int>(text.size()) >= cols;
  s.set_cell(col + cols, row, Cell{static_cast<uint8_t>(full ? '+' : 254), attr});
}

}  // namespace

int edit_line(MenuSystem& sys, TextWindow& w, char* text, int max_length, int display_width,
              const char* allowed, const KeyFilter& filter, const CheckRoutine& check) {
  Screen& s = sys.screen();
  const int col = w.col + w.out_col;
  const int row = w.row + w.out_row;
  const int cols = std::max(display_width - 1, 1);
  std::string work(text);
  bool first_key = true;
  int result = kEditEnter;

  for (;;) {
    bool insert = true;
    int cursor = 0;
    int offset = 0;
    bool done = false;
    while (!done) {
      if (cursor < offset) offset = cursor;
      // Scrolls just far enough to keep the cursor visible: with cols 10 and offset 0, cursor 10
      // gives offset 1, so characters 1 to 10 are shown.
      if (cursor >= offset + cols) offset = cursor - cols + 1;
      show_field(s, w, col, row, work, offset, cols, cursor);
      Key k;
      if (read_key(sys, k) != 0) continue;  // a global key of the menu bar was handled
      // The cursor is still 0 at the first key, so clearing the copy needs no cursor reset.
      if (first_key && !is_control(k)) work.clear();
      first_key = false;
      if (k == keys::kEnter) {
        result = kEditEnter, done = true;
      } else if (k == keys::kEscape) {
        result = kEditEscape, done = true;
      } else if (k == keys::kTab) {
        result = kEditTab, done = true;
      } else if (k == keys::kShiftTab) {
        result = kEditShiftTab, done = true;
      } else if (k == keys::kCtrlY) {
        work.clear(), cursor = 0;
      } else if (k == keys::kLeft) {
        if (cursor > 0) --cursor;
      } else if (k == keys::kBackspace) {
        if (cursor > 0) work.erase(static_cast<std::size_t>(--cursor), 1);
      } else if (k == keys::kRight) {
        if (cursor < static_cast<int>(work.size())) ++cursor;
      } else if (k == keys::kHome) {
        cursor = 0;
      } else if (k == keys::kEnd) {
        cursor = static_cast<int>(work.size());
      } else if (k == keys::kDel) {
        if (cursor < static_cast<int>(work.size())) work.erase(static_cast<std::size_t>(cursor), 1);
      } else if (k == keys::kIns) {
        insert = !insert;
      } else if (!is_control(k)) {
        int ch = k.ascii;
        if (filter) ch = filter(ch);
        // Overwriting at the end of the text also adds a character, so it must pass the length
        // limit too: max_length 9 leaves room for 8 characters and the zero byte.
        bool grows = insert || cursor >= static_cast<int>(work.size());
        // The range test has to come before strchr, which would find the terminating zero of
        // allowed for ch 0; it also turns a filter's -1 into a refusal.
        bool ok = ch > 0 && ch < 256 &&
                  (allowed == nullptr || *allowed == 0 || std::strchr(allowed, ch) != nullptr) &&
                  (!grows || static_cast<int>(work.size()) < max_length - 1);
        if (!ok) {
          refuse(sys);
        } else if (grows) {
          work.insert(static_cast<std::size_t>(cursor++), 1, static_cast<char>(ch));
        } else {
          work[static_cast<std::size_t>(cursor++)] = static_cast<char>(ch);
        }
      }
    }
    if (result == kEditEscape) break;
    std::size_t n = std::min(work.size(), static_cast<std::size_t>(std::max(max_length - 1, 0)));
    std::memcpy(text, work.data(), n);
    text[n] = 0;
    if (!check || check(text) == 0) break;
    work = text;  // the check may have changed it; edit again without emptying
  }
  // Cursor -1 matches no position, so no cell gets the cursor colours.
  show_field(s, w, col, row, text, 0, cols, -1);
  return result;
}

void show_edited_value(Screen& s, const TextWindow& w, int col, int row, const std::string& text,
                       int display_width) {
  show_field(s, w, col, row, text, 0, std::max(display_width - 1, 1), -1);
}

int file_name_key_filter(int ch) {
  static const std::string extra = "ÄÖÜäöüß_^$~!#%&-{}()@':\\."_cp;
  if (ch < 32 || ch == 127) return ch;
  if (ch == '/') return '\\';  // a path typed the Linux way is kept in the stored form
  ch = static_cast<unsigned char>(text::lower_char(static_cast<char>(ch)));
  if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) return ch;
  if (extra.find(static_cast<char>(ch)) != std::string::npos) return ch;
  return -1;
}

// The ";" must be let through first, because file_name_key_filter refuses it.
int file_list_key_filter(int ch) { return ch == ';' ? ch : file_name_key_filter(ch); }

}  // namespace forms
