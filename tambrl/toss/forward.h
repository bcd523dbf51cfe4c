// Forwarding a placed file to one linked system: its statistics and the area's, a fresh TIC in
// the outbound (or in the system's TIC bundle directory), the file-attach messages that make the
// mailer send TIC and file, and the account line.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "tambrl/toss/tic.h"
#include "tambrl/toss/toss_state.h"

namespace toss {

// "Tambrelux V0.76.ß 286/DOS": the from name of the file-attach messages.
std::string program_identification();

// Draws the next TIC name "tb%06lx.tic" from the configuration's counter (wrapping after
// tbffffff.tic) until "<directory><name>" does not exist; the full path in lower case.
std::string next_tic_path(core::Context& ctx, std::string_view directory);

// Sends the record's file of the area to the recipient. The area's send statistics are counted
// once per file (stats_counted of the record). The TIC appears only complete (written under its
// part name, on record in the journal). 0, or 1 when the TIC, the bundle directory or a
// file-attach message could not be written (reported; no TIC of this forward is left).
int forward_file(core::Context& ctx, TossState& state, TicRecord& record, core::AreaRecord& area,
                 core::UserRecord& recipient, std::string_view identification, TransferMode mode);

// The account line "Received" (sent false) or "Sent" for the linked system, when it has an
// account. 0, or 1 when the line could not be written.
int account_transfer(core::Context& ctx, const TicRecord& record, const core::AreaRecord& area,
                     const core::UserRecord& user, TransferMode mode, bool sent);

}  // namespace toss
