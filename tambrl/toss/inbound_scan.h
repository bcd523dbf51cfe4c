// The inbound scan of a TOSS: TIC bundles in the two inbound directories are unpacked, the TIC
// files counted and entered into the TIC table, the secure inbound first.
#pragma once

#include <string_view>

#include "core/context.h"
#include "core/dir_list.h"
#include "tambrl/toss/tic.h"

namespace toss {

// A directory entry that is a TIC file: a plain file (no link, FIFO, device or directory), a name
// holding ".tic", not beginning with ".", and short enough for a TIC record (at most 12
// characters).
bool is_tic_file(const core::DirEntry& entry);
// A directory entry that is a TIC bundle: a plain file named "*.[a-z][0-9i]c" or "*.fi[0-9A-F]",
// never a ".tic" name.
bool is_tic_bundle(const core::DirEntry& entry);

// Unpacks every bundle of the listed directory into it and deletes the bundles that unpacked.
// True when the directory held at least one bundle.
bool unpack_bundles(core::Context& ctx, core::DirList& listing, std::string_view directory);

// Enters the TIC files of the directory (listed anew) into the table from slot `entered` on,
// until the listing ends or `limit` records are entered. 0, or 1 when it had to stop.
int get_ticnames(core::Context& ctx, TicTable& table, std::string_view directory, unsigned& entered,
                 unsigned limit);

// Fills the table from the secure and the unsecure inbound. The number of TICs entered; 0 when
// there are none or on any failure (reported).
unsigned scan_inbound(core::Context& ctx, TicTable& table);

}  // namespace toss
