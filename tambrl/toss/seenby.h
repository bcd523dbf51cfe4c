// The SeenBy lines of an outgoing TIC: the incoming SeenBys merged with our own addresses of the
// area's domain and the linked systems that receive the area, sorted, each address once, in short
// forms on lines of at most 78 columns.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/context.h"
#include "tambrl/toss/tic.h"

namespace toss {

inline constexpr std::size_t kSeenbyCapacity = 2500;

// The working list of addresses, allocated when a toss, hatch or newfilehatch starts and shared by
// every TIC written meanwhile. It holds at most kSeenbyCapacity addresses.
struct SeenbyBuffer {
  std::vector<core::NodeAddress> entries;
};

// Appends the merged SeenBy lines (each ended by a line feed) to out for the TIC written to the
// recipient. Falls back to write_seenbys_plain when the buffer is missing, the linked systems
// cannot be loaded, or the addresses do not fit into the buffer (reported).
void write_seenbys(core::Context& ctx, std::string& out, const TicRecord& record,
                   const core::AreaRecord& area, const core::UserRecord& recipient,
                   SeenbyBuffer* buffer);

// Every incoming SeenBy line as it stands, then one "SeenBy <address>" line for each own address
// of the area's domain and each receiving linked system, unsorted.
void write_seenbys_plain(core::Context& ctx, std::string& out, const TicRecord& record,
                         const core::AreaRecord& area, const core::UserRecord& recipient);

// The SeenBy lines for a sorted list of distinct addresses: the first of each line in full, the
// others shortened against their predecessor, lines of at most 78 columns. Nothing for an empty
// list.
std::string format_seenby_lines(const std::vector<core::NodeAddress>& sorted);

// The own address that the area presents (its area_aka among the 41 own addresses); the main
// address for an index outside them.
core::NodeAddress area_own_address(const core::SystemConfig& config, const core::AreaRecord& area);

}  // namespace toss
