// The context help of the menu system: the page of the help file (MenuSystem::help_file) for the
// running form's help number and current item, shown in a window beside the item.
#pragma once

#include "forms/form.h"

namespace forms {

// Shows the page for sys.help_number and sys.current_item; a missing file gives the box
// "Can't read <file>! Error No <n>: <text>", a help number without page shows nothing.
void show_help(MenuSystem& sys);

}  // namespace forms
