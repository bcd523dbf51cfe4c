// Placing a file in its area: duplicate check for hatched files, repacking, "Touch", the file
// list and the TIC's Replaces lines, the move or copy into the area (or the passthru directory),
// the duplicate record, the statistics and the forwarding to every receiving linked system. Also
// the areas a TIC creates and the area descriptions a TIC brings.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/dir_list.h"
#include "tambrl/toss/tic.h"
#include "tambrl/toss/toss_state.h"

namespace toss {

inline constexpr int kImportOk = 0;
inline constexpr int kImportFailed = 1;
inline constexpr int kImportDupe = 2;

// Imports and forwards the record's file lying in source_dir. copy: copy instead of move;
// in_place: the file lies in the area already; bad_on_dupe: a duplicate goes to the bad files.
// The order of effects: the placement on record in the journal (a toss), the file under its part
// name and renamed into the area, then its list entry and the Replaces lines, the duplicate
// record and the forwards. 0 placed and forwarded, 1 failure (reported; the run is marked failed
// where work was left undone: in a toss the TIC then stays in the inbound), 2 duplicate.
int import_file(core::Context& ctx, TossState& state, TicRecord& record, core::AreaRecord& area,
                std::string_view source_dir, bool copy, bool in_place, bool bad_on_dupe,
                TransferMode mode);

// What follows the placement of the record's file: list entry, duplicate record, the area's
// statistics (not again for a resumed file) and the forwards to every receiving linked system but
// those in served (addresses as format_address writes them; given when a run resumes the file of
// a killed or failed one). Each forward made in a toss is noted in the journal. Result as
// import_file.
int finish_import(core::Context& ctx, TossState& state, TicRecord& record, core::AreaRecord& area,
                  TransferMode mode, uint32_t stats_size, const std::set<std::string>* served);

// Makes the forwards that an earlier hatch or newfilehatch could not make (kept in the journal),
// each to the linked systems that do not have the file yet; a file that is gone, or no longer
// lies in its area, is dropped (reported). A forward that fails again stays kept, and the run has
// failed.
void resend_hatched(core::Context& ctx, TossState& state);

// The TIC's path as the journal names it.
std::string journal_tic_path(const TicRecord& record);

// The file list entry of the record's file and the files its Replaces lines name. Non-zero when
// the file's own entry could not be written (reported).
int replace_and_list(core::Context& ctx, TicRecord& record, const core::AreaRecord& area,
                     TransferMode mode);

// Deletes (or moves to the replace area) the files of the listing that match the pattern; the
// area's files.bbs and descript.ion and the new file itself (in place already) are never touched.
// The names handled are appended to replaced (when given). Non-zero on failure (reported).
int replace_files(core::Context& ctx, std::string_view pattern, std::string_view new_file,
                  core::DirList& listing, std::string_view directory, const core::AreaRecord& area,
                  std::vector<std::string>* replaced = nullptr);

// The area's description from the TIC's first Areadesc line. True when it changed.
bool take_areadesc(core::Context& ctx, const TicRecord& record, core::AreaRecord& area);

// Creates the area the TIC names for the sender (which gets linked; its copy is updated). 0 on
// success, 1 on failure (reported).
int create_area_from_tic(core::Context& ctx, const TicRecord& record, core::AreaRecord& new_area,
                         core::UserRecord& sender);

// Creates an area from the group's defaults with its own directory, adds it and links the creator
// to it (sending and receiving; the caller's copy of the creator is updated). 0, or 1 (reported).
int create_area(core::Context& ctx, const core::NodeAddress& creator_address, std::string_view name,
                const core::GroupRecord& group, core::AreaRecord& new_area,
                core::UserRecord& creator, uint16_t status, std::string_view description,
                std::string_view description_template);

// The directory of a new area: under the group's default path (or the passthru path) the first
// eight characters of the tag, "." made "_", lower case; with ".000", ".001", ... when taken (by
// an area or by files: an empty directory no area names is free).
std::string new_area_directory(const core::Context& ctx, const core::GroupRecord& group,
                               std::string_view tag);

// $USER$ and $DATE$ of a description template expanded (at most 60 characters).
std::string expand_description(std::string_view text, const core::NodeAddress& creator,
                               int64_t now);

// The description of the tag in the forward lists of the active uplinks, when one names it.
std::optional<std::string> forward_list_description(core::Context& ctx, std::string_view tag);

}  // namespace toss
