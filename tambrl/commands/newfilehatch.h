// The NEWFILEHATCH command: the files that the sysop put into the directory of an area marked
// "Newfilehatch" since its last new-file hatch are sent on in place, each with a TIC whose
// description comes from the area's file list. last_hatch of an area moves to the present time
// only after a run in which every file was placed or found to be a duplicate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/records.h"
#include "tambrl/toss/toss_state.h"

namespace commands {

// Option bits; kNewfilehatchError is the result of a bad date or option.
enum NewfilehatchOption : unsigned {
  kNewfilehatchSimulate = 0x01,  // /s
  kNewfilehatchInfo = 0x02,      // /i
  kNewfilehatchError = 0xFF,
};

// The date of TT.MM.JJ as 00:00:01 local time of that day (a day beyond the month's end rolls
// into the next month); two-digit years are 1970-2069, longer ones are taken as they stand.
// -1 when it is no date or lies before 1970.
int64_t parse_newfilehatch_date(const std::string& text);

// Reads the optional date (second parameter, when it begins with a digit) and the options.
// The option bits, or kNewfilehatchError after a bad date or option (logged). date is 0 when
// none was given.
unsigned parse_newfilehatch_args(core::Context& ctx, const std::vector<std::string>& params, int64_t& date);

// Hatches (with simulate only lists) the files of the area's directory that are not older than
// `since`, in name order. 0 when every import succeeded or was a duplicate, 1 when one failed or
// the directory could not be listed.
int newfilehatch_area(core::Context& ctx, toss::TossState& state, core::AreaRecord& area, uint32_t since,
                      bool simulate);

// The handler of the command word NEWFILEHATCH. 0 on success or after the help, 1 on failure.
int newfilehatch_command(core::Context& ctx, const std::vector<std::string>& params);

}  // namespace commands
