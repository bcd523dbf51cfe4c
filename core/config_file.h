// tambrl.cfg in the work directory: read once, checked, written back whole when changed and
// otherwise updated in its first 30 bytes (version, TIC counter, time of the save).
#pragma once

#include "core/context.h"

namespace core {

// Makes sure the record is in memory. A missing file is no error here (config_check reports
// it). 0 on success, 1 on failure (reported).
int config_read(Context& ctx);
// Checks that the file exists and that every configured directory exists; every failure is
// reported and the checks go on. 0 when all passed.
int config_check(Context& ctx);
// Writes the record back: whole (12571 bytes, atomically) when changed or new, else only the
// first 30 bytes. 0 on success, 1 on failure (reported).
int config_save(Context& ctx);

}  // namespace core
