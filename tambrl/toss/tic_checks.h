// The per-TIC loop of a TOSS: the checks in their fixed order, and the bad files, where a refused
// TIC and its file go under a name marked with the reason code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/records.h"
#include "tambrl/toss/tic.h"
#include "tambrl/toss/toss_state.h"

namespace toss {

// The longest file name a TIC may give (8.3 and a little more, as the records hold it).
inline constexpr std::size_t kMaxFileName = 12;
// The longest area tag an area record holds.
inline constexpr std::size_t kMaxAreaTag = sizeof(core::AreaRecord{}.area_name) - 1;
// The largest file the formats can describe: sizes are 32 bits wide.
inline constexpr uint64_t kMaxFileSize = 0xFFFFFFFFu;

// A File value that names a file in the directory itself: not empty, not "." or "..", at most 12
// characters, without "\", "/", ":", a blank or a control character, and no TIC name (holding
// ".tic", as the inbound scan tells TICs). Any other value never reaches a file operation.
bool is_plain_file_name(std::string_view name);

// The value of the TIC's last line that begins with the keyword (case ignored, e.g. "FILE "), as
// the reader finds it but uncut: what messages show of a value refused for its length.
std::string received_value(const TicRecord& record, std::string_view keyword);

// A path in the bad files for the name that holds no file yet: the name itself, else name.001,
// name.002, ... (an earlier bad file of the same name is never overwritten).
std::string free_bad_path(const core::Context& ctx, std::string_view name);

// Moves the TIC (unless keep_tic; from its inbound directory, renamed "<name up to its first
// .>.<reason>") and then, except for MIS, the file from file_dir into the bad files, counting a bad
// TIC. A name already taken in the bad files is never overwritten: the next free one is used
// ("name.001" ... for the TIC's reason extension, "name.zip.001" ... for a file). Non-zero when a
// move failed (reported).
int move_to_bad(core::Context& ctx, TossState& state, const TicRecord& record, const char* reason,
                std::string_view file_dir, bool keep_tic);

// Address and password check. 0 when the TIC may go on, 1 when it was refused and moved.
int check_sender(core::Context& ctx, TossState& state, const TicRecord& record,
                 const core::UserRecord& sender);
// File, link, duplicate and CRC checks; size and date of the record become the file's. 0 when the
// TIC may go on, 1 when it was refused and moved or has to stay in the inbound.
int check_file(core::Context& ctx, TossState& state, TicRecord& record, const core::UserRecord& sender,
               const core::AreaRecord& area);

// Processes the first count records of the table between open_toss and close_toss (mode FORWARD).
void toss_tics(core::Context& ctx, TossState& state, TicTable& table, unsigned count);

}  // namespace toss
