// Forms of the p_menu system: a dialog described by a markup text whose items (in braces) are
// bound, in markup order, to the caller's variables and routines, then run until a result ends
// it. The calling order is always form_init, form_open, form_build, one bind_* per item,
// form_run, form_close.
//
// Markup: plain text is printed as it stands, "\n" starts the next window line, "{...}" is an
// item. Inside an item: "^" marks a hot key (a key name of key_names.h, else the next letter),
// "%%" is a "%", "%f" a check box "[ ]", "%k" at the start a button "»...«" with a shadow,
// "%x" starts one alternative of a choice group, "%<rows>s" at the start a scroll-box header.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "forms/keys.h"
#include "forms/screen.h"
#include "forms/ui.h"
#include "forms/window.h"

namespace forms {

enum ItemKind : uint8_t {
  kMenuEntry = 0,
  kHelpEntry = 1,
  kTextField = 2,
  kPathListField = 3,
  kFileListField = 4,
  kIntField = 5,
  kUnsignedField = 6,
  kLongField = 7,
  kULongField = 8,
  kButton = 10,
  kCheckBox = 11,
  kScrollBox = 12,
  kDropDown = 13,
  kChoice = 14,
  kPlainItem = 255,
};

// Check-box kinds of bind_flags.
inline constexpr int kBoxMask = 0;      // set when variable & mask; activation XORs the mask
inline constexpr int kBoxToggle = 1;    // set when variable == value; activation sets it or 0
inline constexpr int kBoxValue = 2;     // set when variable == value; activation stores it
inline constexpr int kBoxBoolean = 3;   // set when nonzero; activation negates it

// Scroll-box flags.
inline constexpr uint16_t kScrollNoWrap = 1;
inline constexpr uint16_t kScrollShowPosition = 2;

// Internal error numbers (MenuSystem::error).
inline constexpr int kErrorTooManyBindings = 1;
inline constexpr int kErrorWrongKind = 2;
inline constexpr int kErrorNoMemory = -1;

struct Form;
struct MenuSystem;

// A routine bound to a menu entry, help entry or button; its result is the activation result.
using Routine = std::function<int()>;
// Applied to each typed non-control character: returns the character to take (possibly
// changed) or -1 to refuse it.
using KeyFilter = std::function<int(int ch)>;
// Called with the edited text (a buffer of the field's max length, which it may change);
// nonzero refuses the text and editing starts again.
using CheckRoutine = std::function<int(char* text)>;
// Scroll-box row: the text of one row for a record, or of an empty row when entry is null.
using FormatRoutine = std::function<std::string(const void* entry)>;
// Scroll-box edit, insert and delete: called with the record and its 0-based index.
using RecordRoutine = std::function<int(void* entry, int index)>;
// Paged scroll box: copies records first .. first + rows - 1 into the list buffer; -1 when out
// of memory.
using FillRoutine = std::function<int(void* list, int first, int rows)>;
// Drop-down field: the text that shows the variable's value.
using DrawRoutine = std::function<std::string(const void* variable)>;
// Drop-down field: stores the chosen record (index in the pick list) into the variable. When
// absent, record size bytes of the record are copied into the variable.
using TakeRoutine = std::function<void(void* variable, const void* entry, int index)>;

// The list data of a scroll box (kind 12) and of a drop-down's pick list.
struct ScrollList {
  void** list = nullptr;  // the caller's pointer to the first record (or to the page buffer)
  int count = 0;          // number of records
  int record_size = 0;
  uint16_t flags = 0;     // kScrollNoWrap, kScrollShowPosition
  FormatRoutine format;
  RecordRoutine edit, insert, remove;
  FillRoutine fill;       // present: a paged list that holds only the visible rows
  int rows = 0;           // visible rows, from the header markup
  int first = 0;          // index of the record on the top row
  int current = 0;        // index of the current record
};

// What a drop-down field opens: a form with a scroll-box header as its markup.
struct PickList {
  int help = 0;
  int col = 1, row = 1, width = 0, height = 0;
  std::string markup;  // e.g. "{%13s    Wähle Gruppe                   }"
  void** list = nullptr;
  int count = 0;
  int record_size = 0;
  uint16_t flags = 0;
  FormatRoutine format;
  FillRoutine fill;
  TakeRoutine take;
};

struct FormItem {
  int global = 0;          // 1: the key works from every form (menu-bar items marked "~")
  ItemKind kind = kPlainItem;
  int width = 0;           // screen columns of the label
  uint8_t key_char = 0;    // hot letter (upper case) or the ASCII part of a named key
  uint8_t key_scan = 0;    // scan code of a named key; 0 for a hot letter
  int col = 0, row = 0;    // screen position of the first label character

  Routine routine;         // kinds 0, 1, 10

  void* variable = nullptr;  // text buffer, number, flags, choice or drop-down variable
  int max_length = 0;        // text and number fields: buffer size with the zero byte
  int display_width = 0;
  std::string allowed;       // empty: any character
  KeyFilter filter;
  CheckRoutine check;

  int result = 0;            // button: result without a routine

  uint8_t box_kind = 0;      // check box
  int16_t mask = 0;

  std::size_t text_start = 0;  // choice: where the alternative's text starts in the markup
  int16_t value = 0;
  int alternatives = 0;        // first alternative: number of alternatives
  int selected = 0;            // first alternative: index of the selected one

  ScrollList box;            // scroll box

  DrawRoutine draw;          // drop-down
  int draw_width = 0;
  PickList pick;
};

struct Form {
  MenuSystem* sys = nullptr;
  TextWindow window;
  int help = 0;
  // Colour slots: desktop fill of the menu bar (1, 2), hot keys (3), text and background of
  // the menu bar, the status line and every form window (4, 5).
  int colors[5] = {1, 7, 4, 0, 7};
  int header_fg = 14, header_bg = 2;  // scroll-box column headers
  int row_fg = 1, row_bg = 3;         // scroll-box rows
  std::vector<Cell> highlight_save;   // cells under the highlight
  int highlight_item = -1;            // item index shown highlighted, -1: none
  int bound = 0;                      // items bound so far
  std::vector<FormItem> items;
  std::string markup;                 // the built markup (choices draw from it)
  bool open = false;

  int item_count() const { return static_cast<int>(items.size()); }
};

// The state of the form library: one per program, holding the screen it draws on.
struct MenuSystem {
  explicit MenuSystem(Ui& u) : ui(u) {}
  Ui& ui;
  Form menu_bar;
  int form_depth = -1;       // the menu bar runs at 0, its pull-downs at 1, dialogs at 2 and more
  int last_form_result = 0;
  int current_item = 0;      // 1-based number of the current item of the running form
  int current_col = 1, current_row = 1;
  int help_number = 0;
  Key last_key;
  int error = 0;             // last internal error: 1, 2, or -1 out of memory
  std::string help_file;     // DOS-form name of the help file (show_help)
  // Screen state saved by menu_system_init.
  std::vector<Cell> saved_screen;
  int saved_cursor_col = 1, saved_cursor_row = 1;
  uint8_t saved_attr = 7;

  Screen& screen() { return ui.screen; }
};

// Clears the form and sets the default colours (frame colour 15).
void form_init(MenuSystem& sys, Form& form);
// Opens the form's window (single frame, no wrap, no scrolling). Result 0, -1 out of memory.
int form_open(Form& form, int help, int col, int row, int width, int height);
// Counts the items of the markup and lays it out in the window. Result 0, -1 out of memory.
int form_build(Form& form, const std::string& markup);

// Bindings: each binds the next item and returns its index, or -1 (internal error 1 when no
// item is left, 2 when the item has another kind; the error window has been shown).
int bind_menu_entry(Form& form, Routine routine);
int bind_text(Form& form, char* variable, int max_length, int display_width, const char* allowed,
              KeyFilter filter, CheckRoutine check);
int bind_path_list(Form& form, char* variable, int max_length, int display_width,
                   CheckRoutine check, bool allow_several);
int bind_file_list(Form& form, char* variable, int max_length, int display_width,
                   CheckRoutine check, bool allow_several);
int bind_int(Form& form, int16_t* variable, int digits, int display_width, CheckRoutine check);
int bind_unsigned(Form& form, uint16_t* variable, int digits, int display_width, CheckRoutine check);
int bind_long(Form& form, int32_t* variable, int digits, int display_width, CheckRoutine check);
int bind_ulong(Form& form, uint32_t* variable, int digits, int display_width, CheckRoutine check);
// count boxes on one variable; one mask or value per box for kinds 0-2, none for kind 3.
int bind_flags(Form& form, uint16_t* variable, int box_kind, int count,
               std::initializer_list<uint16_t> values = {});
// One value per alternative of the choice group.
int bind_choice(Form& form, uint16_t* variable, std::initializer_list<uint16_t> values);
// routine may be empty: the button then returns result.
int bind_button(Form& form, Routine routine, int result);
int bind_drop_down(Form& form, void* variable, DrawRoutine draw, int width, PickList pick);

// Runs the form: the result is the activation result that ended it (above 0, or nonzero at
// depth 1 and in scroll boxes), 0 for Escape, -2/-3 for Left/Right at the edge of a pull-down.
int form_run(Form& form);
// Closes the window (restoring the screen under it) and frees the items.
void form_close(Form& form);

// Waits for a key. A global key of the menu bar activates its item at once: the result is
// then the activation result, or -1 when that was 0. Otherwise the key is stored in last_key
// and 0 is returned.
int read_key(MenuSystem& sys, Key& key);

// --- Used by the other modules of the library.

// The global-key step of read_key for a key already read.
int global_key(MenuSystem& sys, Key key);
// Activates item index of the form; the result as form_run uses it.
int activate_item(Form& form, int index);
// Shows the value of a text, number or drop-down field, a check-box mark or a choice.
void draw_item_value(Form& form, int index);
// Highlights the label of an item (XOR 127, buttons 15 without their end markers); remove
// writes the saved cells back.
void highlight_item(Form& form, int index);
void remove_highlight(Form& form);
// The speaker for a refused key or click: 200 Hz, 200 ms.
void refuse(MenuSystem& sys);
// Shows the internal-error window for error number, waits for a key, closes it.
void internal_error(MenuSystem& sys, int number, const char* file, int line);
// Whether a key is the hot key of an item.
bool item_has_key(const FormItem& item, Key key);
// Sets the window's output cursor to a screen position.
void set_screen_cursor(TextWindow& w, int col, int row);

}  // namespace forms
