// The menu bar (row 1) and status line (row 25) of the menu system, one form of their items,
// with the desktop between them.
#pragma once

#include <string>

#include "forms/form.h"

namespace forms {

// Clears the menu bar, saves the screen and the cursor, and sets the form depth to -1.
void menu_system_init(MenuSystem& sys);
// Restores the screen and the cursor saved by menu_system_init.
void menu_system_close(MenuSystem& sys);

// Builds the menu bar from the bar text (row 1) and the status text (row 25): "{...}" are items,
// "^" marks a hot key and "~" a hot key that works from every form. The rows between are filled
// with "░", or with the pattern repeated when it is not empty. Result 0.
int menu_bar_build(MenuSystem& sys, const std::string& bar, const std::string& status,
                   const std::string& pattern);

// Binds the next menu-bar item as the help entry (kind 1): it runs show_help, and the right
// button of a three-button mouse sends its key.
int bind_help_entry(MenuSystem& sys);

}  // namespace forms
