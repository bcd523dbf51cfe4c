// The shared state of one toss, hatch, newfilehatch or rescan: the run's counters, the open
// duplicate database and the SeenBy buffer. open_toss and close_toss bracket every such run.
#pragma once

#include <cstdint>
#include <memory>

#include "core/context.h"
#include "tambrl/toss/dupe_db.h"
#include "tambrl/toss/journal.h"
#include "tambrl/toss/seenby.h"
#include "tambrl/toss/tic.h"

namespace toss {

struct TossCounters {
  uint16_t imported = 0;
  uint16_t exported = 0;  // one per recipient of a file
  uint16_t passthru = 0;
  uint16_t dupes = 0;
  uint16_t bad = 0;
  uint32_t bytes_in = 0;
  uint32_t bytes_out = 0;
};

// Owned by the command that runs the toss and passed by reference to every step.
struct TossState {
  TossCounters counters;
  DupeDatabase dupes;
  std::unique_ptr<SeenbyBuffer> seenbys;  // null: SeenBys are written by the plain writer
  TransferMode mode = FORWARD;
  Journal journal;  // open between open_toss and close_toss
};

// Resets the counters and opens the journal (cleaning up after a killed run); except in mode
// RESCAN opens the duplicate database and allocates the SeenBy buffer. 1 when the duplicate
// database cannot be opened (reported; the run has failed and must not take in any file), else 0.
int open_toss(core::Context& ctx, TossState& state, TransferMode mode);
// Packs the TIC bundles, adds the run to the totals of the configuration (marked changed), closes
// the journal and, except in mode RESCAN, closes the duplicate database and releases the SeenBy
// buffer.
void close_toss(core::Context& ctx, TossState& state, TransferMode mode);

// Opens the journal: the leftovers of a killed run are removed, and the TIC counter continues
// after the last TIC name the killed run drew.
void open_journal(core::Context& ctx, Journal& journal);

// The statistics block of a TOSS at log level 0.
void print_toss_statistics(core::Context& ctx, const TossCounters& counters,
                           int64_t elapsed_seconds, unsigned tic_count);

}  // namespace toss
