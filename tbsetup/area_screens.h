// The area manager of the Areas pull-down: the list of areas, the area editor with its
// statistics and the users of an area, the moving of an area's files when its path changes, the
// removal of a deleted area's directory and the test of every area's path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/records.h"
#include "tbsetup/setup.h"

namespace tbsetup {

// The area list; 0, or 1 when it could not be opened (no group defined, out of memory).
int selectarea_menu(Setup& st);

// The area editor on a copy of the area at the list position (past the end: a new area). 0 when
// the list stays as it is or an area was kept, 1 when a new area was not added.
int areamanager_menu(Setup& st, std::size_t position);

// After the question, the files of the old directory go to the new one (files.bbs appended to
// the new one) and the old directory is removed. A key waiting stops the step. 0, or 1 when
// something failed or the step was stopped.
int move_area_files(Setup& st, const std::string& old_path, const std::string& new_path);

// After the question (preselected "NEIN"), the files of a deleted area's directory and the
// directory itself are removed. The directory of another area and the directories of the
// configuration are left alone. skip: the list position of the area being deleted.
int remove_area_path(Setup& st, const std::string& path, std::size_t skip);

// Every area's path is tested in list order; a key waiting ends the test. 0 when all exist.
int test_area_paths(Setup& st);

// The users of an area: Enter removes a user's link or opens the user-area editor for a new one.
int linkedusers_menu(Setup& st, const core::AreaRecord& area);

// "Letzter hatch": the texts of the editor and back. A two-digit year 70-99 is 19xx, 00-69 20xx.
// A date and time that do not make a valid time give 0.
void last_hatch_texts(uint32_t time, char (&date)[9], char (&clock)[9]);
uint32_t parse_last_hatch(const char* date, const char* clock);

// The default of a new area.
core::AreaRecord new_area();

}  // namespace tbsetup
