// groups.tb, areas.tb, users.tb and userarea.tb in the work directory: each kind is read once per
// run when first needed and written back whole (atomically) when it has changed.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"

namespace core {

// Make sure the kind is in memory: a missing file is an empty kind. 0 on success, 1 on failure
// (reported). userareas_read reads the users first and attaches each user's links.
int groups_read(Context& ctx);
int areas_read(Context& ctx);
int users_read(Context& ctx);
int userareas_read(Context& ctx);

// A damaged record file (a cut last record, trailing bytes, a count the file cannot hold) is read
// as far as it is whole, with this warning on the screen and in the log: the file's path and
// what was ignored. Before the program first rewrites such a file it keeps the bytes as read as
// "<name>.bad" beside it (an older one replaced), with the second message.
extern const char* const kDamagedRecordFile;  // "\"%s\" ist beschädigt: ignoriere %s!"
extern const char* const kKeptDamaged;  // "Das beschädigte \"%s\" bleibt als \"%s\" erhalten."

// Writes as_read (when not empty) to path + ".bad" and empties it; false when that failed
// (reported): the file must then not be rewritten.
bool keep_damaged_copy(Context& ctx, const std::string& path, std::string& as_read);

// Write the kind back when its changed flag is set; a file that was never read is never
// overwritten. 0 on success (also when nothing had to be written), 1 on failure (reported).
int groups_write(Context& ctx);
int areas_write(Context& ctx);
int users_write(Context& ctx);
int userareas_write(Context& ctx);

// Writes every changed kind: configuration, groups, areas, users, user-areas; stops at the
// first failure with 1.
int save_all(Context& ctx);

// Ordering of the lists: names without regard to case (letters A-Z), bytes unsigned.
int compare_nocase(std::string_view a, std::string_view b);
void sort_groups(Context& ctx);
void sort_areas(Context& ctx);
void sort_users(Context& ctx);

// What reading a user does to its stored fields: password upper case, account name lower case,
// statistics start, address key, "arj" and "TAMBRL" for empty packer and robot name.
void normalise_user(UserRecord& u);

// The setup program's default account name for a user without one: a short name made from the
// last word of the user's name ("Hans Meier" gives "meier").
void fill_account_name(UserRecord& u);

}  // namespace core
