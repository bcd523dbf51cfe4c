// The file list files.bbs of an area directory: one entry per file, its name in upper case, an
// optional download counter and its description, further description lines beginning with the
// continuation mark.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "tambrl/toss/tic.h"

namespace toss {

// The directory holding the area's files: its path, or the passthru directory for a passthru area.
std::string area_file_directory(const core::Context& ctx, const core::AreaRecord& area);

// The entry of the record's file as it goes into the list (lines ended by "\n").
std::string list_entry(const core::Context& ctx, const TicRecord& record);

// Writes the record's entry into the area's list. While copying the list, an entry of `name`
// (case ignored; empty: none) is the old entry: with "Ersetze Beschreibung" the new entry takes
// its place, and with remove_old it is left out with its continuation lines. An entry not yet
// placed goes where the area's mode says. Nothing happens for NEWFILEHATCH and RESCAN. The list
// is replaced whole, or only appended to when the entry just goes at its end; either way a
// failure leaves it as it was. A list that does not exist yet is made with just the entry, and
// *was_missing (when given) is set. 0, or 1 on failure (reported).
int update_file_list(core::Context& ctx, const TicRecord& record, const core::AreaRecord& area,
                     std::string_view name, int mode, bool& done, bool remove_old,
                     bool* was_missing = nullptr);

// Appends the file's description from the area's list to the TIC text as a Desc line and, when
// it has continuation lines, LDesc lines; the text never grows beyond 20000 characters.
void read_list_description(core::Context& ctx, TicRecord& record, const core::AreaRecord& area);

}  // namespace toss
