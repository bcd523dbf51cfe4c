/*
 * Turns a markup text into a dialog window with items, ties the items to the caller's variables
 * and routines, and carries out what an item does when it is activated. form_build sizes the item
 * list, then prints labels and records their screen positions in one pass. The bind functions
 * claim items in the same order through the counter bound, and most draw the current value at
 * once. activate_item passes control to the routine for the item's kind, which writes changes
 * straight into the bound variable, so those variables must outlive the open form.
 */
#include "forms/form.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "forms/edit_line.h"
#include "forms/help.h"
#include "forms/key_names.h"
#include "forms/scroll_box.h"
#include "platform/text.h"

namespace forms {

namespace {

constexpr const char* kModule = "form.cpp";

bool is_text_kind(ItemKind k) { return k == kTextField || k == kPathListField || k == kFileListField; }
// Relies on the number kinds being consecutive in ItemKind, 5 to 8; a kind inserted between them
// would be treated as a number.
bool is_number_kind(ItemKind k) { return k >= kIntField && k <= kULongField; }

// A choice alternative after the first shares the first one's place; navigation skips it.
bool is_continuation(const FormItem& it) { return it.kind == kChoice && it.alternatives == 0; }

// The next binding's item, or -1 after showing the internal error.
int take_item(Form& f, int kind, int line) {
  MenuSystem& sys = *f.sys;
  if (f.bound >= f.item_count()) {
    internal_error(sys, kErrorTooManyBindings, kModule, line);
    return -1;
  }
  // A negative kind accepts whatever item comes next, as bind_menu_entry and bind_drop_down need.
  // On either error bound stays put, so the next binding tries the same item again.
  if (kind >= 0 && f.items[static_cast<std::size_t>(f.bound)].kind != kind) {
    internal_error(sys, kErrorWrongKind, kModule, line);
    return -1;
  }
  return f.bound++;
}

// Writes one character at the window's output cursor in the given colours.
void put_in(Form& f, uint8_t ch, int fg, int bg) {
  TextWindow& w = f.window;
  // The window's own colours are put back afterwards, because form_build and later output go on
  // using them.
  int old_fg = w.text_color, old_bg = w.background;
  w.text_color = fg, w.background = bg;
  window_putc(f.sys->screen(), w, ch);
  w.text_color = old_fg, w.background = old_bg;
}

// Writes cells inside the window only (the shadow of a button may reach the frame).
void put_inside(Form& f, int col, int row, uint8_t ch, uint8_t attr) {
  const TextWindow& w = f.window;
  if (col <= w.col || col > w.col + w.width || row <= w.row || row >= w.row + w.height - 1) return;
  f.sys->screen().set_cell(col, row, Cell{ch, attr});
}

// Number of items of a markup: one per brace pair, one per "%x" of a choice group.
int count_items(const std::string& m) {
  int n = 0;
  bool in_item = false;
  int alts = 0;
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (!in_item) {
      if (m[i] == '{') in_item = true, alts = 0, ++n;
    } else if (m[i] == '%' && i + 1 < m.size() && (m[i + 1] == '%' || m[i + 1] == 'x')) {
      // The first alternative uses the item already counted at the brace, so "{%xA%xB%xC}" counts
      // 1 + 2 = 3 items.
      if (m[i + 1] == 'x' && ++alts > 1) ++n;
      // Steps over both characters, so that "%%x" is a percent sign followed by a letter and not a
      // new alternative.
      ++i;
    } else if (m[i] == '}') {
      in_item = false;
    }
  }
  return n;
}

// The casts must match the pointer types taken by bind_int, bind_unsigned, bind_long and
// bind_ulong. Every other kind is read as a zero-terminated string, so call this only for text and
// number fields.
std::string value_text(const FormItem& it) {
  switch (it.kind) {
    case kIntField: return text::sformat("%i", *static_cast<const int16_t*>(it.variable));
    case kUnsignedField: return text::sformat("%u", *static_cast<const uint16_t*>(it.variable));
    case kLongField:
      return text::sformat("%li", static_cast<long>(*static_cast<const int32_t*>(it.variable)));
    case kULongField:
      return text::sformat("%lu", static_cast<unsigned long>(*static_cast<const uint32_t*>(it.variable)));
    default: return static_cast<const char*>(it.variable);
  }
}

bool box_is_set(const FormItem& it) {
  // The mask is kept as int16_t, so 0x8000 is stored as -32768; the casts back to uint16_t below
  // make it compare equal to the variable again.
  uint16_t v = *static_cast<const uint16_t*>(it.variable);
  switch (it.box_kind) {
    case kBoxMask: return (v & static_cast<uint16_t>(it.mask)) != 0;
    case kBoxToggle:
    case kBoxValue: return v == static_cast<uint16_t>(it.mask);
    default: return v != 0;
  }
}

// The text of a choice alternative: from its start to "}" or the next "%x".
std::string alternative_text(const Form& f, const FormItem& alt) {
  std::string out;
  for (std::size_t i = alt.text_start; i < f.markup.size(); ++i) {
    char c = f.markup[i];
    if (c == '}' || (c == '%' && i + 1 < f.markup.size() && f.markup[i + 1] == 'x')) break;
    out += c;
  }
  return out;
}

int press_button(Form& f, FormItem& it) {
  Screen& s = f.sys->screen();
  // The saved area is one column wider than the label and two rows high, which covers the shadow
  // and the place one column right and one row down where the pressed label is drawn. A bound
  // routine must not close or rebuild this form, since the item is read again afterwards to
  // restore that area.
  std::vector<Cell> saved = s.read_rect(it.col, it.row, it.width + 1, 2);
  std::vector<Cell> label = s.read_rect(it.col, it.row, it.width, 1);
  s.fill(it.col, it.row, it.width + 1, 1, Cell{' ', f.window.text_attr()});
  s.write_rect(it.col + 1, it.row + 1, it.width, 1, label);
  int r;
  if (it.routine) {
    r = it.routine();
  } else {
    delay(f.sys->ui, 50);
    r = it.result;
  }
  s.write_rect(it.col, it.row, it.width + 1, 2, saved);
  return r;
}

int toggle_box(Form& f, int index) {
  FormItem& it = f.items[static_cast<std::size_t>(index)];
  uint16_t& v = *static_cast<uint16_t*>(it.variable);
  uint16_t m = static_cast<uint16_t>(it.mask);
  switch (it.box_kind) {
    case kBoxMask: v ^= m; break;
    case kBoxToggle: v = (v == m) ? 0 : m; break;
    case kBoxValue: v = m; break;
    default: v = !v; break;
  }
  // Boxes of these kinds can share one variable, so storing one box's value may clear the mark of
  // another. Every bound check box is redrawn; those without a variable yet are skipped, because
  // box_is_set would read through a null pointer.
  if (it.box_kind == kBoxToggle || it.box_kind == kBoxValue) {
    for (int j = 0; j < f.item_count(); ++j)
      if (f.items[static_cast<std::size_t>(j)].kind == kCheckBox &&
          f.items[static_cast<std::size_t>(j)].variable)
        draw_item_value(f, j);
  } else {
    draw_item_value(f, index);
  }
  return 0;
}

// The first alternative of the choice group an item belongs to.
int choice_head(const Form& f, int index) {
  while (index > 0 && is_continuation(f.items[static_cast<std::size_t>(index)])) --index;
  return index;
}

int next_choice(Form& f, int index) {
  int head = choice_head(f, index);
  FormItem& first = f.items[static_cast<std::size_t>(head)];
  if (first.alternatives <= 0 || !first.variable) return 0;
  // Wraps to the first alternative: with 3 alternatives, selected 2 becomes (2 + 1) % 3 = 0. The
  // alternatives lie directly behind the head, so head + selected is the chosen item.
  first.selected = (first.selected + 1) % first.alternatives;
  *static_cast<uint16_t*>(first.variable) =
      static_cast<uint16_t>(f.items[static_cast<std::size_t>(head + first.selected)].value);
  draw_item_value(f, head);
  return 0;
}

// Splits a path or file list at ";" (empty entries drop out), completes directories with a
// backslash, runs the check routine on each entry and joins them again.
void finish_list(FormItem& it) {
  char* var = static_cast<char*>(it.variable);
  std::string joined;
  std::string all(var);
  std::size_t pos = 0;
  // For a path list "a;;b" the entries start at 0, 2 and 3; the empty one is dropped and the
  // result is "a\;b\". After the last entry pos becomes 5, past the size of 4, which ends the
  // loop.
  while (pos <= all.size()) {
    std::size_t end = all.find(';', pos);
    if (end == std::string::npos) end = all.size();
    std::string entry = all.substr(pos, end - pos);
    pos = end + 1;
    if (entry.empty()) continue;
    if (it.kind == kPathListField && entry.back() != '\\') entry += '\\';
    if (it.check) {
      // The check may change the text within the field's max length, so the buffer has at least
      // that size; it grows further when the entry itself, perhaps with its added backslash, needs
      // more.
      std::vector<char> buf(static_cast<std::size_t>(std::max<int>(it.max_length, static_cast<int>(entry.size()) + 1)));
      std::memcpy(buf.data(), entry.c_str(), entry.size() + 1);
      it.check(buf.data());
      entry = buf.data();
    }
    if (!joined.empty()) joined += ';';
    joined += entry;
  }
  // Added backslashes or the check can make the list longer than what was typed, so it is cut to
  // fit the caller's buffer with its zero byte.
  std::size_t n = std::min(joined.size(), static_cast<std::size_t>(std::max(it.max_length - 1, 0)));
  std::memcpy(var, joined.data(), n);
  var[n] = 0;
}

int edit_item(Form& f, FormItem& it) {
  // edit_line takes its position from the window's output cursor, so this must come first. The
  // value starts one column after the label.
  set_screen_cursor(f.window, it.col + it.width + 1, it.row);
  if (is_text_kind(it.kind)) {
    // For lists the check is withheld from edit_line, which would pass it the whole text;
    // finish_list calls it for each entry instead. The field is then shown again, because
    // finish_list may have changed the text after edit_line drew it.
    bool list = it.kind != kTextField;
    int r = edit_line(*f.sys, f.window, static_cast<char*>(it.variable), it.max_length,
                      it.display_width, it.allowed.c_str(), it.filter, list ? CheckRoutine() : it.check);
    if (list && r != -1) {
      finish_list(it);
      show_edited_value(f.sys->screen(), f.window, it.col + it.width + 1, it.row,
                        static_cast<const char*>(it.variable), it.display_width);
    }
    return r;
  }
  std::vector<char> buf(static_cast<std::size_t>(std::max(it.max_length, 12)) + 1, 0);
  std::string v = value_text(it);
  std::snprintf(buf.data(), static_cast<std::size_t>(it.max_length), "%s", v.c_str());
  int r = edit_line(*f.sys, f.window, buf.data(), it.max_length, it.display_width, it.allowed.c_str(),
                    KeyFilter(), it.check);
  if (r == -1) return r;
  long lv = 0;
  unsigned long uv = 0;
  switch (it.kind) {
    case kIntField:
      // Text that does not parse, such as an empty field, leaves the variable at its old value.
      if (std::sscanf(buf.data(), "%li", &lv) == 1) *static_cast<int16_t*>(it.variable) = static_cast<int16_t>(lv);
      break;
    case kUnsignedField:
      if (std::sscanf(buf.data(), "%lu", &uv) == 1) *static_cast<uint16_t*>(it.variable) = static_cast<uint16_t>(uv);
      break;
    case kLongField:
      if (std::sscanf(buf.data(), "%li", &lv) == 1) *static_cast<int32_t*>(it.variable) = static_cast<int32_t>(lv);
      break;
    default:
      if (std::sscanf(buf.data(), "%lu", &uv) == 1) *static_cast<uint32_t*>(it.variable) = static_cast<uint32_t>(uv);
      break;
  }
  return r;
}

}  // namespace

void set_screen_cursor(TextWindow& w, int col, int row) {
  // The output cursor counts from the window's corner: screen column 15 in a window at column 10
  // becomes 5. form_build and edit_line do the reverse when they add w.col and w.out_col.
  w.out_col = col - w.col;
  w.out_row = row - w.row;
}

void refuse(MenuSystem& sys) { speaker(sys.ui, 200, 200); }

void internal_error(MenuSystem& sys, int number, const char* file, int line) {
  sys.error = number;
  TextWindow w;
  window_init(w);
  window_open(sys.screen(), w, 10, 10, 60, 6, 0, kFrameSingle);
  window_printf(sys.screen(), w, " Internal p_menu system programming error no.%i\n in file %s at s_line %i!",
                number, file, line);
  // Reads with get_key and not read_key, so a global key of the menu bar cannot start an item
  // while the error is shown.
  get_key(sys.ui);
  window_close(sys.screen(), w);
}

// A named key must match in both scan code and character. For a hot letter key_scan is 0 and only
// the character counts, raised to upper case first, so "m" finds "M". The zero test keeps function
// keys, whose character is 0, from matching items that have no hot key.
bool item_has_key(const FormItem& it, Key key) {
  if (it.key_scan != 0) return key.scan == it.key_scan && key.ascii == it.key_char;
  if (it.key_char == 0 || key.ascii == 0) return false;
  return static_cast<uint8_t>(text::upper_char(static_cast<char>(key.ascii))) == it.key_char;
}

void form_init(MenuSystem& sys, Form& form) {
  // Puts every colour back to its default, so a caller that wants other colours must set them
  // between form_init and form_open, where the window takes its text colours from the form.
  form = Form{};
  form.sys = &sys;
  window_init(form.window);
  form.window.frame_color = kWhite;
}

int form_open(Form& f, int help, int col, int row, int width, int height) {
  f.help = help;
  f.bound = 0;
  f.items.clear();
  f.highlight_item = -1;
  f.highlight_save.clear();
  window_colors(f.window, f.colors[3], f.colors[4], f.window.frame_color);
  if (window_open(f.sys->screen(), f.window, col, row, width, height, kWindowNoWrap | kWindowNoScroll,
                  kFrameSingle) != 0) {
    f.sys->error = kErrorNoMemory;
    return -1;
  }
  // Set only once the window exists, so form_close does not try to close a window that failed to
  // open.
  f.open = true;
  return 0;
}

int form_build(Form& f, const std::string& m) {
  // The form keeps its own copy because choice items store only an offset into the markup, and
  // alternative_text reads their text from it each time a choice is drawn.
  f.markup = m;
  f.items.assign(static_cast<std::size_t>(count_items(m)), FormItem{});
  f.bound = 0;
  TextWindow& w = f.window;
  Screen& s = f.sys->screen();
  window_set_cursor(w, 1, 1);
  const int text_fg = w.text_color, text_bg = w.background;
  int fg = text_fg, bg = text_bg;
  int n = 0;            // item being built
  bool in_item = false;
  bool choice = false;  // inside a choice group
  int first_alt = 0;    // its first alternative
  bool header = false;  // a scroll-box header

  auto item = [&]() -> FormItem& { return f.items[static_cast<std::size_t>(n)]; };
  // An ordinary label character: printed (in a choice group only in the first alternative).
  auto label = [&](uint8_t ch, int cfg) {
    if (!in_item) {
      put_in(f, ch, cfg, bg);
      return;
    }
    // Alternatives share one place on the screen, so only the first is printed; the others are
    // just measured, and draw_item_value later shows the selected one there.
    if (!choice || n == first_alt) put_in(f, ch, cfg, bg);
    item().width++;
  };

  for (std::size_t i = 0; i < m.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(m[i]);
    // Tested before the item state, so a line break inside braces also moves to the next window
    // line and adds nothing to the label's width.
    if (c == '\n') {
      window_putc(s, w, '\n');
      continue;
    }
    if (!in_item) {
      if (c == '{' && n < f.item_count()) {
        in_item = true;
        choice = header = false;
        FormItem& it = item();
        // The position is stored in screen coordinates, which lets drawing and activation write to
        // the screen directly without the output cursor.
        it.col = w.col + w.out_col;
        it.row = w.row + w.out_row;
        it.global = 0, it.key_char = 0, it.key_scan = 0;
        if (m.compare(i + 1, 2, "%k") == 0) {
          it.kind = kButton;
          bg = kGreen;
          put_in(f, 175, fg, bg);
          // Both end markers are counted here, although the closing one is printed only at "}".
          it.width = 2;
          i += 2;
        } else {
          it.kind = kPlainItem;
          it.width = 0;
        }
      } else {
        put_in(f, c, fg, bg);
      }
      continue;
    }
    if (c == '^') {
      if (i + 1 >= m.size()) continue;
      // Key names are tried before single letters. A found name is printed whole in the hot-key
      // colour and skipped in the markup; otherwise key_scan stays 0, which marks the key as a
      // plain letter for item_has_key.
      const KeyName* name = find_key_name(std::string_view(m).substr(i + 1));
      if (name) {
        item().key_char = name->ascii;
        item().key_scan = name->scan;
        for (const char* p = name->name; *p; ++p) label(static_cast<uint8_t>(*p), f.colors[2]);
        i += std::strlen(name->name);
      } else {
        uint8_t hot = static_cast<uint8_t>(m[i + 1]);
        item().key_char = static_cast<uint8_t>(text::upper_char(static_cast<char>(hot)));
        label(hot, f.colors[2]);
        ++i;
      }
      continue;
    }
    if (c == '%' && i + 1 < m.size()) {
      char d = m[i + 1];
      if (d == '%') {
        label('%', fg);
        ++i;
        continue;
      }
      if (d == 'f') {
        item().kind = kCheckBox;
        // draw_item_value puts the mark at col + width - 2, so the box has to end the label. With
        // "Wrap [ ]" at column 5 the width is 8 and the mark goes to column 11, between the
        // brackets.
        label('[', fg), label(' ', fg), label(']', fg);
        ++i;
        continue;
      }
      if (d == 'x') {
        if (!choice) {
          choice = true;
          first_alt = n;
          item().kind = kChoice;
        } else if (n + 1 < f.item_count()) {
          // The new alternative inherits kind, position and hot key from the one before it; only
          // its width and text start are its own.
          FormItem copy = item();
          ++n;
          item() = copy;
          item().width = 0;
        }
        item().text_start = i + 2;
        ++i;
        continue;
      }
      if (std::isdigit(static_cast<unsigned char>(d))) {
        std::size_t j = i + 1;
        // A box never shows more rows than the screen has, however many digits the markup gives.
        int rows = 0;
        while (j < m.size() && std::isdigit(static_cast<unsigned char>(m[j])))
          rows = std::min(rows * 10 + (m[j++] - '0'), kScreenRows);
        // Without the "s" nothing is consumed: the "%" is printed below as an ordinary character
        // and the digits follow in the next passes.
        if (j < m.size() && m[j] == 's') {
          item().kind = kScrollBox;
          item().box.rows = rows;
          header = true;
          fg = f.header_fg, bg = f.header_bg;
          i = j;
          continue;
        }
      }
      label('%', fg);
      continue;
    }
    if (c == '}') {
      FormItem& it = item();
      if (choice) {
        int widest = 0;
        for (int k = first_alt; k <= n; ++k) widest = std::max(widest, f.items[static_cast<std::size_t>(k)].width);
        // Every alternative gets the widest width, so the field has room for each text. The loop
        // zeroes all the counts, and only afterwards does the head get its own; a count of 0 is
        // how is_continuation knows the rest.
        for (int k = first_alt; k <= n; ++k) {
          FormItem& alt = f.items[static_cast<std::size_t>(k)];
          alt.width = widest;
          alt.alternatives = 0;
        }
        FormItem& head = f.items[static_cast<std::size_t>(first_alt)];
        head.alternatives = n - first_alt + 1;
        // Only the first alternative was printed, so the cursor has to be moved past the widest
        // one: for "On" and "Off" it goes to column + 3, not + 2.
        set_screen_cursor(w, head.col + widest, head.row);
      } else if (it.kind == kButton) {
        put_in(f, 174, fg, bg);
        uint8_t shadow = make_attr(kBlack, text_bg);
        // The shadow is written straight into the screen, shifted one column right on the row
        // below, plus one cell to the right of the button. As this does not move the output
        // cursor, the cursor is advanced by hand past that last cell.
        for (int k = 0; k < it.width; ++k) put_inside(f, it.col + 1 + k, it.row + 1, 223, shadow);
        put_inside(f, it.col + it.width, it.row, 220, shadow);
        window_set_cursor(w, w.out_col + 1, w.out_row);
      } else if (header) {
        uint8_t attr = make_attr(f.header_fg, f.header_bg);
        // Draws the closing rule below the space for the records: a header on row 5 with 13 rows
        // leaves rows 6 to 18 free and puts the rule on row 19.
        for (int k = 0; k < it.width; ++k) put_inside(f, it.col + k, it.row + it.box.rows + 1, '-', attr);
      }
      fg = text_fg, bg = text_bg;
      in_item = false;
      ++n;
      continue;
    }
    label(c, fg);
  }
  return 0;
}

void draw_item_value(Form& f, int index) {
  FormItem& it = f.items[static_cast<std::size_t>(index)];
  Screen& s = f.sys->screen();
  const uint8_t field = f.window.field_attr();
  const int vcol = it.col + it.width + 1;
  if (is_text_kind(it.kind) || is_number_kind(it.kind)) {
    std::string v = value_text(it);
    int cols = std::max(it.display_width - 1, 0);
    std::string shown = v.substr(0, static_cast<std::size_t>(cols));
    // Padding with blanks wipes out the rest of a longer value shown before.
    shown.resize(static_cast<std::size_t>(cols), ' ');
    s.write_text(vcol, it.row, shown, field);
    // The buffer holds at most max_length - 1 characters, so when display_width is not smaller
    // they all fit and no marker is needed.
    if (it.display_width < it.max_length)
      s.set_cell(vcol + cols, it.row,
                 Cell{static_cast<uint8_t>(static_cast<int>(v.size()) > cols ? '+' : 254), field});
  } else if (it.kind == kCheckBox) {
    // Only the character is replaced, so the cell keeps whatever colours the label has at that
    // moment.
    Cell c = s.cell(it.col + it.width - 2, it.row);
    c.ch = box_is_set(it) ? 'x' : ' ';
    s.set_cell(it.col + it.width - 2, it.row, c);
  } else if (it.kind == kChoice) {
    s.fill(it.col, it.row, it.width, 1, Cell{' ', field});
    // Selected is kept in the head of the group, so index must be the head; next_choice and
    // bind_choice both pass it.
    const FormItem& sel = f.items[static_cast<std::size_t>(index + it.selected)];
    std::string t = alternative_text(f, sel).substr(0, static_cast<std::size_t>(it.width));
    s.write_text(it.col, it.row, t, field);
  } else if (it.kind == kDropDown) {
    std::string t = it.draw ? it.draw(it.variable) : std::string();
    t = t.substr(0, static_cast<std::size_t>(it.draw_width));
    t.resize(static_cast<std::size_t>(it.draw_width), ' ');
    t += static_cast<char>(31);
    s.write_text(vcol, it.row, t, field);
  }
}

int bind_menu_entry(Form& f, Routine routine) {
  int i = take_item(f, -1, __LINE__);
  if (i < 0) return -1;
  FormItem& it = f.items[static_cast<std::size_t>(i)];
  it.kind = kMenuEntry;
  it.routine = std::move(routine);
  return i;
}

int bind_text(Form& f, char* variable, int max_length, int display_width, const char* allowed,
              KeyFilter filter, CheckRoutine check) {
  int i = take_item(f, kPlainItem, __LINE__);
  if (i < 0) return -1;
  FormItem& it = f.items[static_cast<std::size_t>(i)];
  it.kind = kTextField;
  it.variable = variable;
  it.max_length = max_length;
  it.display_width = display_width;
  it.allowed = allowed ? allowed : "";
  it.filter = std::move(filter);
  it.check = std::move(check);
  // Reads the variable right away, so it must already hold a zero-terminated text, and the kind
  // and both lengths have to be set first.
  draw_item_value(f, i);
  return i;
}

int bind_path_list(Form& f, char* variable, int max_length, int display_width, CheckRoutine check,
                   bool allow_several) {
  int i = bind_text(f, variable, max_length, display_width, nullptr,
                    allow_several ? file_list_key_filter : file_name_key_filter, std::move(check));
  // The kind is changed only after bind_text has claimed and drawn the item, since text kinds are
  // drawn alike. From then on edit_item runs finish_list, which adds closing backslashes for this
  // kind but not for kFileListField.
  if (i >= 0) f.items[static_cast<std::size_t>(i)].kind = kPathListField;
  return i;
}

int bind_file_list(Form& f, char* variable, int max_length, int display_width, CheckRoutine check,
                   bool allow_several) {
  int i = bind_text(f, variable, max_length, display_width, nullptr,
                    allow_several ? file_list_key_filter : file_name_key_filter, std::move(check));
  if (i >= 0) f.items[static_cast<std::size_t>(i)].kind = kFileListField;
  return i;
}

namespace {

int bind_number(Form& f, void* variable, ItemKind kind, int digits, int display_width, CheckRoutine check) {
  int i = take_item(f, kPlainItem, __LINE__);
  if (i < 0) return -1;
  FormItem& it = f.items[static_cast<std::size_t>(i)];
  it.kind = kind;
  it.variable = variable;
  // Both sizes gain one, for the zero byte here and for the marker column below: a width of 5
  // gives display_width 6, which shows 5 characters. The marker therefore appears only when digits
  // is greater than the width.
  it.max_length = digits + 1;
  it.display_width = display_width + 1;
  it.allowed = (kind == kIntField || kind == kLongField) ? "+-01234567890" : "01234567890";
  it.check = std::move(check);
  draw_item_value(f, i);
  return i;
}

}  // namespace

int bind_int(Form& f, int16_t* v, int digits, int width, CheckRoutine check) {
  return bind_number(f, v, kIntField, digits, width, std::move(check));
}
int bind_unsigned(Form& f, uint16_t* v, int digits, int width, CheckRoutine check) {
  return bind_number(f, v, kUnsignedField, digits, width, std::move(check));
}
int bind_long(Form& f, int32_t* v, int digits, int width, CheckRoutine check) {
  return bind_number(f, v, kLongField, digits, width, std::move(check));
}
int bind_ulong(Form& f, uint32_t* v, int digits, int width, CheckRoutine check) {
  return bind_number(f, v, kULongField, digits, width, std::move(check));
}

int bind_flags(Form& f, uint16_t* variable, int box_kind, int count, std::initializer_list<uint16_t> values) {
  int first = -1;
  auto value = values.begin();
  for (int k = 0; k < count; ++k) {
    int i = take_item(f, kCheckBox, __LINE__);
    if (i < 0) return -1;
    if (first < 0) first = i;
    FormItem& it = f.items[static_cast<std::size_t>(i)];
    it.variable = variable;
    it.box_kind = static_cast<uint8_t>(box_kind);
    // A box without a value of its own keeps mask 0 from form_build. Boxes bound before an error
    // keep their binding even though the call returns -1.
    if (box_kind != kBoxBoolean && value != values.end()) it.mask = static_cast<int16_t>(*value++);
    draw_item_value(f, i);
  }
  return first;
}

int bind_choice(Form& f, uint16_t* variable, std::initializer_list<uint16_t> values) {
  int i = take_item(f, kChoice, __LINE__);
  if (i < 0) return -1;
  FormItem& head = f.items[static_cast<std::size_t>(i)];
  int n = std::max(head.alternatives, 1);
  auto value = values.begin();
  head.selected = 0;
  for (int k = 0; k < n; ++k) {
    FormItem& alt = f.items[static_cast<std::size_t>(i + k)];
    alt.variable = variable;
    if (value != values.end()) alt.value = static_cast<int16_t>(*value++);
    // With values 10, 20, 30 and a variable of 20, selected becomes 1. If no value matches, the
    // first alternative is shown and the variable stays unchanged until the choice is activated.
    if (static_cast<uint16_t>(alt.value) == *variable) head.selected = k;
  }
  // take_item moved on by one item only; this skips the other alternatives, so that the next
  // binding gets the item after the group.
  f.bound = i + n;
  draw_item_value(f, i);
  return i;
}

int bind_button(Form& f, Routine routine, int result) {
  int i = take_item(f, kButton, __LINE__);
  if (i < 0) return -1;
  FormItem& it = f.items[static_cast<std::size_t>(i)];
  it.routine = std::move(routine);
  it.result = result;
  return i;
}

int bind_drop_down(Form& f, void* variable, DrawRoutine draw, int width, PickList pick) {
  int i = take_item(f, -1, __LINE__);
  if (i < 0) return -1;
  FormItem& it = f.items[static_cast<std::size_t>(i)];
  // The markup gives a drop-down only a label, so the binding decides the kind, and
  // draw_item_value needs it set before the call below.
  it.kind = kDropDown;
  it.variable = variable;
  it.draw = std::move(draw);
  it.draw_width = width;
  it.pick = std::move(pick);
  draw_item_value(f, i);
  return i;
}

// Editing kinds return edit_line's code, buttons and menu entries the result of their routine, and
// check boxes and choices 0. An item that was never bound keeps kPlainItem and does nothing.
int activate_item(Form& f, int index) {
  FormItem& it = f.items[static_cast<std::size_t>(index)];
  switch (it.kind) {
    case kMenuEntry: return it.routine ? it.routine() : 0;
    case kHelpEntry: show_help(*f.sys); return 0;
    case kTextField:
    case kPathListField:
    case kFileListField:
    case kIntField:
    case kUnsignedField:
    case kLongField:
    case kULongField: return edit_item(f, it);
    case kButton: return press_button(f, it);
    case kCheckBox: return toggle_box(f, index);
    case kChoice: return next_choice(f, index);
    case kDropDown: return open_drop_down(f, index);
    case kScrollBox: return run_scroll_box(f, index);
    default: return 0;
  }
}

void form_close(Form& f) {
  // The test makes a second call, or one after a failed form_open, leave the screen alone.
  if (f.open) window_close(f.sys->screen(), f.window);
  f.open = false;
  f.items.clear();
  f.highlight_save.clear();
  f.highlight_item = -1;
  f.bound = 0;
}

}  // namespace forms
