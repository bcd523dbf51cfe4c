// The group list of the Areas pull-down in its three uses, and what it opens: the group editor
// with the users of a group, the group defaults and the uplink settings.
#pragma once

#include <cstddef>

#include "tbsetup/setup.h"

namespace tbsetup {

// What Enter on a group opens.
enum class GroupListUse { kGroups, kDefaults, kUplinks };

// The group list; 0, or 1 when it could not be opened.
int selectgroup_menu(Setup& st, GroupListUse use);

// The editors work on a copy of the group at the list position; a position equal to the number
// of groups means a new group. 0 when the list stays as it is or a group was kept (a new one
// added), 1 when a new group was not added.
int groupmanager_menu(Setup& st, std::size_t position);
int groupdefaults_menu(Setup& st, std::size_t position);
int arealink_menu(Setup& st, std::size_t position);

// The users of a group: Enter switches the group for a user and stores the user at once.
int linkgroups_menu(Setup& st, uint16_t group_number, const char* description);

}  // namespace tbsetup
