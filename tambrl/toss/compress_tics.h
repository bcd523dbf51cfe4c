// The TIC bundles of linked systems that want compressed TICs: at the end of a run the TICs
// collected in "<outbound><address key>\" are packed into one bundle per system with the
// system's packer, and a new bundle is sent with a file-attach message.
#pragma once

#include <string>

#include "core/context.h"
#include "tambrl/toss/journal.h"

namespace toss {

// The bundle directory of a linked system: "<outbound><8 hex digits of its address key>\".
std::string bundle_directory(const core::Context& ctx, const core::UserRecord& user);

// Announces the new bundles the journal holds as not yet announced, then packs and sends all
// waiting bundle directories. A bundle that cannot be packed or announced marks the run failed
// and waits for the next run. 1 when the outbound cannot be listed, else 0.
int compress_tics(core::Context& ctx, Journal& journal);
// The same with the work directory's journal opened and closed around it: a run that packs the
// bundles and does nothing else.
int compress_tics(core::Context& ctx);

}  // namespace toss
