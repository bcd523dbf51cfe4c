// What the group, area and user managers share: building a dialog, the paged lists over the
// in-memory records, the reading of the kinds with the reading window, the pick lists of groups,
// own addresses and areas, the statistics box and the change question.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/records.h"
#include "forms/form.h"
#include "tbsetup/setup.h"

namespace tbsetup {

// Help numbers of the managers.
inline constexpr int kHelpGroupList = 201;
inline constexpr int kHelpGroupEditor = 202;
inline constexpr int kHelpAreaList = 204;
inline constexpr int kHelpAreaEditor = 205;
inline constexpr int kHelpPickGroup = 206;
inline constexpr int kHelpPickAka = 207;
inline constexpr int kHelpPickReplace = 208;
inline constexpr int kHelpGroupUsers = 209;
inline constexpr int kHelpGroupDefaults = 210;
inline constexpr int kHelpMoveFiles = 211;
inline constexpr int kHelpRemovePath = 212;
inline constexpr int kHelpUplink = 213;
inline constexpr int kHelpPickUplink = 214;
inline constexpr int kHelpUserList = 301;
inline constexpr int kHelpUserEditor = 302;
inline constexpr int kHelpUserAreas = 303;
inline constexpr int kHelpUserAreaEditor = 304;
inline constexpr int kHelpPickArea = 305;
inline constexpr int kHelpUserGroups = 306;
inline constexpr int kHelpAreaUsers = 307;

// "%s: Notwendige Angabe fehlt!"
extern const char* const kMissingField;

// Opens and lays out a dialog; false (after the out-of-memory box with the screen's name) when it
// could not be made.
bool open_form(Setup& st, forms::Form& f, int help, int col, int row, int width, int height,
               const std::string& markup, const char* name);

// The kinds, read when first needed; the reading window is closed afterwards. 0 or 1. Users read
// here get the setup program's default account name.
int read_groups(Setup& st);
int read_areas(Setup& st);
int read_users(Setup& st);
int read_userareas(Setup& st);

// Wrap and position flags of the scroll boxes, after the option "Scrollboxen wrappen".
uint16_t scroll_flags(const Setup& st);

// A text field of a record read from disk may fill its whole width; the editor needs its end.
template <std::size_t N>
char* terminated(char (&field)[N]) {
  field[N - 1] = 0;
  return field;
}

// Key filters: letters folded to upper or lower case.
int upper_key(int ch);
int lower_key(int ch);

// The check of a directory field: a backslash added when missing, then check_path. 0 accepts.
int check_directory_field(Setup& st, char* text, int max_length);

// Directory fields (a backslash added, then check_path) and file-name fields (check_path). A "/"
// typed into them is stored as a backslash.
int bind_directory_field(Setup& st, forms::Form& f, char* variable, int max_length, int width);
int bind_file_field(Setup& st, forms::Form& f, char* variable, int max_length, int width);

// The page of a paged list: each row holds the list index of the record it shows, so that the
// rows always show the list as it stands. Not to be copied or moved while a form uses it.
struct IndexPage {
  IndexPage() = default;
  IndexPage(const IndexPage&) = delete;
  IndexPage& operator=(const IndexPage&) = delete;

  std::array<int, 32> rows{};
  void* list = rows.data();
  forms::FillRoutine fill();
  static int index_of(const void* entry) { return *static_cast<const int*>(entry); }
};

// Binds the next item (a scroll-box header) to a paged list of count records. -1 when it could
// not be bound.
int bind_index_box(Setup& st, forms::Form& f, IndexPage& page, int count, forms::FormatRoutine format,
                   forms::RecordRoutine edit, forms::RecordRoutine insert, forms::RecordRoutine remove);

// The drop-downs of the editors: the group (its number), an own address (its index 0..40; an
// index whose address is empty is not taken) and the replace area (its name).
int bind_group_drop_down(Setup& st, forms::Form& f, uint16_t* group_number, int width, IndexPage& page);
int bind_aka_drop_down(Setup& st, forms::Form& f, uint16_t* aka_index, int width, IndexPage& page);
int bind_replace_drop_down(Setup& st, forms::Form& f, char* area_name, int width, IndexPage& page);

// The description of the group with the number; empty when there is none.
std::string group_description(Setup& st, uint16_t number);

// A stored time as "%d.%m.%y %H:%M:%S".
std::string date_time_text(uint32_t time);

// The statistics box, closed by any key.
void statistics_box(Setup& st, uint32_t since, uint32_t last, uint32_t bytes_in, uint32_t files_in,
                    uint32_t bytes_out, uint32_t files_out);

// The change question of the editors: 2 "JA", 1 "NEIN", 0 Escape.
int save_changes_question(Setup& st);

}  // namespace tbsetup
