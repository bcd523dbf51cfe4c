// Scroll boxes (a list of records under a column header, moved through with the cursor keys and
// edited through callbacks), the pick lists of drop-down fields, and the delete confirmation.
#pragma once

#include <string>

#include "forms/form.h"

namespace forms {

// Binds the next item (a "%<rows>s" header) to a list. Calls fill(list, 0, rows) first when
// given (-1: out of memory, result -1), shows the position with kScrollShowPosition, and draws
// the rows from record 0.
int bind_scroll_box(Form& form, void** list, int count, int record_size, uint16_t flags,
                    FormatRoutine format, RecordRoutine edit, RecordRoutine insert,
                    RecordRoutine remove, FillRoutine fill);

// Draws the rows of a scroll box and, with kScrollShowPosition, the position "%5u/%5u".
void draw_scroll_box(Form& form, int index);

// The box takes over the keyboard: -1 for Escape or when edit ends it, -2 Left, -3 Right, or
// the result of a global menu-bar key.
int run_scroll_box(Form& form, int index);

// Opens the pick list of a drop-down field; a chosen record is stored into the variable and the
// value drawn again. Result 0, -1 when the pick form could not be made.
int open_drop_down(Form& form, int index);

// "Bist Du sicher, daß Du <kind> "<name>" löschen willst (j/N)?": true only for "J" or "j".
bool confirm_delete(MenuSystem& sys, const std::string& kind, const std::string& name);

}  // namespace forms
