/*
 * Draws the menu bar, the desktop and the status line, and turns the markup of both lines into one
 * list of form items. menu_system_init comes first, because it saves the screen that
 * menu_system_close puts back. menu_bar_build then sizes the item list and lays out both rows,
 * after which items are bound in the order of the markup.
 */
#include "forms/menu_bar.h"

#include <cstring>

#include "forms/key_names.h"
#include "platform/text.h"

namespace forms {

void menu_system_init(MenuSystem& sys) {
  form_init(sys, sys.menu_bar);
  Screen& s = sys.screen();
  sys.saved_screen = s.read_rect(1, 1, kScreenCols, kScreenRows);
  sys.saved_cursor_col = s.cursor_col();
  sys.saved_cursor_row = s.cursor_row();
  sys.saved_attr = s.attr();
  sys.ui.help_key = Key{};
  sys.form_depth = -1;
}

void menu_system_close(MenuSystem& sys) {
  Screen& s = sys.screen();
  // An empty copy means no screen was saved, so the grid is left alone.
  if (!sys.saved_screen.empty()) s.write_rect(1, 1, kScreenCols, kScreenRows, sys.saved_screen);
  s.set_cursor(sys.saved_cursor_col, sys.saved_cursor_row);
  s.set_attr(sys.saved_attr);
}

namespace {

// Lays out one line of menu-bar markup on a screen row; n counts the items made so far.
void layout_row(Form& f, const std::string& m, int row, int& n) {
  Screen& s = f.sys->screen();
  const uint8_t attr = make_attr(f.colors[3], f.colors[4]);
  const uint8_t hot = make_attr(f.colors[2], f.colors[4]);
  int col = 1;
  FormItem* it = nullptr;
  for (std::size_t i = 0; i < m.size(); ++i) {
    char c = m[i];
    // A brace inside an open item, or one beyond the last counted item, falls through and is drawn
    // as text.
    if (c == '{' && !it && n < f.item_count()) {
      it = &f.items[static_cast<std::size_t>(n)];
      it->kind = kPlainItem;
      it->col = col, it->row = row, it->width = 0;
    } else if (c == '}' && it) {
      it = nullptr;
      ++n;
    } else if ((c == '^' || c == '~') && it && i + 1 < m.size()) {
      it->global = c == '~' ? 1 : 0;
      // The whole rest of the line is offered for the lookup; without a named key, the single next
      // character becomes the hot key.
      const KeyName* name = find_key_name(std::string_view(m).substr(i + 1));
      std::string shown;
      if (name) {
        it->key_char = name->ascii, it->key_scan = name->scan;
        shown = name->name;
      } else {
        it->key_char = static_cast<uint8_t>(text::upper_char(m[i + 1]));
        shown = m.substr(i + 1, 1);
      }
      s.write_text(col, row, shown, hot);
      col += static_cast<int>(shown.size());
      it->width += static_cast<int>(shown.size());
      // i stands on the mark, so this moves it to the last character shown and the loop steps past
      // it. With "{^Xyz}" and no key name matching, i goes from 1 to 2, "yz" follows as plain
      // text, and the width ends at 3.
      i += shown.size();
    } else {
      s.set_cell(col++, row, Cell{static_cast<uint8_t>(c), attr});
      if (it) it->width++;
    }
  }
}

}  // namespace

int menu_bar_build(MenuSystem& sys, const std::string& bar, const std::string& status,
                   const std::string& pattern) {
  Form& f = sys.menu_bar;
  f.sys = &sys;
  int count = 0;
  // Each item needs a closing brace, so this count is an upper limit for both rows together.
  for (char c : bar + status) count += c == '}';
  f.items.assign(static_cast<std::size_t>(count), FormItem{});
  f.bound = 0;
  f.help = 0;
  f.highlight_item = -1;
  f.markup = bar;

  Screen& s = sys.screen();
  const uint8_t attr = make_attr(f.colors[3], f.colors[4]);
  const uint8_t desk = make_attr(f.colors[0], f.colors[1]);
  s.fill(1, 1, kScreenCols, 1, Cell{' ', attr});
  s.fill(1, kScreenRows, kScreenCols, 1, Cell{' ', attr});
  std::size_t p = 0;
  for (int row = 2; row < kScreenRows; ++row)
    for (int col = 1; col <= kScreenCols; ++col) {
      uint8_t ch = 176;
      // p runs on across row ends: with a pattern of 3 characters, row 3 starts at 80 % 3 = 2, the
      // third character.
      if (!pattern.empty()) ch = static_cast<uint8_t>(pattern[p++ % pattern.size()]);
      s.set_cell(col, row, Cell{ch, desk});
    }
  int n = 0;
  // n is shared by both calls, so the status items follow the bar items in the list.
  layout_row(f, bar, 1, n);
  layout_row(f, status, kScreenRows, n);
  return 0;
}

int bind_help_entry(MenuSystem& sys) {
  int i = bind_menu_entry(sys.menu_bar, Routine());
  if (i < 0) return -1;
  FormItem& it = sys.menu_bar.items[static_cast<std::size_t>(i)];
  it.kind = kHelpEntry;
  // The key comes from the markup, so the bar must be built before this call.
  sys.ui.help_key = Key{it.key_char, it.key_scan};
  return i;
}

}  // namespace forms
