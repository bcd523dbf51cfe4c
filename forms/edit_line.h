// One-line text editing of the form library, and the key filters of file-name fields.
#pragma once

#include <string>

#include "forms/form.h"

namespace forms {

// Results of edit_line.
inline constexpr int kEditEnter = 0;
inline constexpr int kEditEscape = -1;
inline constexpr int kEditShiftTab = -2;
inline constexpr int kEditTab = -3;

// Edits text (a buffer of max_length bytes with its zero byte) in a field of display_width - 1
// columns plus a marker, starting at the window's output cursor. The first key, when it is not
// a control character, empties the text before it is taken. Enter, Tab and Shift-Tab store
// the edited text and call check (nonzero: edit again); Escape keeps the old text. At the end
// the value is shown with "+" when it holds display_width - 1 characters or more, else "■".
int edit_line(MenuSystem& sys, TextWindow& w, char* text, int max_length, int display_width,
              const char* allowed, const KeyFilter& filter, const CheckRoutine& check);

// Shows a value the way edit_line leaves it: display_width - 1 columns of text at col,row in the
// window's field colours, then "+" when the text fills them, else "■".
void show_edited_value(Screen& s, const TextWindow& w, int col, int row, const std::string& text,
                       int display_width);

// The key filter of file-name and directory fields: folds A-Z to lower case, passes control
// characters, ASCII letters and digits and "ÄÖÜäöüß_^$~!#%&-{}()@':\.", turns "/" into "\"
// (a path typed as on Linux), refuses the rest (-1).
int file_name_key_filter(int ch);
// The same with ";" between several names.
int file_list_key_filter(int ch);

}  // namespace forms
