// The reports the robot sends to a linked system, each as a netmail message of its own to the
// system's first address: the lists of active, available and unlinked areas, the status of the
// system, area statistics, the statement and the help text.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/records.h"
#include "tambrl/netmail/netmail_store.h"

namespace robot {

// What report_body and report_area_line list.
enum class ReportMode {
  kQuery,       // the areas the user is linked to
  kList,        // every visible area, linked ones marked with "*"
  kUnlinked,    // the visible areas without a link
  kStatistics,  // the alphabetical list with each area's transfer statistics
};

// The reports. 0, or 1 when the message could not be created or completed, or (for the area
// lists) when the area list could not be read; the failure has been reported.
int send_query(core::Context& ctx, const core::UserRecord& user);
int send_list(core::Context& ctx, const core::UserRecord& user);
int send_unlinked(core::Context& ctx, const core::UserRecord& user);
int send_statistics(core::Context& ctx, const core::UserRecord& user);
int send_statement(core::Context& ctx, const core::UserRecord& user);
// help.txt of the work directory, else the one of the installation's data directory; a missing
// file leaves an empty message behind and gives 1.
int send_help(core::Context& ctx, const core::UserRecord& user);
// The overview of the user's settings; with details also the password line (masked), the
// access notes, the packers and the user's transfer statistics.
int send_status(core::Context& ctx, const core::UserRecord& user, bool details);

// The group sections (not in statistics mode), the alphabetical list and the totals line (not in
// statistics mode) into the open message. 1 when the area list cannot be read, else 0.
int report_body(core::Context& ctx, const core::UserRecord& user, netmail::MessagePtr& msg,
                ReportMode mode);
// One area's line(s) for the mode. 1 when the user is linked to the area, else 0.
int report_area_line(core::Context& ctx, const core::UserRecord& user, const core::AreaRecord& area,
                     netmail::MessagePtr& msg, ReportMode mode);

// The six statistics fields as they are stored in users and areas.
struct TransferStats {
  uint32_t stats_since = 0;
  uint32_t stats_last = 0;  // time of the last transfer; 0: none yet
  uint32_t bytes_in = 0;
  uint32_t files_in = 0;
  uint32_t bytes_out = 0;
  uint32_t files_out = 0;
};
TransferStats stats_of(const core::UserRecord& user);
TransferStats stats_of(const core::AreaRecord& area);

// Fills the format with the dates, day counts, KB and file counts and averages of the stats;
// nothing when stats_last is 0. The format takes "%s %li %s %li %lu %lu %lu %lu %lu %lu".
void print_transfer_stats(core::Context& ctx, const TransferStats& stats, netmail::MessagePtr& msg,
                          const char* format);

// The "Richtung" line of the status report for the user_direction bits.
const char* direction_text(uint16_t user_direction);

}  // namespace robot
