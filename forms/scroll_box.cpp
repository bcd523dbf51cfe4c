/*
 * Shows a page of rows from a longer record list and lets the user move, edit, insert and delete
 * in it. bind_scroll_box stores the list and its callbacks in a form item and draws the first
 * page. run_scroll_box then turns events into changes of current and first, the selected record
 * and the top row, and refills and redraws the page when needed. open_drop_down reuses the same
 * box in a temporary form, with an edit callback that only notes the choice.
 */
#include "forms/scroll_box.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/text.h"

namespace forms {

namespace {

// A paged list holds the visible rows only: its entries are found by their row.
void* entry_at(const ScrollList& b, int index) {
  // list is the address of the caller's pointer and is read on each access, so a buffer that a
  // callback has moved is still found.
  if (!b.list || !*b.list) return nullptr;
  // With first = 20, record 23 of a paged list lies in slot 3; a list held in full uses slot 23.
  int slot = b.fill ? index - b.first : index;
  return static_cast<char*>(*b.list) + static_cast<std::ptrdiff_t>(slot) * b.record_size;
}

int refill(ScrollList& b) { return b.fill ? b.fill(b.list ? *b.list : nullptr, b.first, b.rows) : 0; }

void show_position(Form& f, const FormItem& it) {
  if (!(it.box.flags & kScrollShowPosition)) return;
  // The text is 11 characters wide for numbers of up to five digits, hence the start 6 columns
  // left of the middle. It goes on the row below the last record row.
  std::string t = text::sformat("%5u/%5u", static_cast<unsigned>(it.box.current + 1),
                                static_cast<unsigned>(it.box.count));
  f.sys->screen().write_text(it.col + it.width / 2 - 6, it.row + it.box.rows + 1, t,
                             make_attr(f.header_fg, f.header_bg));
}

// A click turned into a key of the box: outside its columns Escape, on the current row Enter,
// above it Up, below it Down.
Key box_click_key(MenuSystem& sys, const FormItem& it, const MouseEvent& m) {
  if (m.button != MouseButton::kLeft) return click_key(sys.ui, m);
  if (m.col < it.col || m.col > it.col + it.width) return keys::kEscape;
  // The item's own row is the header, so records start one row lower: with the item on row 5,
  // first 10 and current 12, the lit row is 8. A click above or below it moves by one record, not
  // to the row clicked.
  int row = it.row + 1 + (it.box.current - it.box.first);
  if (m.row == row) return keys::kEnter;
  return m.row < row ? keys::kUp : keys::kDown;
}

}  // namespace

void draw_scroll_box(Form& f, int index) {
  FormItem& it = f.items[static_cast<std::size_t>(index)];
  ScrollList& b = it.box;
  Screen& s = f.sys->screen();
  const uint8_t attr = make_attr(f.row_fg, f.row_bg);
  // Rows end at the inside edge of the window (a form window does not wrap).
  int room = f.open ? f.window.col + f.window.width - it.col + 1 : it.width;
  for (int r = 0; r < b.rows; ++r) {
    int idx = b.first + r;
    // Rows past the end of the list pass a null record, so format must accept one.
    std::string t = b.format ? b.format(idx < b.count ? entry_at(b, idx) : nullptr) : std::string();
    // Padding wipes what a longer text left on the row; the cut comes second so that the padding
    // too stays inside the window.
    if (static_cast<int>(t.size()) < it.width) t.resize(static_cast<std::size_t>(it.width), ' ');
    if (room >= 0 && static_cast<int>(t.size()) > room) t.resize(static_cast<std::size_t>(room));
    s.write_text(it.col, it.row + 1 + r, t, attr);
  }
  show_position(f, it);
}

int bind_scroll_box(Form& f, void** list, int count, int record_size, uint16_t flags, FormatRoutine format,
                    RecordRoutine edit, RecordRoutine insert, RecordRoutine remove, FillRoutine fill) {
  // Items are bound in order, so the next unbound one must be a scroll box; otherwise the error
  // tells a wrong kind from a missing item.
  int i = f.bound < f.item_count() && f.items[static_cast<std::size_t>(f.bound)].kind == kScrollBox ? f.bound : -1;
  if (i < 0) {
    internal_error(*f.sys, f.bound < f.item_count() ? kErrorWrongKind : kErrorTooManyBindings, "scroll_box.cpp",
                   __LINE__);
    return -1;
  }
  FormItem& it = f.items[static_cast<std::size_t>(i)];
  ScrollList& b = it.box;
  b.list = list;
  b.count = count;
  b.record_size = record_size;
  // Adds to the flags the item already has instead of replacing them.
  b.flags |= flags;
  b.format = std::move(format);
  b.edit = std::move(edit);
  b.insert = std::move(insert);
  b.remove = std::move(remove);
  b.fill = std::move(fill);
  b.first = b.current = 0;
  // The first page must be loaded before drawing. On failure bound has not moved on, so the item
  // still counts as unbound.
  if (refill(b) == -1) {
    f.sys->error = kErrorNoMemory;
    return -1;
  }
  ++f.bound;
  draw_scroll_box(f, i);
  return i;
}

int run_scroll_box(Form& f, int index) {
  MenuSystem& sys = *f.sys;
  Screen& s = sys.screen();
  FormItem& it = f.items[static_cast<std::size_t>(index)];
  ScrollList& b = it.box;
  const bool wrap = !(b.flags & kScrollNoWrap);
  // Each run starts on the top visible row, wherever the last one ended.
  b.current = b.first;

  std::vector<Cell> saved;
  int lit_row = -1;
  auto highlight = [&] {
    lit_row = it.row + 1 + (b.current - b.first);
    // The plain cells are read before the inversion, so unhighlight can put them back as they
    // were.
    saved = s.read_rect(it.col, lit_row, it.width, 1);
    s.xor_attr(it.col, lit_row, it.width, 1, 127);
  };
  auto unhighlight = [&] {
    if (lit_row >= 0) s.write_rect(it.col, lit_row, it.width, 1, saved);
    lit_row = -1;
  };
  auto redraw = [&] {
    refill(b);
    draw_scroll_box(f, index);
  };
  // Moves the current record to target; where: 0 keep it visible, 1 at the top, 2 at the bottom.
  auto place = [&](int target, int where) {
    if (b.count == 0) return;
    int old_first = b.first;
    // The highest top row that still fills the page: 30 records in 10 rows give 20, and a list
    // shorter than the page gives 0.
    int last_top = std::max(0, b.count - b.rows);
    // With wrapping, any target before the start goes to the last record, even from a page jump:
    // Page Up from record 3 with 10 rows gives -6 and lands at the end. Without wrapping it stops
    // at record 0 and calls refuse.
    if (target < 0) {
      if (wrap) {
        b.current = b.count - 1, b.first = last_top;
      } else {
        b.current = 0, b.first = 0;
        refuse(sys);
      }
    } else if (target >= b.count) {
      if (wrap) {
        b.current = 0, b.first = 0;
      } else {
        b.current = b.count - 1, b.first = last_top;
        refuse(sys);
      }
    } else {
      b.current = target;
      if (where == 1) {
        b.first = b.current;
      } else if (where == 2) {
        b.first = std::max(0, b.current - b.rows + 1);
      } else if (b.current < b.first) {
        b.first = b.current;
      } else if (b.current > b.first + b.rows - 1) {
        b.first = b.current - b.rows + 1;
      }
    }
    // Only a changed top row needs new rows; otherwise the position text is enough, since the loop
    // draws the highlight again.
    if (b.first != old_first) {
      redraw();
    } else {
      show_position(f, it);
    }
  };

  for (;;) {
    highlight();
    InputEvent ev;
    if (!next_event(sys.ui, ev, -1)) continue;
    // The highlight goes before the key is handled, so that callbacks and redraws meet plain rows
    // and no old cells are written over new ones.
    unhighlight();
    Key key = ev.is_mouse() ? box_click_key(sys, it, ev.mouse) : ev.key;
    // A positive result leaves the box with that value, -1 means there is nothing left to do for
    // the key, and other results let the box handle it.
    int g = global_key(sys, key);
    if (g > 0) return g;
    if (g == -1) continue;

    if (key == keys::kEscape) return -1;
    if (key == keys::kLeft) return -2;
    if (key == keys::kRight) return -3;
    if (key == keys::kUp || key == keys::kShiftTab) {
      place(b.current - 1, 0);
    } else if (key == keys::kDown || key == keys::kTab) {
      place(b.current + 1, 0);
    } else if (key == keys::kPgUp) {
      place(b.current - (b.rows - 1), 1);
    } else if (key == keys::kPgDn) {
      // Pages overlap by one row: with 10 rows and no end in reach, records 0, 9 and 18 follow
      // each other, the last with first = 9.
      place(b.current + (b.rows - 1), 2);
    } else if (key == keys::kHome) {
      place(0, 1);
    } else if (key == keys::kEnd) {
      place(b.count - 1, 2);
    } else if (key == keys::kEnter) {
      // Enter on an empty list inserts a record first and then goes on to edit it; the refill
      // loads it for a paged list.
      if (b.count == 0 && b.insert && b.insert(entry_at(b, 0), 0) == 0) {
        ++b.count;
        refill(b);
      }
      if (b.count > 0 && b.edit) {
        // A nonzero result from edit closes the box; the pick list uses this to end on a choice.
        if (b.edit(entry_at(b, b.current), b.current) != 0) {
          redraw();
          return -1;
        }
      }
      redraw();
    } else if (key == keys::kIns) {
      // insert gets the current index and returns 0 when a record was added; only then does the
      // count grow.
      if (b.insert && b.insert(entry_at(b, b.current), b.current) == 0) ++b.count;
      redraw();
    } else if (key == keys::kDel) {
      if (b.remove && b.count > 0 && b.remove(entry_at(b, b.current), b.current) == 0) {
        --b.count;
        // Needed only when the last record went: with 12 records, 10 rows and current 11, current
        // becomes 10 and first 1. Deleting the sole record leaves both at 0.
        if (b.current > b.count - 1) {
          b.current = std::max(0, b.count - 1);
          b.first = std::max(0, b.current - b.rows + 1);  // the last record on the last row
        }
      }
      redraw();
    }
  }
}

int open_drop_down(Form& f, int index) {
  MenuSystem& sys = *f.sys;
  FormItem& it = f.items[static_cast<std::size_t>(index)];
  PickList& p = it.pick;
  Form pick;
  form_init(sys, pick);
  if (form_open(pick, p.help, p.col, p.row, p.width, p.height) != 0) return -1;
  if (form_build(pick, p.markup) != 0) {
    form_close(pick);
    return -1;
  }
  std::vector<char> chosen;
  int chosen_index = -1;
  const int size = p.record_size;
  // Stands in for edit: it copies the record, because the redraw after it may refill the page
  // buffer, and returns 1 to end the box. A null entry returns 0 and keeps the list open.
  RecordRoutine take = [&](void* entry, int idx) {
    if (!entry) return 0;
    chosen.assign(static_cast<char*>(entry), static_cast<char*>(entry) + size);
    chosen_index = idx;
    return 1;
  };
  if (bind_scroll_box(pick, p.list, p.count, size, p.flags, p.format, take, RecordRoutine(), RecordRoutine(),
                      p.fill) < 0) {
    form_close(pick);
    return -1;
  }
  form_run(pick);
  form_close(pick);
  // After Escape chosen_index is still -1 and the variable keeps its value. Without a take routine
  // the raw record is copied, so the variable needs room for record_size bytes.
  if (chosen_index >= 0 && it.variable) {
    if (p.take) {
      p.take(it.variable, chosen.data(), chosen_index);
    } else {
      std::memcpy(it.variable, chosen.data(), static_cast<std::size_t>(size));
    }
  }
  draw_item_value(f, index);
  return 0;
}

bool confirm_delete(MenuSystem& sys, const std::string& kind, const std::string& name) {
  static const char* const kAnswer = "JN";
  TextWindow w;
  window_init(w);
  message_box(sys.screen(), w, 12, kFrameDouble, "Bist Du sicher, daß Du %s \"%s\" löschen willst (j/N)?"_cp,
              kind.c_str(), name.c_str());
  Key k = get_key(sys.ui);
  window_close(sys.screen(), w);
  // Any key other than J in either case counts as no, Escape included.
  return text::upper_char(static_cast<char>(k.ascii)) == kAnswer[0];
}

}  // namespace forms
