// The event loop of forms: highlighting, global keys of the menu bar, navigation between the
// items and the activation of the selected one.
#include <algorithm>
#include <cstdlib>

#include "forms/form.h"
#include "platform/text.h"

namespace forms {

namespace {

bool is_text_kind(ItemKind k) { return k == kTextField || k == kPathListField || k == kFileListField; }
// A choice alternative after the first shares the first one's place; navigation skips it.
bool is_continuation(const FormItem& it) { return it.kind == kChoice && it.alternatives == 0; }

}  // namespace

// Only one item per form is highlighted: the old one is restored, then the new cells are saved and
// inverted with XOR. An index out of range, or a scroll box, leaves the form with no highlight.
void highlight_item(Form& f, int index) {
  remove_highlight(f);
  if (index < 0 || index >= f.item_count()) return;
  const FormItem& it = f.items[static_cast<std::size_t>(index)];
  if (it.kind == kScrollBox) return;  // the box highlights its current row itself
  int col = it.col, width = it.width;
  // XOR with 127 flips every attribute bit but the top one, so 0x1F becomes 0x60; the 15 for a
  // button flips only the low four bits.
  uint8_t mask = 127;
  if (it.kind == kButton) col += 1, width = std::max(width - 2, 0), mask = 15;
  Screen& s = f.sys->screen();
  f.highlight_save = s.read_rect(col, it.row, width, 1);
  s.xor_attr(col, it.row, width, 1, mask);
  f.highlight_item = index;
}

// Writes the saved cells back, so anything drawn there since highlight_item ran is lost. Column
// and width must be worked out just as in highlight_item, since highlight_save holds exactly that
// rectangle.
void remove_highlight(Form& f) {
  if (f.highlight_item < 0) return;
  const FormItem& it = f.items[static_cast<std::size_t>(f.highlight_item)];
  int col = it.col, width = it.width;
  if (it.kind == kButton) col += 1, width = std::max(width - 2, 0);
  f.sys->screen().write_rect(col, it.row, width, 1, f.highlight_save);
  f.highlight_item = -1;
}

// Offers the key to the global items of the menu bar; the first match is activated. Returns 0 when
// no item took the key, and only then stores it in last_key. An activation that yields 0 is
// reported as -1, so callers can tell a used key from one still to be handled.
int global_key(MenuSystem& sys, Key key) {
  Form& bar = sys.menu_bar;
  for (int j = 0; j < bar.item_count(); ++j) {
    const FormItem& it = bar.items[static_cast<std::size_t>(j)];
    if (it.global && item_has_key(it, key)) {
      int r = activate_item(bar, j);
      return r != 0 ? r : -1;
    }
  }
  sys.last_key = key;
  return 0;
}

int read_key(MenuSystem& sys, Key& key) {
  key = get_key(sys.ui);
  return global_key(sys, key);
}

namespace {

int step_item(const Form& f, int from, int dir) {
  int n = f.item_count();
  int j = from;
  for (int k = 0; k < n; ++k) {
    // Adding n keeps the index from going negative: with 5 items, going back from 0 gives (0 - 1 +
    // 5) % 5 = 4.
    j = (j + dir + n) % n;
    if (!is_continuation(f.items[static_cast<std::size_t>(j)])) return j;
  }
  return from;
}

// The last step of the walk is from itself, so an item alone on its row gets itself back.
int step_on_row(const Form& f, int from, int dir) {
  int n = f.item_count();
  int j = from;
  for (int k = 0; k < n; ++k) {
    j = (j + dir + n) % n;
    if (f.items[static_cast<std::size_t>(j)].row == f.items[static_cast<std::size_t>(from)].row) return j;
  }
  return from;
}

// Up and Down: the nearest row above or below that holds an item, there the nearest column.
int vertical_item(const Form& f, int cur, int dir) {
  const FormItem& c = f.items[static_cast<std::size_t>(cur)];
  int best_row = -1;
  for (const FormItem& it : f.items) {
    bool beyond = dir < 0 ? it.row < c.row : it.row > c.row;
    if (beyond && (best_row < 0 || std::abs(it.row - c.row) < std::abs(best_row - c.row))) best_row = it.row;
  }
  if (best_row < 0) return -1;
  int best = -1;
  for (int j = 0; j < f.item_count(); ++j) {
    const FormItem& it = f.items[static_cast<std::size_t>(j)];
    if (it.row != best_row) continue;
    // The strict comparison lets the earlier item win a tie: from column 10, items at 4 and 16
    // give whichever comes first in the list.
    if (best < 0 || std::abs(it.col - c.col) < std::abs(f.items[static_cast<std::size_t>(best)].col - c.col))
      best = j;
  }
  return best;
}

// Left and Right: the nearest item on the same row.
int horizontal_item(const Form& f, int cur, int dir) {
  const FormItem& c = f.items[static_cast<std::size_t>(cur)];
  int best = -1;
  for (int j = 0; j < f.item_count(); ++j) {
    const FormItem& it = f.items[static_cast<std::size_t>(j)];
    if (it.row != c.row) continue;
    bool beyond = dir < 0 ? it.col < c.col : it.col > c.col;
    if (beyond && (best < 0 || std::abs(it.col - c.col) < std::abs(f.items[static_cast<std::size_t>(best)].col - c.col)))
      best = j;
  }
  return best;
}

int hot_item(const Form& f, Key key) {
  for (int j = 0; j < f.item_count(); ++j)
    if (item_has_key(f.items[static_cast<std::size_t>(j)], key)) return j;
  return -1;
}

int click_item(const Form& f, const MouseEvent& m) {
  for (int j = 0; j < f.item_count(); ++j) {
    const FormItem& it = f.items[static_cast<std::size_t>(j)];
    if (it.row == m.row && m.col >= it.col && m.col <= it.col + it.width) return j;
  }
  return -1;
}

bool outside_window(const Form& f, const MouseEvent& m) {
  const TextWindow& w = f.window;
  // A window at column 5, row 3 with width 20 and height 6 covers columns 5 to 26 and rows 3 to 8:
  // the width leaves out the two frame columns, the height is the outer one.
  return m.col < w.col || m.col > w.col + w.width + 1 || m.row < w.row || m.row > w.row + w.height - 1;
}

}  // namespace

// Runs the form until a key, a click or an activated item ends it; Escape gives 0. At depth 1,
// Left and Right with no further item on the row give -2 and -3, which the menu bar at depth 0
// finds in last_form_result and answers by opening the neighbouring item. Every exit must pass the
// end of the function, where form_depth is restored.
int form_run(Form& f) {
  MenuSystem& sys = *f.sys;
  const int depth = ++sys.form_depth;
  int cur = 0;
  auto set_current = [&](int j) {
    cur = j;
    // Counts from 1, as find_help_page expects. The check below covers a form without items, where
    // index 0 does not exist.
    sys.current_item = j + 1;
    if (j < f.item_count()) {
      sys.current_col = f.items[static_cast<std::size_t>(j)].col;
      sys.current_row = f.items[static_cast<std::size_t>(j)].row;
    }
  };
  sys.help_number = f.help;
  set_current(0);
  highlight_item(f, 0);

  int result = 0;
  bool ended = false;
  // The item to activate next; an opening scroll box is entered at once.
  int to_activate = (f.item_count() > 0 && f.items[0].kind == kScrollBox) ? 0 : -1;

  while (!ended) {
    if (to_activate < 0) {
      InputEvent ev;
      if (!next_event(sys.ui, ev, -1)) continue;
      // A global key in the previous round may have run another form, which leaves its own help
      // number and item in sys.
      sys.help_number = f.help;
      set_current(cur);
      int found = -1;
      bool activate = false;
      // Stays 0/0 for a left click, so a click that hits no item is refused below and not taken
      // for Left or Right.
      Key key{};
      if (ev.is_mouse() && ev.mouse.button == MouseButton::kLeft) {
        if (f.help >= 2 && outside_window(f, ev.mouse)) {
          result = 0;
          break;
        }
        remove_highlight(f);
        found = click_item(f, ev.mouse);
        activate = true;
      } else {
        key = ev.is_mouse() ? click_key(sys.ui, ev.mouse) : ev.key;
        int r = global_key(sys, key);
        if (r > 0) {
          result = r;
          break;
        }
        if (r == -1) continue;
        if (key == keys::kEscape) {
          result = 0;
          break;
        }
        remove_highlight(f);
        if (f.item_count() == 0) {
          found = -1;
        } else if (depth == 0) {
          if (key == keys::kLeft || key == keys::kShiftTab) {
            found = step_item(f, cur, -1);
          } else if (key == keys::kRight || key == keys::kTab) {
            found = step_item(f, cur, 1);
          } else if (key == keys::kDown || key == keys::kEnter) {
            found = cur, activate = true;
          } else {
            found = hot_item(f, key), activate = true;
          }
        } else {
          ItemKind kind = f.items[static_cast<std::size_t>(cur)].kind;
          if (key == keys::kEnter) {
            found = cur, activate = true;
          } else if (key == keys::kSpace) {
            if (kind == kCheckBox || kind == kChoice) found = cur, activate = true;
          } else if (key == keys::kTab) {
            found = step_item(f, cur, 1);
          } else if (key == keys::kShiftTab) {
            found = step_item(f, cur, -1);
          } else if (key == keys::kUp) {
            found = vertical_item(f, cur, -1);
          } else if (key == keys::kDown) {
            found = vertical_item(f, cur, 1);
          } else if (key == keys::kLeft) {
            found = horizontal_item(f, cur, -1);
          } else if (key == keys::kRight) {
            found = horizontal_item(f, cur, 1);
          } else {
            found = hot_item(f, key), activate = true;
          }
        }
      }
      if (found < 0) {
        if (depth == 1 && key == keys::kLeft) {
          result = -2;
          break;
        }
        if (depth == 1 && key == keys::kRight) {
          result = -3;
          break;
        }
        refuse(sys);
        highlight_item(f, cur);
        continue;
      }
      set_current(found);
      if (!activate) {
        highlight_item(f, cur);
        continue;
      }
      to_activate = found;
    }

    // Activation, repeated while the result moves on to another item that opens at once.
    int j = to_activate;
    to_activate = -1;
    for (;;) {
      set_current(j);
      FormItem& it = f.items[static_cast<std::size_t>(j)];
      ItemKind kind = it.kind;
      // Without this reset, an activation that runs no form would leave an old -2 or -3 here and
      // move the bar again.
      if (depth == 0) sys.last_form_result = 0;
      int r;
      // highlight_item saves the cells as they stand, so for these kinds it runs after activation,
      // to save what that left on the screen. The other kinds are highlighted while active.
      if (kind == kCheckBox || kind == kChoice) {
        r = activate_item(f, j);
        highlight_item(f, j);
      } else {
        highlight_item(f, j);
        r = activate_item(f, j);
      }
      sys.help_number = f.help;
      set_current(j);
      // Text fields at depth 1 are exempt, so their -2 or -3 moves to the neighbouring item below
      // instead of ending the form.
      if (r > 0 || (depth == 1 && r != 0 && !is_text_kind(kind)) || (kind == kScrollBox && r != 0)) {
        result = r;
        ended = true;
        break;
      }
      int move = depth == 0 ? sys.last_form_result : r;
      if (move != -2 && move != -3) break;
      remove_highlight(f);
      // The bar moves among the items of its own row: past the last pull-down it wraps to the
      // first one, not into the status line.
      j = depth == 0 ? step_on_row(f, j, move == -2 ? -1 : 1) : step_item(f, j, move == -2 ? -1 : 1);
      set_current(j);
      if (depth == 0 || is_text_kind(f.items[static_cast<std::size_t>(j)].kind)) continue;
      highlight_item(f, j);
      break;
    }
  }
  remove_highlight(f);
  --sys.form_depth;
  sys.last_form_result = result;
  return result;
}

}  // namespace forms
