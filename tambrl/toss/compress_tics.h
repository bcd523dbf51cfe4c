// The TIC bundles of linked systems that want compressed TICs: at the end of a run the TICs
// collected in "<outbound><address key>\" are packed into one bundle per system with the
// system's packer, and a new bundle is sent with a file-attach message.
#pragma once

#include <string>

#include "core/context.h"

namespace toss {

// The bundle directory of a linked system: "<outbound><8 hex digits of its address key>\".
std::string bundle_directory(const core::Context& ctx, const core::UserRecord& user);

// Packs and sends all waiting bundle directories. 1 when the outbound cannot be listed, else 0.
int compress_tics(core::Context& ctx);

}  // namespace toss
