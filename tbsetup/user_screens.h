// The user managers of the User pull-down: the list of linked systems in its two uses, the user
// editor with the user's groups, areas and statistics, the area pick list and the user-area
// editor (also opened from the users of an area).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/records.h"
#include "tbsetup/setup.h"

namespace tbsetup {

// What Enter on a user does: the user editor, or the user's account file in the text editor.
enum class UserListUse { kManager, kAccounts };

int selectuser_menu(Setup& st, UserListUse use);

// The user editor on a copy of the user at the list position (past the end: a new user). 0 when
// the list stays as it is or a user was kept, 1 when a new user was not added.
int usermanager_menu(Setup& st, std::size_t position);

// A new user as Ins makes it.
core::UserRecord new_user();

// The sub-screens of the user editor on the edited user. list_position: where the user is stored
// (past the end while it is new).
int usergroup_menu(Setup& st, core::UserRecord& user, core::UserRecord& opened_with, std::size_t list_position);
int userarea_menu(Setup& st, core::UserRecord& user, std::size_t list_position);
// The area pick list with its warnings; the chosen area's name, or empty.
std::string insert_userarea(Setup& st, const core::UserRecord& user);

// The user-area editor for the user's link to the area: a new link is made when the dialog ends,
// a changed existing one after the change question. The user is the caller's copy, stored back
// by the link operations.
int edit_userarea(Setup& st, core::UserRecord& user, const std::string& area_name, bool is_new, uint16_t flags);

// Removes the user at the position with its links. 0 or 1.
int delete_user_at(Setup& st, std::size_t position);

}  // namespace tbsetup
