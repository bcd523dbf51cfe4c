// The TOSS command: scan the inbound, read the TICs, check, import and forward each of them,
// clean up, save and print the statistics.
#pragma once

#include <string>
#include <vector>

#include "core/context.h"
#include "tambrl/toss/tic.h"

namespace toss {

// The handler of the command word TOSS. 1 when only the help was shown, else 0.
int toss_command(core::Context& ctx, const std::vector<std::string>& params);

// Releases every TIC text and the table.
void release_tics(core::Context& ctx, TicTable& table);

}  // namespace toss
