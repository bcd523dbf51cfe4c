// BinkleyTerm-style outbound: with a BSO outbound in the configuration extension, a file sent to a
// linked system is announced in that system's flow file, which a Linux mailer (binkd) reads,
// instead of by a file-attach message.
//
// The flow file of 1:234/5 in the outbound's own zone is "<outbound>00ea0005.flo"; other zones
// use "<outbound without its last backslash>.zzz\" (the zone in three hex digits), a point
// 1:234/5.6 "<outbound>00ea0005.pnt\00000006.flo". The flavour follows the link's message mode:
// normal ".flo", direct ".dlo", hold ".hlo", crash ".clo". A line "^path" is sent and then deleted
// by the mailer, a line "path" is sent and kept. While a flow file is appended its node is marked
// busy by "<base>.bsy" (created exclusively); the mailer marks it the same way during a session.
//
// A node that stays busy keeps its lines in "bso.pending" in the work directory, one per line:
//   <address> <flavour letter> <flow line>
// and every run first adds the kept lines of the nodes that are free again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/address.h"
#include "core/context.h"

namespace toss {

struct FlowNames {
  std::string directory;  // DOS form, ends with a backslash
  std::string flow;       // the flow file
  std::string busy;       // the node's busy flag
};

// True when the configuration names a BSO outbound.
bool flow_files_used(const core::Context& ctx);

// 'f', 'd', 'h' or 'c' for the message mode in a link's mail flags.
char flow_flavour(uint16_t mail_flags);

// The names for an address in the outbound whose own zone is `own_zone`.
FlowNames flow_names(std::string_view outbound, int own_zone, const core::NodeAddress& address,
                     char flavour);

// Announces lines to a linked system. They are in its flow file or kept in bso.pending when this
// returns true; false (reported) when they could be neither appended nor kept.
bool announce_files(core::Context& ctx, const core::NodeAddress& address, uint16_t mail_flags,
                    const std::vector<std::string>& lines);

// Adds the kept lines of every node that is free now, and keeps the others. False (reported) when
// the list cannot be read or rewritten.
bool send_pending_lines(core::Context& ctx);

// The host paths that flow files in the outbound (every zone and point directory) and the kept
// lines still name: files the mailer has not sent yet. Lines the mailer marked as sent ("~") and
// the prefixes of the others are left out.
std::vector<std::string> flow_files_waiting(core::Context& ctx);

// Forgets the nodes found busy in this run (a new run in the same process, as in tests).
void forget_busy_nodes();

// How long a busy node is waited for before its lines are kept (5 seconds; tests shorten it).
void set_busy_wait_milliseconds(int milliseconds);

}  // namespace toss
